#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "unit/voice/secure_rig.h"
#include "voice/secure_steps.h"
#include "voice/secure_voice.h"

namespace korvex::voice {
namespace {

// Called after successful calls and timed-out ones alike: no outcome may leave a key on disk or
// bytes of the request unread.
void expect_the_end(SecureRig& rig) {
  EXPECT_EQ(rig.row(1), kSecureEndMessage);
  EXPECT_EQ(rig.HalfDuplex, -1);
  EXPECT_EQ(rig.VoiceMode, 0);
  EXPECT_FALSE(rig.fm.dir.exists(kSessionKeyFile));
  EXPECT_FALSE(rig.fm.dir.exists(kUnsealedKeyFile));
  EXPECT_EQ(rig.serial.comm_bytes_waiting(), 0);
}

// A wrapped block as KSEAL makes it for a key of the size given.
std::string block_for(const std::vector<uint8_t>& key, int key_size) {
  // sealed() drops the first byte of its input, so the 01 only fills that place. For size 128 the
  // block is the byte 128, SEALED, 31 key bytes and 91 fill characters: 129 in all.
  return sealed(std::string(1, '\x01') + std::string(key.begin(), key.end()), key_size);
}

TEST(SecureReceive, APassPhraseIsTypedThenGoAndQz7) {
  SecureRig rig;
  rig.established();
  rig.at(7, 3);
  std::string asked;
  rig.fm.host.then(300, [&](machine::Machine&) { asked = rig.row(2); });
  rig.fm.host.type("open sesame\r");
  // The space is no file-name character: the phrase typed is "opensesame".
  rig.push("\x1b[4VP");
  EXPECT_EQ(asked, "ENTER PASS PHRASE");
  EXPECT_EQ(rig.sent(), "GO");
  ASSERT_EQ(rig.programs.commands(), std::vector<std::string>{"QZ7"});
  const std::string& parameters = rig.programs.runs[0].key_file;
  // A marks the answering side; the calling side's file ends in O.
  EXPECT_EQ(SecureRig::lines_of(parameters).back(), "A");
  EXPECT_EQ(SecureRig::stream_of(parameters), SecureRig::stream_of_key(phrase_key("opensesame")));
  EXPECT_EQ(rig.programs.runs[0].key_file_mode, 0600);
  expect_the_end(rig);
  EXPECT_EQ(rig.screen.CursorPos, rig.cursor_at(7, 3));
}

TEST(SecureReceive, AWrappedBlockIsUnwrappedByKunseal) {
  struct Case {
    int key_size;
    size_t key_length;
  };
  for (const Case c : {Case{128, 31}, Case{96, 23}, Case{64, 15}}) {
    SCOPED_TRACE(c.key_size);
    SecureRig rig;
    rig.established();
    std::vector<uint8_t> key;
    for (size_t i = 0; i < c.key_length; ++i) key.push_back(uint8_t(0xC0 + i));
    const std::string block = block_for(key, c.key_size);
    rig.programs.leave(kUnsealCommand, [](const std::string& b) { return unsealed(b); });
    rig.push("\x1b[4V" + block);
    ASSERT_EQ(rig.programs.commands(), (std::vector<std::string>{"KUNSEAL.EXE", "QZ7"}));
    EXPECT_EQ(rig.programs.runs[0].key_file, block);
    EXPECT_EQ(rig.programs.runs[0].key_file_mode, 0600);
    // S2.Key held the key only until it was read back: QZ7 never finds it.
    EXPECT_EQ(rig.programs.runs[1].unsealed_file_mode, -1);
    EXPECT_EQ(SecureRig::stream_of(rig.programs.runs[1].key_file), SecureRig::stream_of_key(key));
    EXPECT_EQ(rig.sent(), "GO");
    expect_the_end(rig);
  }
}

TEST(SecureReceive, MoreThanKBytesFromKunsealUseTheFirstK) {
  SecureRig rig;
  const std::vector<uint8_t> key(31, 0x42);
  // 31 key bytes and 11 more are left: the key's length comes from the block's size byte, not from
  // the file.
  rig.programs.leave(kUnsealCommand,
                     [](const std::string& b) { return unsealed(b) + "extra bytes"; });
  rig.push("\x1b[4V" + block_for(key, 128));
  ASSERT_EQ(rig.programs.runs.size(), 2u);
  EXPECT_EQ(SecureRig::stream_of(rig.programs.runs[1].key_file), SecureRig::stream_of_key(key));
}

// KUNSEAL that leaves fewer than K bytes: a random key, so that QZ7
// reports the mismatch on both sides, and the user is told.
TEST(SecureReceive, FewerThanKBytesGiveARandomKeyAndAMessage) {
  // The last length, 30, is one byte short of the 31 that a block of size 128 needs.
  for (const std::string& left : {std::string(), std::string("short"), std::string(30, 'k')}) {
    SCOPED_TRACE(left.size());
    SecureRig rig;
    const std::vector<uint8_t> key(31, 0x42);
    rig.programs.leave(kUnsealCommand, [left](const std::string&) { return left; });
    const std::vector<uint8_t> fresh(31, 0x99);
    rig.fm.random.queue(fresh);
    std::string shown;
    rig.fm.host.then(300, [&](machine::Machine&) { shown = rig.row(12); });
    rig.fm.host.key("x", 100);
    rig.push("\x1b[4V" + block_for(key, 128));
    EXPECT_EQ(shown, "The key could not be unwrapped: this call cannot be secured.");
    ASSERT_EQ(rig.programs.commands(), (std::vector<std::string>{"KUNSEAL.EXE", "QZ7"}));
    EXPECT_EQ(SecureRig::stream_of(rig.programs.runs[1].key_file), SecureRig::stream_of_key(fresh));
    // GO is sent even so, or the caller would wait out its 40 s before starting QZ7.
    EXPECT_EQ(rig.sent(), "GO");
    expect_the_end(rig);
  }
}

// A KUNSEAL that cannot be run left the block, which travelled in the
// clear: a random key as well, and the user is told.
TEST(SecureReceive, AKunsealThatCannotRunGivesARandomKey) {
  SecureRig rig;
  const std::vector<uint8_t> key(31, 0x42);
  // The run is still noted in commands(), but S.KEY keeps its 129 bytes. That is more than the 31
  // needed, so a length check alone would take the start of the block for a key; the failed run
  // has to count.
  rig.programs.cannot_run.insert(kUnsealCommand);
  const std::vector<uint8_t> fresh(31, 0x99);
  rig.fm.random.queue(fresh);
  rig.fm.host.key("x", 100);
  rig.push("\x1b[4V" + block_for(key, 128));
  ASSERT_EQ(rig.programs.commands(), (std::vector<std::string>{"KUNSEAL.EXE", "QZ7"}));
  EXPECT_EQ(SecureRig::stream_of(rig.programs.runs[1].key_file), SecureRig::stream_of_key(fresh));
  EXPECT_EQ(rig.sent(), "GO");
  expect_the_end(rig);
}

// The waits for the mode byte and for the block end after 30 s, or when
// the carrier drops; nothing is run, "GO" is not sent, and the call ends.
TEST(SecureReceive, TheWaitsEndInTimeOrWithTheCarrier) {
  struct Case {
    const char* what;
    std::string bytes;
    bool drop_carrier;
    const char* problem;
  };
  const std::string part = std::string(1, '\x80') + std::string(40, 'b');
  const Case cases[] = {
      {"no mode byte", "", false, "The secure request did not arrive in time."},
      {"part of a block", part, false, "The secure request did not arrive in time."},
      {"a length byte of 255 and little after it", std::string(1, '\xFF') + "abc", false,
       "The secure request did not arrive in time."},
      {"carrier lost before the mode byte", "", true, "Carrier lost: the secure request ended."},
      {"carrier lost in the block", part, true, "Carrier lost: the secure request ended."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SecureRig rig;
    // Starting in a session makes the later check of VoiceMode show that it was ended.
    rig.established();
    if (c.drop_carrier) {
      rig.fm.host.then(2000, [&](machine::Machine&) {
        // DSR and CTS stay up without carrier detect; the register is set first, so that the
        // change reported next finds the new state.
        rig.line.msr = machine::kMsrDsr | machine::kMsrCts;
        rig.line.report_status_change();
      });
    }
    const int64_t start = rig.fm.clock.monotonic_ms();
    rig.push("\x1b[4V" + c.bytes);
    const int64_t waited = rig.fm.clock.monotonic_ms() - start;
    if (c.drop_carrier) {
      EXPECT_GE(waited, 2000);
      EXPECT_LT(waited, 3000);
    } else {
      EXPECT_GE(waited, kBlockWaitMs);
      EXPECT_LT(waited, kBlockWaitMs + 1000);
    }
    EXPECT_TRUE(rig.programs.runs.empty());
    EXPECT_EQ(rig.sent(), "");
    EXPECT_EQ(rig.row(2), c.problem);
    expect_the_end(rig);
  }
}

// The prompt that a caller's "P" puts up ends without a phrase when the
// user presses Esc, when the carrier drops and when the phrase does not
// come in time: nothing is run, no key file is written, "GO" is not sent,
// and row 1 says what happened in place of the end message.
TEST(SecureReceive, ThePassPhrasePromptEndsWithEscTheCarrierOrTheTime) {
  struct Case {
    const char* what;
    std::function<void(SecureRig&)> script;
    const char* said;
    int64_t min_ms;
    int64_t max_ms;
  };
  const Case cases[] = {
      {"Esc after typing",
       [](SecureRig& r) {
         r.fm.host.type("secret");
         r.fm.host.key("\x1b");
       },
       "Secure request refused. Modems still connected. `Half-Duplex' Typing Mode.", 0, 1000},
      {"Esc before typing", [](SecureRig& r) { r.fm.host.key("\x1b", 500); },
       "Secure request refused. Modems still connected. `Half-Duplex' Typing Mode.", 500, 600},
      {"the carrier lost",
       [](SecureRig& r) {
         r.fm.host.type("sec");
         r.fm.host.then(2000, [&r](machine::Machine&) {
           r.line.msr = machine::kMsrDsr | machine::kMsrCts;
           r.line.report_status_change();
         });
       },
       "Carrier lost: the secure request ended.", 2000, 2100},
      {"nothing typed", [](SecureRig&) {},
       "No pass phrase was typed in time: the secure request ended.", 60'000, 60'100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SecureRig rig;
    rig.established();
    rig.at(7, 3);
    std::string asked;
    rig.fm.host.then(0, [&](machine::Machine&) { asked = rig.row(2); });
    c.script(rig);
    const int64_t start = rig.fm.clock.monotonic_ms();
    rig.push("\x1b[4VP");
    const int64_t waited = rig.fm.clock.monotonic_ms() - start;
    EXPECT_EQ(asked, "ENTER PASS PHRASE");
    EXPECT_GE(waited, c.min_ms);
    EXPECT_LT(waited, c.max_ms);
    EXPECT_TRUE(rig.programs.runs.empty());
    EXPECT_EQ(rig.sent(), "");
    EXPECT_EQ(rig.row(1), c.said);
    EXPECT_EQ(rig.row(2), "");
    EXPECT_EQ(rig.HalfDuplex, -1);
    EXPECT_EQ(rig.VoiceMode, 0);
    EXPECT_FALSE(rig.fm.dir.exists(kSessionKeyFile));
    EXPECT_FALSE(rig.fm.dir.exists(kUnsealedKeyFile));
    EXPECT_EQ(rig.serial.comm_bytes_waiting(), 0);
    EXPECT_EQ(rig.screen.CursorPos, rig.cursor_at(7, 3));
  }
}

// Enter on the empty prompt is still refused with a beep: the phrase is
// required, and Esc is the way out.
TEST(SecureReceive, AnEmptyPassPhraseIsRefused) {
  SecureRig rig;
  rig.established();
  rig.fm.host.key("\r");
  rig.fm.host.type("abc\r");
  rig.push("\x1b[4VP");
  EXPECT_EQ(rig.fm.machine.video.bells(), 1u);
  ASSERT_EQ(rig.programs.commands(), std::vector<std::string>{"QZ7"});
  EXPECT_EQ(SecureRig::stream_of(rig.programs.runs[0].key_file),
            SecureRig::stream_of_key(phrase_key("abc")));
  expect_the_end(rig);
}

}  // namespace
}  // namespace korvex::voice
