#include <codec2/codec2.h>
#include <gtest/gtest.h>

#include <string>

#include "codec_mode.h"
#include "sealed_packets.h"

namespace korvex::qz7 {
namespace {

TEST(qz7CodecMode, FollowsTheLineSpeed) {
  const struct {
    uint32_t bps;
    const char* mode;
  } cases[] = {{115200, "3200"}, {9600, "3200"}, {9599, "1300"}, {4800, "1300"},
               {4799, "700C"},   {2400, "700C"}, {300, "700C"}};
  for (const auto& c : cases) EXPECT_STREQ(codec_mode_for_line(c.bps).name, c.mode) << c.bps;
}

TEST(qz7CodecMode, FramesMatchTheLibraryAndPacketsLeaveRoomOnTheLine) {
  // The slowest line of each mode: one direction of speech uses at most
  // two thirds of it.
  for (const uint32_t bps : {9600u, 4800u, 2400u}) {
    const CodecMode mode = codec_mode_for_line(bps);
    CODEC2* codec = codec2_create(mode.codec2_mode);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec2_samples_per_frame(codec), mode.samples_per_frame) << mode.name;
    EXPECT_EQ(codec2_bytes_per_frame(codec), mode.bytes_per_frame) << mode.name;
    codec2_destroy(codec);
    EXPECT_LE(size_t(mode.frames_per_packet * mode.bytes_per_frame), kMaxPayloadBytes);
    const double bits = line_bits_per_second(mode);
    EXPECT_LT(bits, bps * 2.0 / 3.0) << mode.name;
    // Not so few frames a packet that half the line goes on packet headers.
    EXPECT_GT(double(mode.frames_per_packet * mode.bytes_per_frame), double(kPacketOverheadBytes))
        << mode.name;
  }
}

TEST(qz7CodecMode, LineSpeedFromTheEnvironment) {
  EXPECT_EQ(parse_line_bps("57600"), 57600u);
  EXPECT_EQ(parse_line_bps("300"), 300u);
  for (const char* bad : {"", "0", "-2400", "9600bps", " 9600", "99999999999", "x"}) {
    EXPECT_EQ(parse_line_bps(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(parse_line_bps(nullptr), std::nullopt);
}

}  // namespace
}  // namespace korvex::qz7
