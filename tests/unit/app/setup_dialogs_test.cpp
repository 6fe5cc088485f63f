/*
 * Checks the set-up dialogs by queueing a user's keys on a fake machine and then running the
 * dialog code over them. A rig holds the configuration, the values derived from it and the context
 * the questions work on; a test queues its answers and screen captures first, calls the dialog,
 * and afterwards compares the stored values, the serialised record or the captured rows. The
 * script must follow the order of the questions exactly, as one extra or absent answer shifts the
 * later ones. Later tests run the set-up inside a session, and the sampling-rate dialog both in a
 * session and by itself.
 */
#include "app/setup_dialogs.h"

#include <gtest/gtest.h>

#include "../ui/ui_fixture.h"
#include "app/session.h"
#include "app/session_control.h"
#include "fakes/fake_line.h"
#include "terminal/terminal_state.h"
#include "transfer/transfer_tables.h"
#include "ui/key_bar.h"

namespace korvex::app {
namespace {

// A row of blanks gives an empty string, so a test can compare a blank field or message row with
// "".
std::string trimmed(const std::string& row) {
  const size_t first = row.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return row.substr(first, row.find_last_not_of(' ') - first + 1);
}

// Rubs out the text a field starts with: 3 for "220" or "ATZ", 4 for "8000". The tests also send
// more than the field holds, and the surplus changes nothing.
std::string backspaces(int n) {
  return std::string(size_t(n), '\b');
}

// The set-up's questions on a fake machine, with the start-up's first-run
// values.
struct SetupRig : ui::UiRig {
  transfer::TransferTables tables;
  terminal::HistoryBuffer history;
  ConfigRecord config;
  DerivedValues derived;
  // Counts the calls of the callback below, which stands in for the volume test and leaves 0x0300
  // as the volume a saved record must then contain.
  int volume_tests = 0;
  // The context works on the members above, so they are declared before it. The callback holds
  // this rig's address, so a rig must stay where it was built.
  SetupContext setup{ui, config, derived, tables.BaudList, [this] {
                       ++volume_tests;
                       config.PlayVolume = 0x0300;
                     }};

  // The order matters: the default configuration needs StartDir, and deriving from a configuration
  // sets PortNumber, so the preselection of row 1 has to come last.
  SetupRig() {
    ui::init_key_bar_labels(ui);
    transfer::init_transfer_tables(tables, derived.TextChars, history);
    derived.StartDir = "C:";
    config = default_config(derived.StartDir);
    derive_from_config(derived, config);
    derived.PortNumber = 1;  // the first-run preselection
  }
  // A menu choice; the menu settles for half a second before it returns.
  void menu(const std::string& key) {
    fm.host.type(key);
    // The empty step at 700 ms outlasts the half second, so the next key meets the following
    // question and not the settling menu.
    fm.host.then(700, [](machine::Machine&) {});
  }
  void reconfigure() { derive_from_config(derived, config); }

