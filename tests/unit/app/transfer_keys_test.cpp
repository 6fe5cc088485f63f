// The protocol menu, capture, upload and download on a session, with a host
// that notes the driver runs instead of starting programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/command_keys.h"
#include "app/main_loop.h"
#include "app/session.h"
#include "fakes/file_size_limit.h"
#include "terminal/receive_step.h"
#include "transfer/file_commands.h"
#include "unit/app/loop_rig.h"
#include "unit/app/open_line_rig.h"

namespace korvex::app {
namespace {

// One driver run as the host saw it, with the screen and directory of the
// moment.
struct DriverRun {
  // Command as separate words; argv[0] is the driver's host path, so the tests compare it with
  // TransferRig::driver().
  std::vector<std::string> argv;
  ProgramOrigin origin;
  // A host path, while dos_dir is the emulated machine's own current directory; a run must agree
  // in both.
  std::string directory;
  std::string dos_dir;
  std::string row1;
  std::string row22;
};

// Both pointers stay null until the rig fills them in, and run_on_line uses them unchecked, so
// this host needs the TransferRig constructor to have run first.
struct DriverHost : NoHostServices {
  machine::Machine* machine = nullptr;
  fakes::FakeMachine* fm = nullptr;
  std::vector<DriverRun> runs;
  bool succeed = true;  // how the driver runs end
  LineRun run_on_line(const LineProgram& p) override {
    // The directory and the two rows are copied during the call, because the session restores its
    // directory once the run is over and a later look would miss the state the driver had.
    runs.push_back({p.argv, p.origin, p.directory, machine->dos.current_dir(), fm->row_text(1),
                    fm->row_text(22)});
    // A failed run's screen stays until a key: the user's, once seen.
    if (!succeed) fm->host.key(" ");
    return {"", succeed};
  }
};

// Gives a session with an open line the directories, tables and driver settings that a transfer
// needs. Tests queue keys on fm.host, call a feature of the session, then read host.runs or
// sent().
struct TransferRig : OpenLineRig<DriverHost> {
  TransferRig() {
    host.machine = &fm.machine;
    host.fm = &fm;
    std::filesystem::create_directories(fm.dir.path() + "/TERM");
    std::filesystem::create_directories(fm.dir.path() + "/DL");
    std::filesystem::create_directories(fm.dir.path() + "/UP");
    transfer::init_transfer_tables(s.tables, s.derived.TextChars, s.terminal_state.ReceiveHistory);
    s.derived.FileNameChars = file_name_chars();
    s.derived.StartDir = "C:\\TERM";
    // The name carries a trailing space, yet the program path expected in argv ends in DSZ without
    // it.
    s.derived.DriverName = "DSZ ";
    s.derived.DownloadPath = "C:\\DL";
    // The resting value. Tests compare the field with this exact text after a transfer, so a
    // change here must be repeated there.
    s.derived.ReceiveCommand = "C:\\TERM\\DSZ port 1 speed 57600 rz -mrr";
  }
  std::string driver() { return fm.dos.host_path("C:\\TERM\\DSZ"); }
  // Puts the part common to the driver runs in front of the given tail: {"rb", "-g"} becomes the
  // driver's path, port, 1, speed, 57600, rb, -g. The vector is taken by value, so the caller's
  // table stays as it was.
  std::vector<std::string> argv(std::vector<std::string> words) {
    words.insert(words.begin(), {driver(), "port", "1", "speed", "57600"});
    return words;
  }
  // The answers to the send dialog: drive C, directory UP, no look at its
  // contents, then the file's name.
  void answer_send_dialog(const std::string& name) {
    // These calls only queue keys, so they must come before upload(). The look at the directory
    // takes a bare "n", while the other answers end with Enter.
    fm.host.type("c\r");
    fm.host.type("UP\r");
    fm.host.type("n");
    fm.host.type(name + "\r");
  }
};

TEST(ProtocolMenu, ChoosesByLetterOrEnterAndEscChoosesAscii) {
  struct Case {
    const char* key;
    int16_t chosen;
    const char* label9;  // empty: as it was
    const char* label10;
  };
  // A letter gives its place in the alphabet, in either case: c is 3, G is 7. Enter keeps the
  // current 6. Label 10 holds seven characters, so YMODEM-k loses its k and ASCII is padded with
  // two spaces.
  const Case cases[] = {
      {"\x1b", 8, "", "ASCII  "},
      {"c", 3, "YMODEM-k", "YMODEM-"},
      {"G", 7, "QMODEM-g", "QMODEM-"},
      {"\r", 6, "XMODEM/O", "XMODEM/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TransferRig rig;
    // A starting value that differs from the results of the other keys, so that Enter is seen to
    // keep it and Esc to replace it with 8.
    rig.s.flags.ProtocolIndex = 6;
    // Copied before the pass, since for Esc the test expects this label to be left alone.
    const std::string label9 = rig.s.ui.KeyBarLabels[9];
    std::vector<std::string> menu;
    // The rows are gathered while the menu is still open, ahead of the key that answers it; after
    // offline_pass the choice has been made.
    rig.fm.host.then(50, [&](machine::Machine&) {
      for (int r = 1; r <= 24; ++r) menu.push_back(rig.row(r));
    });
    rig.fm.host.key(c.key);
    // F2 goes straight into the keyboard buffer, so the pass finds it first and opens the menu;
    // the scripted key then answers the menu.
    rig.fm.machine.keyboard.push_key_string(ext(0x3C));  // F2
    offline_pass(rig.s);
    EXPECT_EQ(rig.s.flags.ProtocolIndex, c.chosen);
    EXPECT_EQ(rig.s.ui.KeyBarLabels[9], *c.label9 ? std::string(c.label9) : label9);
    EXPECT_EQ(rig.s.ui.KeyBarLabels[10], c.label10);
    const auto shows = [&](const std::string& text) {
      for (const std::string& row : menu)
        if (row.find(text) != std::string::npos) return true;
      return false;
    };
    EXPECT_TRUE(shows("SELECT FILE PROTOCOL"));
    EXPECT_TRUE(shows("A. ZMODEM"));
    EXPECT_TRUE(shows("H. ASCII"));
  }
}

TEST(Download, EveryDriverProtocolRunsItsReceiveCommandInTheDownloadDirectory) {
  // Indexed by protocol number. Entry 0 is a filler because the numbers start at 1, so protocol 2
  // expects rb and protocol 7 expects rx -g.
  const std::vector<std::vector<std::string>> tails = {
      {}, {"rz", "-mrr"}, {"rb"}, {"rb", "-g"}, {"rx"}, {"rc"}, {"ro"}, {"rx", "-g"}};
  // Stops at 7 because 8 is ASCII, which runs no driver.
  for (int16_t p = 1; p <= 7; ++p) {
    SCOPED_TRACE(p);
    TransferRig rig;
    rig.s.flags.ProtocolIndex = p;
    rig.s.features->download(rig.s);
    // An ASSERT, since the next line takes runs[0] and must not be reached with an empty list.
    ASSERT_EQ(rig.host.runs.size(), 1u);
    const DriverRun& run = rig.host.runs[0];
    EXPECT_EQ(run.argv, rig.argv(tails[size_t(p)]));
    EXPECT_EQ(run.dos_dir, "C:\\DL");
    EXPECT_EQ(run.directory, rig.fm.dos.host_path("C:\\DL"));
    EXPECT_EQ(TransferRig::trimmed(run.row1), "");
    EXPECT_EQ(TransferRig::trimmed(run.row22), transfer::kNukeHint);
    // Back where it was, with the receive command in place again.
    EXPECT_EQ(rig.fm.dos.current_dir(), "C:\\");
    // Protocols 2 to 7 run another command than rz -mrr, so this shows that their command does not
    // stay behind in the field.
    EXPECT_EQ(rig.s.derived.ReceiveCommand, "C:\\TERM\\DSZ port 1 speed 57600 rz -mrr");
  }
}

TEST(Download, TheZmodemHeaderStartsTheReceiveByItself) {
  TransferRig rig;
  // The literal is split after \x18 because a hex escape takes in every hex digit that follows,
  // and B and 0 are hex digits.
  rig.line.inject_text(
      "rz\r**\x18"
      "B00000000000000\r\n");
  // The bound makes an unrecognised header fail at the assert below instead of looping forever.
  for (int n = 0; n < 40 && rig.host.runs.empty(); ++n) terminal::receive_step(rig.s.terminal);
  ASSERT_EQ(rig.host.runs.size(), 1u);
  EXPECT_EQ(rig.host.runs[0].argv, rig.argv({"rz", "-mrr"}));
  // The host decides by its rule for drivers whether the user's own runs.
  EXPECT_EQ(rig.host.runs[0].origin, ProgramOrigin::Driver);
  EXPECT_EQ(rig.host.runs[0].dos_dir, "C:\\DL");
  EXPECT_EQ(rig.fm.dos.current_dir(), "C:\\");
}

// A far side that sends the start pattern 200 times in one burst gets one
// driver run; when it failed, a pattern five seconds later starts the
// next one, and only then.
TEST(Download, ABurstOfHeadersStartsOneReceiveAndAFailureHoldsOffTheNext) {
  TransferRig rig;
  // With failing runs, run_on_line queues one space per run; script_done at the end then shows
  // that each of those keys was taken.
  rig.host.succeed = false;
  std::string burst;
  for (int i = 0; i < 200; ++i)
    burst +=
        "\x18"
        "B00";
  // All 800 bytes are waiting before the first step, so 199 patterns are still unread when the
  // first one is complete.
  rig.line.inject_text(burst);
  while (rig.s.serial.comm_bytes_waiting() > 0) terminal::receive_step(rig.s.terminal);
  EXPECT_EQ(rig.host.runs.size(), 1u);
  // The advances add up: the patterns come about 4 and then 5 seconds after the failure, the first
  // within the hold-off and the second at its end.
  for (const int64_t after_ms : {4000, 1000}) {
    rig.fm.clock.advance(after_ms);
    rig.line.inject_text(
        "\x18"
        "B00");
    while (rig.s.serial.comm_bytes_waiting() > 0) terminal::receive_step(rig.s.terminal);
  }
  EXPECT_EQ(rig.host.runs.size(), 2u);
  // Each failure waited for its key.
  EXPECT_TRUE(rig.fm.host.script_done());
}

TEST(Upload, SendsTheChosenFileWithTheProtocolsSendCommand) {
  TransferRig rig;
  rig.fm.dir.write_file("UP/DATA.TXT", "data");
  rig.s.flags.ProtocolIndex = 1;
  rig.answer_send_dialog("Data.TXT");
  rig.s.features->upload(rig.s);
  ASSERT_EQ(rig.host.runs.size(), 1u);
  // The typed Data.TXT reaches the driver in lower case, with forward slashes and its full path.
  // It needs the path because the run takes place in the download directory, not in UP.
  EXPECT_EQ(rig.host.runs[0].argv, rig.argv({"sz", "-mrr", "c:/up/data.txt"}));
  EXPECT_EQ(rig.host.runs[0].dos_dir, "C:\\DL");
  EXPECT_EQ(rig.s.derived.ReceiveCommand, "C:\\TERM\\DSZ port 1 speed 57600 rz -mrr");
  EXPECT_TRUE(rig.fm.host.script_done());
}

TEST(Upload, WildcardsGoToTheDriverAsTyped) {
  TransferRig rig;
  rig.fm.dir.write_file("UP/A.TXT", "a");
  rig.s.flags.ProtocolIndex = 2;
  rig.answer_send_dialog("*.T?T");
  rig.s.features->upload(rig.s);
  ASSERT_EQ(rig.host.runs.size(), 1u);
  // The pattern stays one argument and is not expanded to A.TXT; it only gains the directory and
  // goes to lower case.
  EXPECT_EQ(rig.host.runs[0].argv, rig.argv({"sb", "c:/up/*.t?t"}));
}

TEST(Upload, AMissingFileIsReportedAndTheDialogStartsAgainUntilAnEmptyName) {
  // One driver protocol and ASCII, as both must treat a missing file alike.
  for (int16_t protocol : {int16_t(1), int16_t(8)}) {
    SCOPED_TRACE(protocol);
    TransferRig rig;
    rig.s.flags.ProtocolIndex = protocol;
    std::string message;
    rig.answer_send_dialog("nope.txt");
    // Read while the message waits for its key; the "x" after it lets the dialog start again.
    rig.fm.host.then(50, [&](machine::Machine&) { message = rig.row(12); });
    rig.fm.host.key("x");  // the pause
    // An empty name still needs the drive, directory and look answered first, since the second
    // dialog asks everything anew.
    rig.answer_send_dialog("");
    rig.s.features->upload(rig.s);
    EXPECT_EQ(message, transfer::kFileNotFound);
    EXPECT_TRUE(rig.host.runs.empty());
    EXPECT_EQ(rig.sent(), "");
    EXPECT_TRUE(rig.fm.host.script_done());
  }
}

// Esc leaves the upload from each of its questions, as an empty name does.
TEST(Upload, EscInAnyQuestionEndsTheUpload) {
  const std::string esc(1, '\x1b');
  struct Case {
    const char* name;
    std::vector<std::string> keys;
  };
  // Each row answers the questions before the named one and then presses Esc. Two rows press it
  // after some text, so half-typed input must be dropped, not accepted.
  const Case cases[] = {
      {"the drive", {esc}},
      {"the directory", {"c\r", "UP" + esc}},
      {"the look at the directory", {"c\r", "UP\r", esc}},
      {"the file name", {"c\r", "UP\r", "n", "DATA" + esc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRig rig;
    rig.fm.dir.write_file("UP/DATA.TXT", "data");
    rig.s.flags.ProtocolIndex = 1;
    for (const std::string& k : c.keys) rig.fm.host.type(k);
    rig.s.features->upload(rig.s);
    EXPECT_TRUE(rig.host.runs.empty());
    EXPECT_EQ(rig.sent(), "");
    // Keys left over would mean that the upload ended at an earlier question than the one named.
    EXPECT_TRUE(rig.fm.host.script_done());
  }
}

TEST(AsciiUpload, WholeRecordsGoAsStringsAndTheRestByteByByte) {
  struct Case {
    int size;
    size_t strings;
    size_t singles;
  };
  // Records are 256 bytes: 600 is 2 * 256 + 88, and 40000 is 156 * 256 + 64. 512 leaves no rest,
  // 255 makes no whole record, and an empty file gives no pieces. 40000 is also beyond a signed
  // 16-bit count.
  const Case cases[] = {{600, 2, 88}, {512, 2, 0}, {0, 0, 0}, {40000, 156, 64}, {255, 0, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    fakes::FakeMachine fm;
    std::string bytes;
    // i * 7 alone repeats every 256 bytes and would make all records equal. Adding i / 256 shifts
    // each record by one, so a swapped or repeated record shows up in the joined text.
    for (int i = 0; i < c.size; ++i) bytes.push_back(char((i * 7 + i / 256) & 0xFF));
    fm.dir.write_file("F.BIN", bytes);
    std::vector<std::string> pieces;
    transfer::send_ascii_file(fm.dos, "C:\\F.BIN",
                              [&](const std::string& piece) { pieces.push_back(piece); });
    // Must hold before the loop, which takes the first c.strings pieces to be records and the
    // others single bytes.
    ASSERT_EQ(pieces.size(), c.strings + c.singles);
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].size(), i < c.strings ? 256u : 1u) << i;
      joined += pieces[i];
    }
    EXPECT_EQ(joined, bytes);
  }
}

TEST(AsciiUpload, SendsTheFileOnTheLineThenRingsAndClears) {
  TransferRig rig;
  std::string bytes(600, 'x');
  bytes[599] = '\n';
  // The zero byte lies in the second whole record and the newline is the last single byte, so both
  // ways of sending meet a special character. Neither may be dropped, changed or end the text
  // early.
  bytes[300] = '\0';
  rig.fm.dir.write_file("UP/A.TXT", bytes);
  rig.s.flags.ProtocolIndex = 8;
  rig.answer_send_dialog("a.txt");
  const int bells = rig.fm.machine.video.bells();
  rig.s.features->upload(rig.s);
  EXPECT_EQ(rig.sent(), bytes);
  EXPECT_EQ(rig.fm.machine.video.bells(), bells + 1);
  EXPECT_TRUE(rig.host.runs.empty());
}

TEST(AsciiUpload, AWildcardNameIsRefusedAndCreatesNoFile) {
  TransferRig rig;
  rig.fm.dir.write_file("UP/A.TXT", "a");
  rig.fm.dir.write_file("UP/B.TXT", "b");
  rig.s.flags.ProtocolIndex = 8;
  std::string message;
  // Answers for one dialog only: unlike a missing file, a refused wildcard must end the upload
  // after the pause key.
  rig.answer_send_dialog("*.txt");
  rig.fm.host.then(50, [&](machine::Machine&) { message = rig.row(12); });
  rig.fm.host.key("x");
  rig.s.features->upload(rig.s);
  EXPECT_EQ(message, transfer::kAsciiOneFile);
  EXPECT_EQ(rig.sent(), "");
  // An asterisk can be legal in a host file name, so opening the typed name could have left a file
  // called exactly that.
  EXPECT_FALSE(rig.fm.dir.exists("UP/*.txt"));
  EXPECT_TRUE(rig.fm.host.script_done());
}

TEST(AsciiDownload, WritesWhatIsReceivedUntilEscAndSendsNoKey) {
  TransferRig rig;
  // A download replaces the file's content, whereas capture appends to it.
  rig.fm.dir.write_file("GOT.TXT", "old content that goes");
  rig.s.flags.ProtocolIndex = 8;
  std::string row1;
  rig.fm.host.type("got.txt\r");
  rig.fm.host.then(20, [&](machine::Machine&) {
    row1 = rig.row(1);
    rig.line.inject_text("line one\r\nline\ttwo");
  });
  // Keys typed during the download are swallowed: the empty sent() below covers these two and
  // PgUp.
  rig.fm.host.type("ab");
  rig.fm.host.key(ext(0x49));  // PgUp: not a command here
  rig.fm.host.then(100, [&](machine::Machine&) { rig.line.inject_text("\r\nlast"); });
  // The delay lets the last injected text arrive before Esc closes the file.
  rig.fm.host.key("\x1b", 200);
  rig.s.features->download(rig.s);
  EXPECT_EQ(row1, transfer::kHaltDownload);
  // The tab is written as spaces up to the next stop of eight: "line" ends at column 4, so four
  // spaces follow. No line end is added after "last".
  EXPECT_EQ(rig.fm.dir.read_file("GOT.TXT"), "line one\r\nline    two\r\nlast");
  EXPECT_EQ(rig.sent(), "");
  EXPECT_TRUE(rig.host.runs.empty());
}

TEST(AsciiDownload, AnEscapeSequenceIsInterpretedAndOnlyTheTextIsWritten) {
  TransferRig rig;
  rig.s.flags.ProtocolIndex = 8;
  rig.fm.host.type("got.txt\r");
  // An escape byte from the line belongs to the sequence and does not stop the download; the Esc
  // key below does.
  rig.fm.host.then(20, [&](machine::Machine&) { rig.line.inject_text("\x1b[1mbold"); });
  rig.fm.host.key("\x1b", 1000);
  rig.s.features->download(rig.s);
  EXPECT_EQ(rig.fm.dir.read_file("got.txt"), "bold");
}

TEST(AsciiDownload, AnEmptyNameEndsAtOnce) {
  TransferRig rig;
  rig.s.flags.ProtocolIndex = 8;
  // Waiting line data must not be taken for the file name; the last check looks for a file of that
  // name.
  rig.line.inject_text("unread");
  rig.fm.host.type("\r");
  rig.s.features->download(rig.s);
  EXPECT_TRUE(rig.fm.host.script_done());
  EXPECT_FALSE(rig.fm.dir.exists("unread"));
}

TEST(Capture, TheToggleAppendsToTheNamedFileAndTheNextPressEndsIt) {
  TransferRig rig;
  rig.fm.dir.write_file("CAP.TXT", "old:");
  // Carrier and the online flag are set up first because online_loop below has to keep running
  // until the script drops the carrier.
  rig.line.msr = machine::kMsrDcd;
  rig.s.flags.OnlineSession = -1;
  rig.fm.host.type("cap.txt\r");
  rig.s.features->capture_toggle(rig.s);
  EXPECT_NE(rig.s.flags.CaptureOn, 0);
  ASSERT_GT(rig.s.flags.CaptureFile, 0);
  rig.line.inject_text("Hi\r\n\x01\x1b[1mbold\x1b[0m");
  // The second press comes from inside the running loop, after the text has been received. It asks
  // for no name, and "after" is then received with capture off.
  rig.fm.host.then(300, [&](machine::Machine&) { rig.s.features->capture_toggle(rig.s); });
  rig.fm.host.then(100, [&](machine::Machine&) { rig.line.inject_text("after"); });
  rig.fm.host.then(300, [&](machine::Machine&) { rig.line.msr = 0; });
  online_loop(rig.s);
  // The control byte \x01 is kept while the two colour sequences are left out. The literal is
  // split because the b of bold would otherwise join the hex escape.
  EXPECT_EQ(rig.fm.dir.read_file("CAP.TXT"),
            "old:Hi\r\n\x01"
            "bold");
  EXPECT_EQ(rig.s.flags.CaptureOn, 0);
  EXPECT_EQ(rig.s.flags.CaptureFile, 0);
}

// The key bar says that capture runs, from the moment it starts until any
// of the ways it ends.
TEST(Capture, TheKeyBarShowsWhileCaptureRuns) {
  struct Case {
    const char* name;
    std::function<void(TransferRig&)> end;
  };
  const Case cases[] = {{"Alt-L again", [](TransferRig& r) { r.s.features->capture_toggle(r.s); }},
                        {"the call ends",
                         [](TransferRig& r) {
                           r.line.msr = 0;
                           online_loop(r.s);
                         }},
                        {"chat", [](TransferRig& r) {
                           // Built from a list of characters because an extended key starts with a
                           // zero byte, at which a plain C string would end.
                           r.fm.host.key(std::string{'\0', char(0x11)}, 50);  // Alt-W leaves chat
                           dispatch_command_key(r.s, 0x11);
                         }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRig rig;
    ui::draw_key_bar(rig.s.ui);
    // Columns 65 to 73 of the bottom row, nine characters as in CAPTURING. The text is saved
    // before capture starts, to compare with it once capture has ended.
    const std::string hint = rig.fm.row_text(25).substr(64, 9);
    rig.fm.host.type("cap.txt\r");
    rig.s.features->capture_toggle(rig.s);
    ASSERT_NE(rig.s.flags.CaptureOn, 0);
    EXPECT_EQ(rig.fm.row_text(25).substr(64, 9), "CAPTURING");
    EXPECT_EQ(rig.fm.attr_at(25, 65), 0x4F);
    c.end(rig);
    EXPECT_EQ(rig.s.flags.CaptureOn, 0);
    EXPECT_EQ(rig.fm.row_text(25).substr(64, 9), hint);
  }
}

// A capture file that takes no more (a full disk) shows its error once and
// ends the capture there: the key bar loses its mark and the keys after the
// error are served (F4 ends the call).
TEST(Capture, AFailedWriteEndsTheCaptureWithOneError) {
  TransferRig rig;
  rig.fm.dir.write_file("CAP.TXT", "old:");
  rig.line.msr = machine::kMsrDcd;
  rig.s.flags.OnlineSession = -1;
  ui::draw_key_bar(rig.s.ui);
  const std::string hint = rig.fm.row_text(25).substr(64, 9);
  rig.fm.host.type("cap.txt\r");
  rig.s.features->capture_toggle(rig.s);
  ASSERT_NE(rig.s.flags.CaptureOn, 0);
  // Set after the toggle has opened the file. With "old:" taking 4 of the 8 bytes, only "Hell" of
  // the new text still fits.
  fakes::FileSizeLimit full(8);
  rig.line.inject_text("Hello, world");
  std::string error_row, after_error;
  // The script order matters: look at the error, answer it, look again, then end the call. A
  // second error would still show in after_error.
  rig.fm.host.then(200, [&](machine::Machine&) { error_row = rig.fm.row_text(25); });
  rig.fm.host.key(" ", 0);  // answers the error
  rig.fm.host.then(200, [&](machine::Machine&) { after_error = rig.fm.row_text(25); });
  rig.fm.host.key(ext(0x3E), 0);  // F4
  // The failed write must be handled inside the loop, which goes on to serve F4 and returns
  // normally.
  EXPECT_NO_THROW(online_loop(rig.s));
  EXPECT_NE(error_row.find("Error-61"), std::string::npos) << error_row;
  EXPECT_EQ(after_error.find("Error-"), std::string::npos) << after_error;
  EXPECT_EQ(after_error.substr(64, 9), hint);
  EXPECT_EQ(rig.s.flags.CaptureOn, 0);
  EXPECT_EQ(rig.s.flags.CaptureFile, 0);
  EXPECT_EQ(rig.s.flags.OnlineSession, 0);
  EXPECT_EQ(rig.fm.dir.read_file("CAP.TXT"), "old:Hell");
}

TEST(Capture, WithThePortClosedAndCaptureOffNothingHappens) {
  TransferRig rig;
  rig.s.flags.PortOpen = 0;
  rig.s.features->capture_toggle(rig.s);
  EXPECT_EQ(rig.s.flags.CaptureOn, 0);
  // No key was scripted for a file name; the toggle has to return without asking for one and leave
  // the keyboard buffer empty.
  EXPECT_EQ(rig.fm.machine.keyboard.key_waiting(), false);
}

}  // namespace
}  // namespace korvex::app
