// Secure voice wired into the terminal: Alt-S, the online loop's request,
// the directory's Ctrl-Enter and the programs run on the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dialer_glue.h"
#include "app/main_loop.h"
#include "app/session.h"
#include "unit/app/loop_rig.h"
#include "unit/app/open_line_rig.h"
#include "voice/secure_voice.h"

namespace korvex::app {
namespace {

const std::string kRequest = "\x1b[0V \x1b[1;80V";

// Notes the programs run on the line and what they were given; the first
// `refuse` runs cannot be started.
struct LineHost : NoHostServices {
  std::vector<LineProgram> programs;
  std::vector<std::string> keys_seen;
  std::function<void()> while_running;
  int refuse = 0;
  LineRun run_on_line(const LineProgram& program) override {
    programs.push_back(program);
    if (while_running) while_running();
    if (program.keys) keys_seen.push_back(program.keys());
    if (refuse > 0) {
      --refuse;
      return {"program not found"};
    }
    return {};
  }
};

struct SecureLoopRig : OpenLineRig<LineHost> {
  SecureLoopRig() {
    s.config.PortBase = 0x3F8;
    s.config.BaudRate = 57600;
    s.config.PortIrq = 4;
    s.derived.StartDir = "C:";
    s.derived.TextChars = " abcdefghijklmnopqrstuvwxyz";
    s.derived.FileNameChars = "abcdefghijklmnopqrstuvwxyz";
  }
};

TEST(SecureKeys, AltSChoosesAPassPhraseAndSendsTheRequest) {
  SecureLoopRig rig;
  rig.fm.host.key("P", 50);
  rig.fm.host.type("abc\r");
  rig.fm.machine.keyboard.push_key_string(ext(0x1F));
  offline_pass(rig.s);
  // No peer answers: no key goes out, and the terminal goes on half-duplex.
  EXPECT_EQ(rig.sent(), kRequest);
  EXPECT_EQ(rig.row(1), voice::kSecureEndMessage);
  EXPECT_EQ(rig.s.flags.HalfDuplex, -1);
  EXPECT_EQ(rig.s.secure_state.SecureChoice, 0);
  EXPECT_EQ(rig.s.secure_state.SecurePhrase, "");
}

TEST(SecureKeys, AChosenCallSendsItsRequestWhenItConnects) {
  SecureLoopRig rig;
  rig.s.secure_state.SecureChoice = voice::kPassPhraseChoice;
  rig.s.secure_state.SecurePhrase = "abc";
  EXPECT_TRUE(rig.s.features->secure_call_chosen(rig.s));
  // The carrier is down: the loop ends right after the request.
  online_loop(rig.s);
  EXPECT_EQ(rig.sent().substr(0, kRequest.size()), kRequest);
  EXPECT_EQ(rig.s.secure_state.SecureChoice, 0);
  EXPECT_FALSE(rig.s.features->secure_call_chosen(rig.s));
}

// Ctrl-Enter marks the entry only when a choice was made.
TEST(SecureKeys, TheDirectorysSecureConnectReportsAChoiceOnlyWhenOneWasMade) {
  struct Case {
    std::string typed;
    bool chosen;
  };
  for (const Case& c : {Case{"abc\r", true}, Case{"\r", false}}) {
    SCOPED_TRACE(c.typed);
    SecureLoopRig rig;
    rig.fm.host.key("P", 50);
    rig.fm.host.type(c.typed);
    dialer::DialerContext context = dialer_context(rig.s);
    EXPECT_EQ(context.choose_secure_connect(), c.chosen);
    EXPECT_EQ(rig.s.secure_state.SecureChoice, c.chosen ? voice::kPassPhraseChoice : 0);
  }
}

// The programs of a secure call run in the current directory with the line,
// the line speed in their environment and the user's typed keys.
TEST(SecureKeys, TheProgramsGetTheLineTheLineSpeedAndTheTypedKeys) {
  SecureLoopRig rig;
  rig.host.while_running = [&] {
    machine::Keyboard& keyboard = rig.fm.machine.keyboard;
    keyboard.push_key_string("a");
    keyboard.push_key_string(ext(0x3B));  // F1: types nothing
    keyboard.push_key_string("\r");
    keyboard.push_key_string("\x1b");
  };
  EXPECT_TRUE(rig.s.secure_launcher.run_secure_program(voice::kUnsealCommand));
  ASSERT_EQ(rig.host.programs.size(), 1u);
  const LineProgram& program = rig.host.programs[0];
  machine::Dos& dos = rig.fm.machine.dos;
  EXPECT_EQ(program.argv, std::vector<std::string>{dos.host_path("KUNSEAL.EXE")});
  // Taken from beside the terminal, never from the directory it names.
  EXPECT_EQ(program.origin, ProgramOrigin::Companion);
  EXPECT_EQ(program.directory, dos.host_path(dos.current_dir()));
  EXPECT_EQ(program.line, rig.s.serial.open_line());
  EXPECT_EQ(program.environment, std::vector<std::string>{"KORVEX_LINE_BPS=57600"});
  ASSERT_EQ(rig.host.keys_seen.size(), 1u);
  EXPECT_EQ(rig.host.keys_seen[0], "a\r\x1b");
}

TEST(SecureKeys, AProgramThatCannotRunIsSaidOnTheScreen) {
  SecureLoopRig rig;
  rig.host.refuse = 1;
  rig.fm.host.key("x", 200);
  std::string screen;
  rig.fm.host.then(0, [&](machine::Machine&) {
    for (int r = 1; r <= 24; ++r) screen += rig.row(r) + "\n";
  });
  rig.fm.host.key("x", 50);
  EXPECT_FALSE(rig.s.secure_launcher.run_secure_program(voice::kSecureVoiceCommand));
  EXPECT_NE(screen.find("QZ7: program not found"), std::string::npos) << screen;
}

}  // namespace
}  // namespace korvex::app