  // Remembers a screen row at the moment the script reaches this step.
  void capture_row(int row, std::string& into, int64_t after_ms = 10) {
    // The step runs only once the dialog is under way and writes through the reference then, so
    // the string must outlive the call that asks the questions.
    fm.host.then(after_ms, [this, row, &into](machine::Machine&) { into = fm.row_text(row); });
  }
  // Answers for the questions up to the init string: Enter in the port menu,
  // no sound card, Enter in the baud menu, tone dialling.
  void answer_up_to_init() {
    menu("\r");
    // Emptying the three-character address means no card. The rate question is then skipped, which
    // is why the baud menu's answer follows directly.
    fm.host.type(backspaces(3) + "\r");
    menu("\r");
    fm.host.type("t");
  }
};

// The fixture is itself a rig. Tests that loop over a table build a fresh SetupRig for each case
// instead, so that no keys or settings carry over.
class Setup : public ::testing::Test, public SetupRig {};

// Low byte first, as the record stores its numbers: 0x3F8 becomes F8 03.
std::string le16(int v) {
  return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}
// Low word first: 57600 is 0xE100 and gives 00 E1 00 00; 115200 is 0x1C200 and gives 00 C2 01 00.
std::string le32(int64_t v) {
  return le16(int(v & 0xFFFF)) + le16(int((v >> 16) & 0xFFFF));
}
// The text must not be longer than the width, because the unsigned subtraction would wrap round.
std::string padded(const std::string& text, size_t width) {
  return text + std::string(width - text.size(), ' ');
}

TEST_F(Setup, FirstRunWithEnterEverywhereWritesTheDefaultsAndTheCard) {
  std::string sound_field, rate_field, init_field;
  menu("\r");  // port menu: row 1 preselected
  capture_row(6, sound_field);
  fm.host.type("\r");  // sound card 220
  capture_row(9, rate_field);
  fm.host.type("\r");  // rate 8000
  menu("\r");          // baud menu: row 4 preselected
  fm.host.type("t");
  capture_row(4, init_field);
  fm.host.type("\r");  // init ATZ
  ask_setup_questions(setup);
  EXPECT_TRUE(fm.host.script_done());
  EXPECT_EQ(trimmed(sound_field), "220");
  EXPECT_EQ(trimmed(rate_field), "8000");
  EXPECT_EQ(trimmed(init_field), "ATZ");
  EXPECT_EQ(volume_tests, 1);

  // Record order and sizes: port base 2, baud rate 4, dial mode 1, init string 80, IRQ 2, download
  // directory 40, sound base 2, volume 2 and sampling rate 2, together 135 bytes.
  const std::string expected = le16(0x3F8) + le32(57600) + "T" + padded("ATZ", 80) + le16(4) +
                               padded("C:", 40) + le16(0x220) + le16(0x0300) + le16(8000);
  ASSERT_EQ(expected.size(), 135u);
  EXPECT_EQ(config.serialise(), expected);
  ASSERT_TRUE(save_config(fm.machine.dos, config));
  EXPECT_EQ(fm.dir.read_file("KORVEX.DEF"), expected);
}

TEST_F(Setup, EveryQuestionChangedWritesTheAnswers) {
  config.SoundBase = 0x240;
  menu("\x1b");  // port menu: Esc picks the last row
  // Only the last row, the special address, leads to an address field and an IRQ field; rows A to
  // H go straight on to the sound card.
  fm.host.type(backspaces(3) + "2e0\r");
  fm.host.type(backspaces(2) + "7\r");
  std::string sound_field;
  capture_row(6, sound_field);
  fm.host.type("\r");  // the configured card
  fm.host.type(backspaces(4) + "9600\r");
  menu("c");  // 38400
  fm.host.type("p");
  // The answer is stored in capitals and without its trailing ^M, so at&f^M becomes AT&F.
  fm.host.type(backspaces(3) + "at&f^M\r");
  ask_setup_questions(setup);
  EXPECT_TRUE(fm.host.script_done());
  EXPECT_EQ(trimmed(sound_field), "240");
  const std::string expected = le16(0x2E0) + le32(38400) + "P" + padded("AT&F", 80) + le16(7) +
                               padded("C:", 40) + le16(0x240) + le16(0x0300) + le16(9600);
  EXPECT_EQ(config.serialise(), expected);
  EXPECT_EQ(derived.PortNumber, 9);
}

TEST_F(Setup, NonStandardPortPreselectsRowNineAndAsksForTheIrq) {
  config.PortBase = 0x3F8;
  config.PortIrq = 3;
  reconfigure();
  // Port 0x3F8 is on the menu only with IRQ 4. Paired with IRQ 3 it matches no row, which gives 0
  // here and makes the menu preselect row 9.
  ASSERT_EQ(derived.PortNumber, 0);
  std::string address_field, irq_prompt, irq_field;
  menu("\r");  // row 9
  capture_row(4, address_field);
  fm.host.type(backspaces(3) + "abc\r");
  capture_row(2, irq_prompt);
  // No delay is needed, as the IRQ field is on the same screen as the prompt captured just before.
  capture_row(5, irq_field, 0);
  fm.host.type("\r");
  fm.host.type(backspaces(3) + "\r");
  menu("\r");
  fm.host.type("t");
  fm.host.type("\r");
  ask_setup_questions(setup);
  EXPECT_TRUE(fm.host.script_done());
  // The field starts with the current address.
  EXPECT_EQ(trimmed(address_field), derived.PortAddressText.substr(0, 3));
  // With an empty address text the comparison above would also pass on a blank field.
  EXPECT_FALSE(derived.PortAddressText.empty());
  EXPECT_EQ(trimmed(irq_prompt), "WHICH IRQ IS ASSIGNED TO ADDRESS abc");
  EXPECT_EQ(trimmed(irq_field), "3");
  EXPECT_EQ(config.PortBase, 0xABC);
  EXPECT_EQ(config.PortIrq, 3);
}

// Rows E to H repeat the bases of rows C and D with IRQ 2 or 5, so both values are needed to tell
// the rows apart. The letter alone chooses, without Enter.
TEST_F(Setup, PortMenuRowsSetBaseAndIrq) {
  struct Case {
    const char* key;
    int16_t base;
    int16_t irq;
  };
  for (const Case& c :
       {Case{"a", 0x3F8, 4}, Case{"b", 0x2F8, 3}, Case{"c", 0x3E8, 4}, Case{"d", 0x2E8, 3},
        Case{"e", 0x3E8, 2}, Case{"f", 0x2E8, 2}, Case{"g", 0x3E8, 5}, Case{"h", 0x2E8, 5}}) {
    SetupRig rig;
    rig.menu(c.key);
    rig.fm.host.type(backspaces(3) + "\r");
    rig.menu("\r");
    rig.fm.host.type("t");
    rig.fm.host.type("\r");
    ask_setup_questions(rig.setup);
    EXPECT_EQ(rig.config.PortBase, c.base) << c.key;
    EXPECT_EQ(rig.config.PortIrq, c.irq) << c.key;
  }
}

// Without a card the base and the volume are stored as 0 and the volume test is not run. The rate
// is not asked either, so the configured 9100 survives.
TEST_F(Setup, NoSoundCardSkipsRateAndVolume) {
  config.SoundBase = 0x220;
  config.PlayVolume = 0x0500;
  config.SampleRate = 9100;
  answer_up_to_init();
  fm.host.type("\r");
  ask_setup_questions(setup);
  EXPECT_TRUE(fm.host.script_done());
  EXPECT_EQ(config.SoundBase, 0);
  EXPECT_EQ(config.PlayVolume, 0);
  EXPECT_EQ(config.SampleRate, 9100);
  EXPECT_EQ(volume_tests, 0);
}

// Enter takes the preselected row, so the result shows which row that was. A rate that the menu
// does not offer, such as 12345 or 0, falls back to 19200.
TEST_F(Setup, BaudMenuPreselection) {
  struct Case {
    int32_t configured;
    int32_t after_enter;
  };
  for (const Case& c : {Case{57600, 57600}, Case{9600, 9600}, Case{115200, 115200},
                        Case{38400, 38400}, Case{12345, 19200}, Case{0, 19200}}) {
    SetupRig rig;
    rig.config.BaudRate = c.configured;
    rig.answer_up_to_init();
    rig.fm.host.type("\r");
    ask_setup_questions(rig.setup);
    EXPECT_EQ(rig.config.BaudRate, c.after_enter) << c.configured;
  }
}

TEST_F(Setup, InitStringRefusalsAndTheTrailingCarriageReturn) {
  struct Case {
    std::vector<std::string> typed;  // each answer after the field's own text
    std::string stored;
    uint32_t bells;
  };
  const std::string clear3 = backspaces(3);
  // Each answer continues the text left in the field. "A" and then "T" are refused at one and two
  // characters; "Z^M^M" completes ATZ^M^M, which is accepted and loses just one ^M, so ATZ^M is
  // stored after two bells. The two longer refused texts both contain TD; erasing that TD from
  // ATS0=0TD and adding Q1 gives an accepted string.
  for (const Case& c : std::vector<Case>{
           {{clear3 + "ATZ^M"}, "ATZ", 0},
           {{clear3 + "atz^m"}, "ATZ", 0},
           {{clear3 + "ATDT5551234", backspaces(11) + "ATZ"}, "ATZ", 1},
           {{clear3 + "ATS0=0TD", backspaces(2) + "Q1"}, "ATS0=0Q1", 1},
           {{clear3 + "at", "x"}, "ATX", 1},  // the refused text stays in the field
           {{clear3 + "A^M"}, "A", 0},        // long enough before the ^M comes off
           {{clear3 + "A", "T", "Z^M^M"}, "ATZ^M", 2},
           {{clear3, "ATQ0V1E0"}, "ATQ0V1E0", 1},  // an empty field refuses Enter
       }) {
    SetupRig rig;
    rig.answer_up_to_init();
    for (const std::string& answer : c.typed) rig.fm.host.type(answer + "\r");
    ask_setup_questions(rig.setup);
    EXPECT_TRUE(rig.fm.host.script_done()) << c.stored;
    EXPECT_EQ(rig.config.InitString, c.stored);
    EXPECT_EQ(rig.derived.ModemInit, c.stored);
    // Each refusal rings once, so the bell count equals the number of refused answers.
    EXPECT_EQ(rig.fm.machine.video.bells(), c.bells) << c.stored;
  }
}

// With a driver that runs, or with the user's own that may not run where
// the downloads go now (another download directory lets it run).
TEST(SetupDownloads, DownloadDirectoryAskedOnlyWithADriver) {
  const struct {
    const char* driver;
    bool refused;
  } cases[] = {{"DSZ ", false}, {"", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver);
    SetupRig rig;
    // Writing a file into DL makes the directory exist on the fake disk.
    rig.fm.dir.write_file("DL/x", "");
    rig.config.DownloadDir = "C:\\DL";
    rig.reconfigure();
    // Set after reconfigure(), which derives the port number anew.
    rig.derived.PortNumber = 1;
    rig.derived.DriverName = c.driver;
    rig.derived.DriverRefused = c.refused;
    std::string title_row;
    rig.answer_up_to_init();
    rig.fm.host.type("\r");
    rig.capture_row(2, title_row);
    rig.fm.host.type("c\r");
    rig.fm.host.type("NEWDL\r");
    rig.fm.host.type("y");  // create it
    ask_setup_questions(rig.setup);
    EXPECT_TRUE(rig.fm.host.script_done());
    EXPECT_EQ(trimmed(title_row), "CHOOSE DIRECTORY FOR DATA LIBRARY DOWNLOADS");
    EXPECT_EQ(rig.config.DownloadDir, "C:\\NEWDL");
    EXPECT_TRUE(rig.fm.dir.exists("NEWDL"));
  }
}

TEST_F(Setup, DownloadDirectoryStartsFromTheConfiguredOne) {
  fm.dir.write_file("DL/x", "");
  config.DownloadDir = "C:\\DL";
  reconfigure();
  derived.PortNumber = 1;
  derived.DriverName = "GSZ ";
  std::string view_row;
  answer_up_to_init();
  fm.host.type("\r");
  // With no drive typed, the configured C:\DL is what the next question offers to show, not the
  // start directory C:.
  fm.host.type("\r");  // no drive: the current directory
  capture_row(12, view_row);
  fm.host.type("n");
  ask_setup_questions(setup);
  EXPECT_EQ(trimmed(view_row), "View C:\\DL\\ Directory (y/N)");
  EXPECT_EQ(config.DownloadDir, "C:\\DL");
  EXPECT_EQ(derived.DownloadPath, "C:\\DL");
}

// C:\GONE does not exist on the fake disk, yet it stays as configured: without a driver the
// directory is neither asked for nor replaced. The script holds no answer for such a question.
TEST_F(Setup, WithoutDriverTheDownloadDirectoryKeepsItsValue) {
  config.DownloadDir = "C:\\GONE";
  reconfigure();
  derived.PortNumber = 1;
  derived.DriverName = "";
  answer_up_to_init();
  fm.host.type("\r");
  ask_setup_questions(setup);
  EXPECT_TRUE(fm.host.script_done());
  EXPECT_EQ(config.DownloadDir, "C:\\GONE");
}

// ---- the whole set-up in a session ----

struct NoShell : HostServices {
  void run_shell(const std::string&) override {}
};

TEST(RunSetup, SavesRecordOneAndRestartsFromTheStartDirectory) {
  fakes::FakeMachine fm;
  fakes::FakeSerialPorts ports;
  NoShell host;
  fm.dir.write_file("DL/x", "");
  // One byte longer than the 135-byte record. The comparison at the end shows that the save
  // replaces the whole file and leaves no tail of the old one.
  fm.dir.write_file("KORVEX.DEF", std::string(136, 'x'));  // an invalid old file
  Session s{fm.machine, ports, host, ""};
  // The session is not started with run(), so the test itself prepares the tables, labels and
  // settings that the set-up relies on.
  transfer::init_transfer_tables(s.tables, s.derived.TextChars, s.terminal_state.ReceiveHistory);
  ui::init_key_bar_labels(s.ui);
  s.derived.StartDir = "C:";
  s.config = default_config("C:");
  derive_from_config(s.derived, s.config);
  s.derived.PortNumber = 1;
  s.derived.DriverName = "GSZ ";

  fm.host.type("b");  // PORT 2
  fm.host.then(700, [](machine::Machine&) {});
  fm.host.type(backspaces(3) + "\r");  // no sound card
  fm.host.type("e");                   // 115200
  fm.host.then(700, [](machine::Machine&) {});
  fm.host.type("p");
  fm.host.type("\r");    // ATZ
  fm.host.type("c\r");   // drive C
  // DL already exists, so no question about creating it comes between this answer and the offer to
  // view it.
  fm.host.type("DL\r");  // C:\DL
  fm.host.type("n");     // no look at it
  // The set-up ends by throwing, not by returning. The record must already be on disk by then, as
  // the checks below read it afterwards.
  EXPECT_THROW(run_setup(s), RestartRequested);
  EXPECT_TRUE(fm.host.script_done());

  // With no sound card the base and volume are 0, while the sampling rate keeps its default of
  // 8000.
  const std::string record = le16(0x2F8) + le32(115200) + "P" + padded("ATZ", 80) + le16(3) +
                             padded("C:\\DL", 40) + le16(0) + le16(0) + le16(8000);
  const std::string file = fm.dir.read_file("KORVEX.DEF");
  EXPECT_EQ(file, record);
  EXPECT_EQ(fm.dos.current_dir(), "C:\\");
  EXPECT_EQ(s.flags.HungUp, -1);
}

TEST(ChangeSamplingRate, ChangesOnlyTheActiveRateAndRestoresTheScreen) {
  fakes::FakeMachine fm;
  fakes::FakeSerialPorts ports;
  NoShell host;
  Session s{fm.machine, ports, host, ""};
  ui::init_key_bar_labels(s.ui);
  s.config.SampleRate = 8000;
  s.derived.ActiveSampleRate = 8000;
  s.screen.TextAttr = 0x1E;
  // Text in rows 1 to 24 and the key bar in row 25 leave no part of the screen blank, so whatever
  // the dialog fails to put back shows up in the comparison.
  for (int row = 1; row <= 24; ++row)
    s.tb.screen_write_at("terminal text", 0xB800, row, 3, 13, 0x1E);
  ui::draw_key_bar(s.ui);
  // 80 columns by 25 rows, two bytes a cell for character and attribute, make 4000 bytes. The
  // explicit length keeps zero bytes from ending the copy, and colours are compared as well as
  // text.
  const std::string before(reinterpret_cast<const char*>(fm.machine.video.page()), 4000);

  fm.host.type(backspaces(4) + "7600\r");
  change_sampling_rate(s);
  EXPECT_EQ(s.derived.ActiveSampleRate, 7600);
  // The new rate applies to the running session only; the configured one, which goes into the
  // saved record, stays.
  EXPECT_EQ(s.config.SampleRate, 8000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(fm.machine.video.page()), 4000), before);
}

// ---- the sampling-rate dialog ----

TEST(SamplingRate, AcceptsOnly3000To20000) {
  struct Case {
    const char* typed;
    bool accepted;
  };
  // Both limits are themselves accepted: 3000 and 20000 pass, 2999 and 20001 do not.
  for (const Case& c :
       {Case{"2999", false}, Case{"3000", true}, Case{"20000", true}, Case{"20001", false},
        Case{"99999", false}, Case{"0", false}, Case{"7600", true}}) {
    ui::UiRig rig;
    rig.fm.host.type(backspaces(4) + c.typed + "\r");
    // A refused answer stays in the field, so it has to be erased before 5000 is typed. Six
    // backspaces cover the longest case, five digits.
    if (!c.accepted) rig.fm.host.type(backspaces(6) + "5000\r");
    // 1 lies outside the accepted range, so the value checked below can only have been written by
    // the dialog.
    int16_t active = 1;
    sampling_rate_dialog(rig.ui, 8000, active);
    EXPECT_EQ(active, c.accepted ? int16_t(std::stoi(c.typed)) : 5000) << c.typed;
    EXPECT_TRUE(rig.fm.host.script_done()) << c.typed;
  }
}

TEST(SamplingRate, StartsFromTheConfiguredRateAndKeepsARefusedAnswer) {
  ui::UiRig rig;
  std::vector<std::string> rows(8);
  for (int row = 2; row <= 7; ++row) {
    // Only the first step waits for the dialog to be drawn; the others read the same screen. The
    // row is captured by value because the loop has ended by the time the steps run.
    rig.fm.host.then(row == 2 ? 10 : 0,
                     [&rig, &rows, row](machine::Machine&) { rows[row] = rig.fm.row_text(row); });
  }
  rig.fm.host.type("0\r");  // 90000: refused
  std::string second_field, reason;
  // After a refusal the reason takes row 8 and the field stands in row 10, still holding the
  // refused digits.
  rig.fm.host.then(10, [&](machine::Machine&) {
    reason = rig.fm.row_text(8);
    second_field = rig.fm.row_text(10);
  });
  rig.fm.host.type(backspaces(1));  // 9000
  rig.fm.host.type("\r");
  // Different from the configured 9000, to show that the field starts from the configured rate and
  // not from the active one.
  int16_t active = 4000;
  sampling_rate_dialog(rig.ui, 9000, active);
  EXPECT_EQ(active, 9000);
  EXPECT_EQ(trimmed(rows[2]), "ENTER  NEW  VOICE  SAMPLING RATE");
  EXPECT_EQ(trimmed(rows[3]), "3000 - 20000 is acceptable.  The");
  EXPECT_EQ(trimmed(rows[4]), "smaller  the number,  the faster");
  EXPECT_EQ(trimmed(rows[5]), "the send  rate.  7600  is a good");
  EXPECT_EQ(trimmed(rows[6]), "number for 9,600 baud, 10000 for");
  EXPECT_EQ(trimmed(rows[7]), "14,400 baud and faster.");
  EXPECT_EQ(trimmed(reason), "90000 is refused: the rate must be 20000 or less.");
  EXPECT_EQ(trimmed(second_field), "90000");
}

// A refused rate is asked again with the reason under the prompt; the
// reason goes once a rate is taken.
TEST(SamplingRate, ARefusedRateSaysWhy) {
  struct Case {
    const char* typed;
    const char* reason;
  };
  // 99999 does not fit in 16 bits: cut down to that size it would be -31073 and draw the "3000 or
  // more" reason. The expected text therefore requires the range check to see the full number.
  for (const Case& c : {Case{"2999", "2999 is refused: the rate must be 3000 or more."},
                        Case{"0", "0 is refused: the rate must be 3000 or more."},
                        Case{"20001", "20001 is refused: the rate must be 20000 or less."},
                        Case{"99999", "99999 is refused: the rate must be 20000 or less."}}) {
    SCOPED_TRACE(c.typed);
    ui::UiRig rig;
    std::string first_reason_row, first_field, reason_row;
    // Taken before any typing: row 8 is still blank and the field, with the configured 8000,
    // stands in row 9.
    rig.fm.host.then(10, [&](machine::Machine&) {
      first_reason_row = rig.fm.row_text(8);
      first_field = rig.fm.row_text(9);
    });
    rig.fm.host.type(backspaces(4) + c.typed + "\r");
    rig.fm.host.then(10, [&](machine::Machine&) { reason_row = rig.fm.row_text(8); });
    rig.fm.host.type(backspaces(6) + "3000\r");
    int16_t active = 1;
    sampling_rate_dialog(rig.ui, 8000, active);
    EXPECT_EQ(active, 3000);
    EXPECT_EQ(trimmed(first_reason_row), "");  // no reason before a refusal
    EXPECT_EQ(trimmed(first_field), "8000");
    EXPECT_EQ(trimmed(reason_row), c.reason);
  }
}

}  // namespace
}  // namespace korvex::app
