// The script interpreter inside the session: the connect script the online
// loop runs for the entry that connected, and the macros read at start.
#include <gtest/gtest.h>

#include "app/command_keys.h"
#include "app/config_record.h"
#include "app/main_loop.h"
#include "app/seed_file.h"
#include "app/session_control.h"
#include "fakes/answering_peer.h"
#include "script/connect_script.h"
#include "ui/key_input.h"
#include "unit/app/loop_rig.h"

namespace korvex::app {
namespace {

// Numbers below 100 are padded with zeros, so 7 gives 007 and 42 gives 042. A fourth digit is cut
// off: 1234 gives KORVX123.SPT, the same name as entry 123, which keeps the base name at the eight
// characters DOS allows.
TEST(ConnectScriptName, ThreeDigitsOfTheEntryNumber) {
  EXPECT_EQ(script::connect_script_name(7), "KORVX007.SPT");
  EXPECT_EQ(script::connect_script_name(42), "KORVX042.SPT");
  EXPECT_EQ(script::connect_script_name(200), "KORVX200.SPT");
  EXPECT_EQ(script::connect_script_name(1234), "KORVX123.SPT");
}

// A call to entry 7 has connected, with the stand-in features replaced by
// the session's own.
struct ConnectedRig : LoopRig {
  // The LoopRig constructor has already installed the recording features, which would just note
  // the script call by name. Pointing features at no_features is what lets the script really run.
  ConnectedRig() {
    s.features = &s.no_features;
    open_port();
    line.msr = machine::kMsrDcd;
    s.serial.comm_set_carrier_watch(-1);
    s.flags.OnlineSession = -1;
    s.dial.CurrentEntry = 7;
  }
};

TEST(ConnectScript, TheOnlineLoopRunsTheConnectedEntrysScript) {
  ConnectedRig rig;
  // The WAIT texts match the ends of the peer's replies, so the lines have to run in this order
  // for the login to get through.
  rig.fm.dir.write_file("KORVX007.SPT",
                        "WAIT login:\r\nBLAST guest<13>\r\nWAIT Password:\r\n"
                        "BLAST secret<13>\r\nFILE SESSION.LOG /N\r\nSAVE >");
  rig.fm.dir.write_file("KORVX008.SPT", "BLAST wrong entry<13>");
  fakes::AnsweringPeer peer(rig.line, {{"", "CONNECT 14400\r\nlogin:"},
                                       {"guest\r", "guest\r\nPassword:"},
                                       {"secret\r", "\r\nWelcome!\r\nMain >"}});
  peer.answer_cues();
  // The online loop returns when the session ends, so the carrier loss must be scheduled before
  // the loop is entered, late enough for the script to finish.
  rig.fm.host.then(10000, [&](machine::Machine&) { rig.line.msr = 0; });
  online_loop(rig.s);
  // Thirteen characters are the two answers, 6 for guest and CR plus 7 for secret and CR; the
  // hang-up string that follows is left out.
  EXPECT_EQ(rig.sent().substr(0, 13), "guest\rsecret\r");
  EXPECT_EQ(rig.sent().find("wrong"), std::string::npos);
  // FILE comes after the password is sent, so the log begins with the reply to it and holds
  // nothing of the login prompts.
  EXPECT_EQ(rig.fm.dir.read_file("SESSION.LOG"), "\r\nWelcome!\r\nMain >");
  EXPECT_EQ(rig.s.flags.OnlineSession, 0);  // the carrier went, the session ended
  EXPECT_NE(rig.fm.row_text(1).find("Starting KORVX007.SPT"), std::string::npos);
}

// The quit keys are served while the script waits, however long it would
// wait: the question comes at once, and confirming it ends the run there.
TEST(ConnectScript, TheQuitKeysAreServedInEveryLongStepOfAScript) {
  const std::string long_text(100'000, 'x');
  struct Case {
    const char* name;
    std::string script;
  };
  const Case scripts[] = {
      {"DELAY", "DELAY 36000"},
      {"WAIT", "WAIT never-OR-#36000"},
      {"SAVE", "FILE LOG.TXT\r\nSAVE never-OR-#36000"},
      {"BLAST", "BLAST " + long_text},
  };
  for (const Case& c : scripts) {
    for (const uint8_t quit : {scan::kF10, scan::kAltX}) {
      SCOPED_TRACE(std::string(c.name) + (quit == scan::kF10 ? " F10" : " Alt-X"));
      ConnectedRig rig;
      rig.fm.dir.write_file("KORVX007.SPT", c.script);
      std::string asked;
      rig.fm.host.key(ext(quit), 5000);
      rig.fm.host.then(300, [&](machine::Machine&) { asked = rig.row(25); });
      rig.fm.host.key("y", 10);
      const int64_t start = rig.fm.clock.monotonic_ms();
      EXPECT_THROW(online_loop(rig.s), ExitRequested);
      EXPECT_EQ(asked, "<ESC> to resume program.  Touch a key to confirm.");
      EXPECT_LT(rig.fm.clock.monotonic_ms() - start, 10'000);
      EXPECT_LT(rig.sent().size(), 100u);  // the blast did not go on
    }
  }
}

TEST(ConnectScript, HelpDuringAScriptAndEscAtTheQuitQuestionLetItGoOn) {
  ConnectedRig rig;
  struct Help : FeatureHooks {
    int views = 0;
    void view_document(Session&) override { ++views; }
  } help;
  rig.s.features = &help;
  rig.fm.dir.write_file("KORVX007.SPT", "DELAY 100\r\nBLAST abc\r\nBLAST de");
  rig.fm.host.key(ext(scan::kF1), 2000);
  rig.fm.host.key(ext(scan::kF10), 3000);
  rig.fm.host.key(std::string(1, '\x1b'), 500);
  rig.fm.host.key("q", 100);  // typed during the script: sent after it
  rig.fm.host.then(30'000, [&](machine::Machine&) { rig.line.msr = 0; });
  online_loop(rig.s);
  EXPECT_EQ(help.views, 1);
  EXPECT_EQ(rig.sent().substr(0, 6), "abcdeq");
}

// The shell runs in the download directory; the next call's script and
// the capture file named without a directory are still those of the start
// directory.
TEST(ConnectScript, AfterTheShellTheStartDirectorysScriptAndCaptureAreUsed) {
  ConnectedRig rig;
  rig.fm.dir.write_file("DL/x", "");
  rig.s.derived.DownloadPath = "C:\\DL";
  rig.s.derived.FileNameChars = file_name_chars();
  rig.fm.dir.write_file("KORVX007.SPT", "BLAST hi");
  dispatch_command_key(rig.s, scan::kF7);
  EXPECT_EQ(rig.host.shells, std::vector<std::string>{"C:\\DL"});
  rig.fm.host.key(ext(scan::kAltL), 2000);
  rig.fm.host.type("LOG.TXT\r");
  rig.fm.host.then(200, [&](machine::Machine&) { rig.line.inject_text("seen"); });
  rig.fm.host.then(1000, [&](machine::Machine&) { rig.line.msr = 0; });
  online_loop(rig.s);
  EXPECT_EQ(rig.sent().substr(0, 2), "hi");
  EXPECT_EQ(rig.fm.dir.read_file("LOG.TXT"), "seenCARRIER LOST");  // in the start directory
  EXPECT_FALSE(rig.fm.dir.exists("DL/LOG.TXT"));
}

TEST(ConnectScript, AnEntryWithoutAScriptGoesStraightOnline) {
  ConnectedRig rig;
  rig.fm.host.then(500, [&](machine::Machine&) { rig.line.msr = 0; });
  online_loop(rig.s);
  // The hang-up string is the whole output, and the missing script file counts as no error.
  EXPECT_EQ(rig.sent(), "+++ATH0\r");
  EXPECT_EQ(rig.fm.row_text(1).find("Starting"), std::string::npos);
  EXPECT_TRUE(rig.fm.errors.errors.empty());
}

TEST(ConnectScript, NoEntryConnectedMeansNoScript) {
  ConnectedRig rig;
  rig.s.dial.CurrentEntry = 0;
  // The file exists under the name that number 0 would give, so the test fails if entry 0 is
  // treated as a real entry.
  rig.fm.dir.write_file("KORVX000.SPT", "BLAST zero");
  rig.line.msr = 0;
  online_loop(rig.s);
  EXPECT_EQ(rig.sent().find("zero"), std::string::npos);
}

TEST(MacrosAtStart, TheMacroFilesFillTheAltDigitKeys) {
  fakes::FakeMachine fm;
  fakes::FakeSerialPorts ports;
  NoHostServices host;
  ConfigRecord config = default_config("C:");
  config.PortBase = 0x3F8;
  config.PortIrq = 4;
  fm.dir.write_file(kConfigFileName, config.serialise());
  fm.dir.write_file(kSeedFileName, ui::SeedRecord{}.serialise());
  fm.dir.write_file("MACRO.1", "ATDT 127.0.0.1\r\n");
  fm.dir.write_file("MACRO.0", "bye");
  fm.dir.write_file("MACRO.2", "");
  fm.host.key(std::string(1, ui::kEnter), 200);
  Session s(fm.machine, ports, host, "");
  // The exception brings the test out of a loop that is still waiting for input, and the session
  // can then be inspected.
  EXPECT_THROW(s.run(), fakes::FakeStall);  // waiting in the main loop
  EXPECT_EQ(s.flags.MacroStrings[1], "ATDT 127.0.0.1\r");
  // MACRO.0 fills slot 10, as the 0 key follows 9. A text without a line end gains a CR, one
  // ending in CR LF keeps the CR alone, and an empty file leaves its slot empty.
  EXPECT_EQ(s.flags.MacroStrings[10], "bye\r");
  EXPECT_EQ(s.flags.MacroStrings[2], "");
}

}  // namespace
}  // namespace korvex::app
