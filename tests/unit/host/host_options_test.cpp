#include "host/host_options.h"

#include <gtest/gtest.h>

#include "fakes/fake_machine.h"

namespace korvex::host {
namespace {

TEST(HostOptions, OptionsAreTakenOutAndTheRestFormsTheTail) {
  fakes::TempDir dir;
  HostOptions o = parse_host_options({"/v", "--drive", "d=" + dir.path(), "--no-mouse", "x/B"});
  EXPECT_TRUE(o.errors.empty());
  EXPECT_FALSE(o.mouse);
  EXPECT_EQ(o.drives.at('C'), "/");
  EXPECT_EQ(o.drives.at('D'), dir.path());
  EXPECT_EQ(o.command_tail, "/v x/B");
}

TEST(HostOptions, EqualsFormAndRemapOfC) {
  fakes::TempDir dir;
  HostOptions o = parse_host_options({"--drive=C=" + dir.path() + "/"});
  EXPECT_TRUE(o.errors.empty());
  EXPECT_EQ(o.drives.at('C'), dir.path());
  EXPECT_EQ(o.command_tail, "");
}

TEST(HostOptions, BadOptionsAreReported) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--drive"},
                                               {"--drive", "C"},
                                               {"--drive", "1=/"},
                                               {"--drive", "E=/no/such/dir/at/all"},
                                               {"--frobnicate"},
                                               {"--no-mouse=1"}}) {
    HostOptions o = parse_host_options(args);
    EXPECT_EQ(o.errors.size(), 1u) << args[0];
  }
}

}  // namespace
}  // namespace korvex::host
