// The start sequence, the restart and the orderly exit of a whole session on
// the fake machine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/config_record.h"
#include "app/derived_values.h"
#include "app/seed_file.h"
#include "app/session.h"
#include "app/session_control.h"
#include "fakes/fake_line.h"
#include "fakes/fake_machine.h"
#include "ui/conversions.h"
#include "ui/key_input.h"

namespace korvex::app {
namespace {

struct NoShell : HostServices {
  void run_shell(const std::string&) override {}
};

const std::string kEnter(1, ui::kEnter);
const std::string kEsc(1, ui::kEsc);

class StartUpTest : public testing::Test {
 protected:
  fakes::FakeMachine fm;
  fakes::FakeSerialPorts ports;
  NoShell shell;

  ConfigRecord valid_config() {
    ConfigRecord r = default_config("C:\\DL");
    r.PortBase = 0x2F8;
    r.PortIrq = 3;
    r.BaudRate = 19200;
    r.InitString = "  ATZ^MATM0  ";
    return r;
  }
  void write_config(const ConfigRecord& r) { fm.dir.write_file("KORVEX.DEF", r.serialise()); }
  void write_seeds(int16_t index) {
    ui::SeedRecord seeds;
    seeds.PoolIndex() = index;
    fm.dir.write_file("SEEDS.SEC", seeds.serialise());
  }
  bool screen_has(const std::string& text) const {
    for (int row = 1; row <= 25; ++row) {
      if (fm.row_text(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Runs the session until the script is used up and the program waits.
  void run_until_stall(Session& s) { EXPECT_THROW(s.run(), fakes::FakeStall); }
};

TEST_F(StartUpTest, AnInvalidConfigurationFileLeadsStraightIntoTheSetUp) {
  const std::string lengths[] = {"missing", "", std::string(134, 'a'), std::string(136, 'a')};
  for (const std::string& bytes : lengths) {
    SCOPED_TRACE(bytes.size());
    fakes::FakeMachine m;
    fakes::FakeSerialPorts p;
    if (bytes != "missing") m.dir.write_file("KORVEX.DEF", bytes);
    Session s(m.machine, p, shell, "");
    EXPECT_THROW(s.run(), fakes::FakeStall);
    bool menu = false;
    for (int row = 1; row <= 25; ++row) {
      menu = menu || m.row_text(row).find("SELECT COMM. PORT") != std::string::npos;
    }
    EXPECT_TRUE(menu);
    EXPECT_EQ(s.config.serialise(), default_config("C:").serialise());
    EXPECT_EQ(s.derived.PortNumber, 1);
    EXPECT_FALSE(m.dir.exists("SEEDS.SEC"));  // the seeds come after the set-up
    if (bytes == "missing")
      EXPECT_FALSE(m.dir.exists("KORVEX.DEF"));
    else
      EXPECT_EQ(m.dir.read_file("KORVEX.DEF"), bytes);
  }
}

TEST_F(StartUpTest, AValidConfigurationShowsTheStatusScreenWithTheDerivedTexts) {
  write_config(valid_config());
  write_seeds(3);
  ports.wire(0x2F8).description = "pty /dev/pts/7";
  Session s(fm.machine, ports, shell, "");
  run_until_stall(s);
  // What the configured port is wired to, before it is opened.
  EXPECT_NE(fm.row_text(23).find("pty /dev/pts/7"), std::string::npos) << fm.row_text(23);
  EXPECT_TRUE(screen_has("--- KORVEX. CURRENT SETTINGS ---"));
  EXPECT_TRUE(screen_has("PORT ADDRESS-2F8, IRQ 3, Baud = 19200"));
  EXPECT_TRUE(screen_has("Modem Init String: ATZ^MATM0"));
  EXPECT_TRUE(screen_has("ASCII Files Transfers Only. DSZ or GSZ Not Found!"));
  EXPECT_EQ(s.derived.StartDir, "C:");
  EXPECT_EQ(s.derived.DownloadPath, "C:\\DL");
  EXPECT_EQ(s.derived.DialPrefix, "ATDT");
  EXPECT_EQ(s.derived.ModemInit, "ATZ^MATM0");
  EXPECT_EQ(s.flags.ProtocolIndex, 1);
  EXPECT_EQ(s.seeds.PoolIndex(), 3);  // loaded, no typing test
  EXPECT_EQ(fm.machine.video.mode(), 3);
}

// Key files a secure call left behind (the program killed outright, the
// power lost) are wiped at the next start, in any spelling of their names,
// and the status screen says so once; a link in their place is removed and
// what it points to left alone.
TEST_F(StartUpTest, KeyFilesLeftByAnEarlierCallAreWipedWithANotice) {
  const std::string notice = "A key file left by an earlier call was wiped and removed.";
  struct Case {
    const char* what;
    std::vector<std::string> files;  // left with a key in them
    bool dangling_link;              // an S2.Key link to a file that is not there
    bool notice;
  };
  const Case cases[] = {
      {"none", {}, false, false},
      {"S.KEY", {"S.KEY"}, false, true},
      {"S2.Key", {"S2.Key"}, false, true},
      {"both, S.KEY in two spellings", {"S.KEY", "s.key", "S2.Key"}, false, true},
      {"a dangling S2.Key link", {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::FakeMachine m;
    fakes::FakeSerialPorts p;
    m.dir.write_file("KORVEX.DEF", valid_config().serialise());
    m.dir.write_file("SEEDS.SEC", ui::SeedRecord().serialise());
    for (const std::string& name : c.files) m.dir.write_file(name, std::string(104, 'k'));
    // A second name of the first one shows that it was overwritten, not only
    // deleted.
    if (!c.files.empty()) {
      ASSERT_EQ(::link((m.dir.path() + "/" + c.files[0]).c_str(), (m.dir.path() + "/PEEK").c_str()),
                0);
    }
    if (c.dangling_link) {
      ASSERT_EQ(
          ::symlink((m.dir.path() + "/ELSEWHERE").c_str(), (m.dir.path() + "/S2.Key").c_str()), 0);
    }
    Session s(m.machine, p, shell, "");
    EXPECT_THROW(s.run(), fakes::FakeStall);
    EXPECT_EQ(m.row_text(21).find(notice) != std::string::npos, c.notice) << m.row_text(21);
    for (const auto& entry : std::filesystem::directory_iterator(m.dir.path())) {
      std::string name = entry.path().filename().string();
      for (char& ch : name) ch = char(std::toupper(uint8_t(ch)));
      EXPECT_NE(name, "S.KEY");
      EXPECT_NE(name, "S2.KEY");
    }
    if (!c.files.empty()) {
      EXPECT_EQ(m.dir.read_file("PEEK"), std::string(2000, ' ') + "\r\n");
    }
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::symlink_status(m.dir.path() + "/ELSEWHERE")));
  }
}

TEST_F(StartUpTest, EnterReachesTheTerminalAndTheQuitWritesTheSeeds) {
  write_config(valid_config());
  write_seeds(10);
  fm.host.key(kEnter, 200);
  fm.host.then(2000, [&](machine::Machine&) {
    EXPECT_NE(fm.row_text(1).find("You have "), std::string::npos);
    EXPECT_NE(fm.row_text(1).find(" Bytes of DOS memory free."), std::string::npos);
    EXPECT_EQ(fm.row_text(2).substr(0, 26), "DATE: 12-23-2026 TIME: 13:");
    EXPECT_NE(fm.row_text(25).find("ZMODEM"), std::string::npos);  // the protocol label
  });
  fm.host.key(ui::extended_key(ui::kScanF10), 100);
  fm.host.key("y", 500);
  Session s(fm.machine, ports, shell, "");
  EXPECT_EQ(s.run(), SessionEnd::Exit);
  EXPECT_TRUE(fm.host.script_done());
  EXPECT_EQ(s.derived.ReceiveCommand, "C:\\port 2 speed 19200 rz -mrr");
  ui::SeedRecord saved;
  ASSERT_TRUE(load_seed_file(fm.dos, saved));
  // The deciding key is fed and one more slot skipped; the loop feeds F10.
  EXPECT_GE(saved.PoolIndex(), 12);
  EXPECT_EQ(saved.words, s.seeds.words);
  EXPECT_EQ(s.flags.PortOpen, 0);
  EXPECT_EQ(fm.dos.current_dir(), "C:\\");
}

TEST_F(StartUpTest, QuittingWritesTheSeedFileEvenWhenItWasLoadedUnchanged) {
  write_config(valid_config());
  write_seeds(7);
  fm.dir.write_file("SEEDS.SEC", std::string(3, '\x01'));  // foreign, short
  fm.host.key(ui::extended_key(ui::kScanF10), 200);        // on the start screen
  fm.host.key("y", 300);
  Session s(fm.machine, ports, shell, "");
  EXPECT_EQ(s.run(), SessionEnd::Exit);
  EXPECT_EQ(fm.dir.read_file("SEEDS.SEC").size(), 134u);
}

TEST_F(StartUpTest, EscOnTheStartScreenOpensTheSetUpWithThePortRowPreselected) {
  struct Case {
    int16_t base, irq;
    const char* selected;  // the menu item shown highlighted
  };
  const Case cases[] = {{0x3E8, 5, "G. PORT 3 Address 3E8, IRQ 5"},
                        {0x3F8, 3, "I. Other Special Address, IRQ"},
                        {0x2F8, 3, "B. PORT 2 Address 2F8, IRQ 3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    fakes::FakeMachine m;
    fakes::FakeSerialPorts p;
    ConfigRecord r = valid_config();
    r.PortBase = c.base;
    r.PortIrq = c.irq;
    m.dir.write_file("KORVEX.DEF", r.serialise());
    m.dir.write_file("SEEDS.SEC", ui::SeedRecord{}.serialise());
    m.host.key(kEsc, 200);
    Session s(m.machine, p, shell, "");
    EXPECT_THROW(s.run(), fakes::FakeStall);
    auto row_with = [&m](const std::string& text) {
      for (int i = 1; i <= 25; ++i) {
        if (m.row_text(i).find(text) != std::string::npos) return i;
      }
      return 0;
    };
    const int row = row_with(c.selected);
    const int other = row_with("H. PORT 4 Address 2E8, IRQ 5");  // never preselected here
    ASSERT_NE(row, 0);
    ASSERT_NE(other, 0);
    const int column = int(m.row_text(row).find(c.selected)) + 1;
    // The highlighted item is drawn in another attribute than the others.
    EXPECT_NE(m.attr_at(row, column), m.attr_at(other, column));
  }
}

TEST_F(StartUpTest, AMissingSeedFileRunsTheTypingTestBeforeTheStatusScreen) {
  write_config(valid_config());
  fm.host.type(std::string(44, 'k'), 30);
  fm.host.key(kEnter, 30);
  fm.host.key("x", 300);  // the pause after "Thanks!"
  Session s(fm.machine, ports, shell, "");
  run_until_stall(s);
  EXPECT_TRUE(screen_has("CURRENT SETTINGS"));
  EXPECT_EQ(s.seeds.PoolIndex(), 45);
  // Saved as soon as it was typed, not only at a proper exit.
  EXPECT_EQ(fm.dir.read_file("SEEDS.SEC"), s.seeds.serialise());
}

// A pool typed in one session is the next session's pool: a restart (F3,
// or the set-up that Esc on the start screen opens) does not ask again.
TEST_F(StartUpTest, APoolTypedBeforeARestartIsNotAskedForAgain) {
  write_config(valid_config());
  fm.host.type(std::string(44, 'k'), 30);
  fm.host.key(kEnter, 30);
  fm.host.key("x", 300);                             // the pause after "Thanks!"
  fm.host.key(kEnter, 300);                          // the start screen
  fm.host.key(ui::extended_key(ui::kScanF3), 1500);  // the restart
  std::string typed;
  {
    Session s(fm.machine, ports, shell, "");
    EXPECT_EQ(s.run(), SessionEnd::Restart);
    typed = fm.dir.read_file("SEEDS.SEC");
  }
  Session next(fm.machine, ports, shell, "");
  run_until_stall(next);
  EXPECT_TRUE(screen_has("CURRENT SETTINGS"));
  EXPECT_FALSE(screen_has("The Quick Brown Fox"));
  EXPECT_EQ(next.seeds.serialise(), typed);
  EXPECT_EQ(next.seeds.PoolIndex(), 45);
}

TEST_F(StartUpTest, TheSwitchesAreFoundAnywhereInTheTailInAnyCase) {
  struct Case {
    const char* tail;
    int16_t compatible;
    bool blink;
  };
  const Case cases[] = {{"", 0, true}, {"/v", -1, true}, {"x/bY", 0, false}, {"/b/V", -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    fakes::FakeMachine m;
    fakes::FakeSerialPorts p;
    m.dir.write_file("KORVEX.DEF", valid_config().serialise());
    m.dir.write_file("SEEDS.SEC", ui::SeedRecord{}.serialise());
    Session s(m.machine, p, shell, c.tail);
    EXPECT_THROW(s.run(), fakes::FakeStall);
    EXPECT_EQ(s.screen.CompatibleVideo, c.compatible);
    EXPECT_EQ(m.machine.video.blink(), c.blink);
  }
}

// A host with the driver installed beside the program (when `beside`) that
// lets the user's own drivers named in `may_run` run, and notes what it was
// asked.
struct DriverHost : HostServices {
  bool beside = true;
  std::vector<std::string> may_run;
  std::vector<std::pair<std::string, std::string>> asked;
  void run_shell(const std::string&) override {}
  bool driver_beside_program(const std::string& name) override { return beside && name == "DSZ"; }
  bool user_driver_may_run(const std::string& host_path, const std::string& download_dir) override {
    asked.emplace_back(host_path, download_dir);
    for (const std::string& name : may_run) {
      if (host_path.ends_with("/" + name)) return true;
    }
    return false;
  }
};

TEST_F(StartUpTest, TheDriverFoundInTheRootGivesASingleBackslash) {
  write_config(valid_config());
  write_seeds(0);
  fm.dir.write_file("DSZ.EXE", "");
  fm.dir.write_file("gsz.com", "");
  fm.host.key(kEnter, 200);
  DriverHost host;
  host.may_run = {"GSZ", "DSZ"};
  Session s(fm.machine, ports, host, "");
  run_until_stall(s);
  EXPECT_EQ(s.derived.DriverName, "GSZ ");
  EXPECT_EQ(s.derived.ReceiveCommand, "C:\\GSZ port 2 speed 19200 rz -mrr");
}

TEST_F(StartUpTest, WithoutADriverInTheStartDirectoryTheOneBesideTheProgramIsUsed) {
  write_config(valid_config());
  write_seeds(0);
  DriverHost host;
  Session s(fm.machine, ports, host, "");
  run_until_stall(s);
  EXPECT_EQ(s.derived.DriverName, "DSZ ");
  EXPECT_TRUE(screen_has("DSZ Downloads will be saved in C:\\DL"));
  EXPECT_FALSE(screen_has("Not Found"));
}

TEST_F(StartUpTest, ADriverInTheStartDirectoryComesBeforeTheOneBesideTheProgram) {
  write_config(valid_config());
  write_seeds(0);
  fm.dir.write_file("GSZ.EXE", "");
  fm.host.key(kEnter, 200);
  DriverHost host;
  host.may_run = {"GSZ"};
  Session s(fm.machine, ports, host, "");
  run_until_stall(s);
  EXPECT_EQ(s.derived.DriverName, "GSZ ");
  EXPECT_EQ(s.derived.ReceiveCommand, "C:\\GSZ port 2 speed 19200 rz -mrr");
  // Asked once the download directory was known.
  ASSERT_EQ(host.asked.size(), 1u);
  EXPECT_EQ(host.asked[0].first, fm.dos.host_path("C:\\GSZ"));
  EXPECT_EQ(host.asked[0].second, fm.dos.host_path("C:\\DL"));
}

// The user's GSZ and DSZ in the start directory, the host letting the ones
// named run: the first of them that may, else the one beside the program,
// else none. The status screen names the driver that runs.
TEST_F(StartUpTest, AUserDriverThatMayNotRunGivesWayToTheNextOne) {
  struct Case {
    std::vector<std::string> may_run;
    bool beside;
    const char* name;
    const char* status;
  };
  const Case cases[] = {
      {{"GSZ", "DSZ"}, true, "GSZ ", "GSZ Downloads will be saved in C:\\DL"},
      {{"DSZ"}, true, "DSZ ", "DSZ Downloads will be saved in C:\\DL"},
      {{}, true, "DSZ ", "DSZ Downloads will be saved in C:\\DL"},
      {{}, false, "", "ASCII Files Transfers Only. DSZ or GSZ Not Found!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeMachine m;
    fakes::FakeSerialPorts p;
    m.dir.write_file("KORVEX.DEF", valid_config().serialise());
    m.dir.write_file("SEEDS.SEC", ui::SeedRecord().serialise());
    m.dir.write_file("GSZ.EXE", "");
    m.dir.write_file("dsz", "");
    std::string status;
    m.host.then(100, [&](machine::Machine&) { status = m.row_text(13); });
    m.host.key(kEnter, 100);
    DriverHost host;
    host.may_run = c.may_run;
    host.beside = c.beside;
    Session s(m.machine, p, host, "");
    EXPECT_THROW(s.run(), fakes::FakeStall);
    EXPECT_EQ(s.derived.DriverName, c.name);
    EXPECT_EQ(s.derived.DriverRefused, c.may_run.size() < 2);
    EXPECT_NE(status.find(c.status), std::string::npos) << status;
    EXPECT_EQ(s.derived.ReceiveCommand,
              std::string("C:\\") + c.name + "port 2 speed 19200 rz -mrr");
  }
}

TEST_F(StartUpTest, F3InTheTerminalRestartsAndTheNextSessionReadsTheFilesAgain) {
  write_config(valid_config());
  write_seeds(0);
  fm.host.key(kEnter, 200);
  fm.host.key(ui::extended_key(ui::kScanF3), 1500);
  {
    Session s(fm.machine, ports, shell, "");
    EXPECT_EQ(s.run(), SessionEnd::Restart);
  }
  ConfigRecord changed = valid_config();
  changed.BaudRate = 38400;
  write_config(changed);
  Session next(fm.machine, ports, shell, "");
  run_until_stall(next);
  EXPECT_TRUE(screen_has("PORT ADDRESS-2F8, IRQ 3, Baud = 38400"));
  EXPECT_EQ(next.flags.ProtocolIndex, 1);
}

TEST_F(StartUpTest, EscOnAnErrorMessageAsksWhetherToQuit) {
  Session s(fm.machine, ports, shell, "");
  // Esc, then Esc at the quit question: back to the failing step's caller.
  fm.host.key(kEsc, 100);
  fm.host.key(kEsc, 300);
  EXPECT_FALSE(fm.dos.change_dir("C:\\NOWHERE"));
  EXPECT_TRUE(fm.host.script_done());
  // Esc, then any key: the quit is confirmed and the session leaves.
  fm.host.key(kEsc, 100);
  fm.host.key("y", 300);
  EXPECT_THROW(fm.dos.change_dir("C:\\NOWHERE"), ExitRequested);
}

TEST_F(StartUpTest, AnUnwritableSeedFileAtTheExitIsReportedAndTheExitGoesOn) {
  write_config(valid_config());
  write_seeds(0);
  fm.host.key(kEnter, 200);
  fm.host.then(1500, [&](machine::Machine&) {
    // A directory where the seed file should be: the save must fail.
    std::filesystem::remove(fm.dir.path() + "/SEEDS.SEC");
    std::filesystem::create_directory(fm.dir.path() + "/SEEDS.SEC");
  });
  fm.host.key(ui::extended_key(ui::kScanF10), 100);
  fm.host.key("y", 300);
  fm.host.key(kEsc, 500);  // on the error message: Esc resumes during the exit
  Session s(fm.machine, ports, shell, "");
  EXPECT_EQ(s.run(), SessionEnd::Exit);
  EXPECT_TRUE(fm.host.script_done());
}

TEST_F(StartUpTest, AClickOnTheStartScreenDecidesByItsRow) {
  struct Case {
    int row;
    uint16_t buttons;
    const char* shows;
  };
  const Case cases[] = {
      {15, 1, "SELECT COMM. PORT"},          // the set-up's line
      {15, 2, "SELECT COMM. PORT"},          // whichever button
      {19, 1, "<ESC> to resume program."},   // the quit line asks at once
      {17, 1, "Bytes of DOS memory free."},  // the terminal's line
      {5, 1, "Bytes of DOS memory free."},   // anywhere else too
      {25, 1, "Bytes of DOS memory free."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    fakes::FakeMachine m;
    fakes::FakeSerialPorts p;
    m.machine.mouse.set_vector(machine::MouseDriver::Vector::Driver);
    m.dir.write_file("KORVEX.DEF", valid_config().serialise());
    m.dir.write_file("SEEDS.SEC", ui::SeedRecord{}.serialise());
    m.host.click(c.row, 41, c.buttons, 50, 300);
    Session s(m.machine, p, shell, "");
    EXPECT_THROW(s.run(), fakes::FakeStall);
    bool shown = false;
    for (int row = 1; row <= 25; ++row) {
      shown = shown || m.row_text(row).find(c.shows) != std::string::npos;
    }
    EXPECT_TRUE(shown);
  }
}

// F1 and F10 work wherever the program reads a key: the first set-up's
// menus, fields and questions and the typing test. Esc at the quit question
// goes back to where it was asked; the confirmed quit ends the run without a
// seed file, as no pool was loaded or typed yet.
TEST_F(StartUpTest, F1AndF10AreServedInEveryMenuFieldAndQuestion) {
  struct Case {
    const char* name;
    bool configured;                           // KORVEX.DEF is there: the typing test comes
    std::function<void(fakes::FakeHost&)> go;  // the keys that lead there
    const char* shows;                         // what is on the screen there
  };
  auto menu_choice = [](fakes::FakeHost& h) {
    h.type("\r");
    h.then(700, [](machine::Machine&) {});
  };
  const Case cases[] = {
      {"port menu", false, [](fakes::FakeHost&) {}, "SELECT COMM. PORT"},
      {"sound card field", false, menu_choice, "ENTER SOUND CARD MEMORY HEX ADDRESS"},
      {"tone or pulse question", false,
       [&](fakes::FakeHost& h) {
         menu_choice(h);
         h.type("\b\b\b\r");
         menu_choice(h);
       },
       "IS YOUR PHONE TOUCH TONE OR PULSE (T/P)"},
      {"typing test", true, [](fakes::FakeHost&) {}, "The Quick Brown Fox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeMachine m;
    fakes::FakeSerialPorts p;
    if (c.configured) m.dir.write_file("KORVEX.DEF", valid_config().serialise());
    struct Help : FeatureHooks {
      int views = 0;
      void view_document(Session&) override { ++views; }
    } help;
    auto on_screen = [&m](const std::string& text) {
      for (int row = 1; row <= 25; ++row) {
        if (m.row_text(row).find(text) != std::string::npos) return true;
      }
      return false;
    };
    bool there = false, asked = false, back = false;
    c.go(m.host);
    m.host.then(300, [&](machine::Machine&) { there = on_screen(c.shows); });
    m.host.key(ui::extended_key(ui::kScanF1), 10);
    m.host.key(ui::extended_key(ui::kScanF10), 300);
    m.host.then(300, [&](machine::Machine&) {
      asked = m.row_text(25).find("<ESC> to resume program.") != std::string::npos;
    });
    m.host.key(kEsc, 10);
    m.host.then(300, [&](machine::Machine&) { back = on_screen(c.shows); });
    m.host.key(ui::extended_key(ui::kScanF10), 10);
    m.host.key("y", 300);
    Session s(m.machine, p, shell, "");
    s.features = &help;
    EXPECT_EQ(s.run(), SessionEnd::Exit);
    EXPECT_TRUE(m.host.script_done());
    EXPECT_TRUE(there);
    EXPECT_EQ(help.views, 1);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(back);
    EXPECT_FALSE(m.dir.exists("SEEDS.SEC"));
    EXPECT_EQ(m.dir.exists("KORVEX.DEF"), c.configured);
  }
}

// The program's own files stay in the start directory while the shell, the
// set-up or the user has made another directory current.
TEST_F(StartUpTest, AfterTheShellTheManualAndTheSeedFileAreThoseOfTheStartDirectory) {
  write_config(valid_config());  // downloads in C:\DL
  write_seeds(4);
  fm.dir.write_file("DL/x", "");
  fm.dir.write_file("VOXMURE.DOC", "the manual");
  fm.host.key(kEnter, 200);
  fm.host.key(ui::extended_key(ui::kScanF7), 1500);  // the shell leaves C:\DL current
  std::string message_row;
  fm.host.key(ui::extended_key(ui::kScanF1), 100);
  fm.host.then(50, [&](machine::Machine&) { message_row = fm.row_text(12); });
  fm.host.key(kEnter, 100);  // ends a pause, if there is one
  fm.host.key(ui::extended_key(ui::kScanF10), 3000);
  fm.host.key("y", 500);
  Session s(fm.machine, ports, shell, "");
  EXPECT_EQ(s.run(), SessionEnd::Exit);
  EXPECT_EQ(message_row.find("Not Found"), std::string::npos) << message_row;
  EXPECT_EQ(fm.dir.read_file("SEEDS.SEC"), s.seeds.serialise());
  EXPECT_FALSE(fm.dir.exists("DL/SEEDS.SEC"));
}

TEST_F(StartUpTest, AMissingManualIsLookedForAndNamedInTheStartDirectory) {
  write_config(valid_config());
  write_seeds(4);
  fm.dir.write_file("DL/VOXMURE.DOC", "a manual of the downloads");
  fm.host.key(kEnter, 200);
  fm.host.key(ui::extended_key(ui::kScanF7), 1500);
  std::string message_row;
  fm.host.key(ui::extended_key(ui::kScanF1), 100);
  fm.host.then(50, [&](machine::Machine&) { message_row = fm.row_text(12); });
  Session s(fm.machine, ports, shell, "");
  run_until_stall(s);
  EXPECT_NE(message_row.find("VOXMURE.DOC Not Found in C: !"), std::string::npos) << message_row;
}

TEST_F(StartUpTest, F3AfterTheShellRestartsInTheRootStartDirectory) {
  write_config(valid_config());
  write_seeds(4);
  fm.dir.write_file("DL/x", "");
  fm.host.key(kEnter, 200);
  fm.host.key(ui::extended_key(ui::kScanF7), 1500);
  fm.host.key(ui::extended_key(ui::kScanF3), 100);
  {
    Session s(fm.machine, ports, shell, "");
    EXPECT_EQ(s.run(), SessionEnd::Restart);
  }
  EXPECT_EQ(fm.dos.current_dir(), "C:\\");
  Session next(fm.machine, ports, shell, "");
  run_until_stall(next);
  EXPECT_EQ(next.derived.StartDir, "C:");
  EXPECT_TRUE(screen_has("CURRENT SETTINGS"));  // KORVEX.DEF found: no first-run set-up
}

TEST_F(StartUpTest, ARepeatSetUpSavesTheConfigurationInTheStartDirectory) {
  write_config(valid_config());
  write_seeds(4);
  fm.dir.write_file("DL/x", "");
  fm.dir.write_file("DSZ.EXE", "");  // a driver: the download directory is asked
  fm.host.key(kEsc, 200);
  fm.host.type("a");  // PORT 1
  fm.host.then(700, [](machine::Machine&) {});
  fm.host.type("\b\b\b\r");  // no sound card
  fm.host.type("e");         // 115200
  fm.host.then(700, [](machine::Machine&) {});
  fm.host.type("p");
  fm.host.type("\r");  // the init string as it is
  fm.host.type("\r");  // no drive: the current directory, which is C:\DL
  fm.host.type("n");   // no look at it
  Session s(fm.machine, ports, shell, "");
  EXPECT_EQ(s.run(), SessionEnd::Restart);
  EXPECT_TRUE(fm.host.script_done());
  const ConfigRecord saved = ConfigRecord::parse(fm.dir.read_file("KORVEX.DEF"));
  EXPECT_EQ(saved.BaudRate, 115200);
  EXPECT_EQ(saved.DialMode, 'P');
  EXPECT_EQ(ui::trim_spaces(saved.DownloadDir), "C:\\DL");
  EXPECT_FALSE(fm.dir.exists("DL/KORVEX.DEF"));
  EXPECT_FALSE(fm.dir.exists("DL/KORVEX.$$$"));
  EXPECT_EQ(fm.dos.current_dir(), "C:\\");
}

}  // namespace
}  // namespace korvex::app
