/*
 * Checks the question asked before the program ends: Esc goes back to the session, while another
 * key or a mouse click throws ExitRequested. The parameterised test reaches it through the key
 * handling of an offline pass, and the last two tests call it directly. Answers are queued on the
 * host before the call, because the question waits for input.
 */
#include "app/quit_question.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/main_loop.h"
#include "app/session_control.h"
#include "ui/mouse_input.h"
#include "unit/app/loop_rig.h"

namespace korvex::app {
namespace {

// F10 and Alt-X ask the same question; the F10 event asks it whether the
// event is on or off (then the table does).
struct QuitCase {
  const char* name;
  uint8_t scan;
  // When false, the key event is off and F10 has to be found by the key table instead.
  bool events_on;
};

// Lets GoogleTest name the case in a failure message instead of dumping its bytes.
void PrintTo(const QuitCase& c, std::ostream* os) {
  *os << c.name;
}

class QuitQuestion : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitQuestion, EscReturnsToTheExactCursorAndAnotherKeyExits) {
  LoopRig rig;
  rig.s.key_events.enable_help_and_quit(GetParam().events_on);
  rig.at_cursor(9, 33);
  rig.s.tb.cursor_set(drivers::make_cursor(8, 32));
  std::string asked;
  rig.fm.host.then(100, [&](machine::Machine&) { asked = rig.row(25); });
  rig.fm.host.key(std::string(1, '\x1b'));
  rig.press(ext(GetParam().scan));
  offline_pass(rig.s);
  EXPECT_EQ(asked, "<ESC> to resume program.  Touch a key to confirm.");
  EXPECT_EQ(rig.s.screen.CursorPos, drivers::make_cursor(8, 32));
  // The position is kept in the session and in the screen driver, and both must return to row 9,
  // column 33, which is 8 and 32 counted from 0.
  EXPECT_EQ(rig.s.tb.cursor_get(), drivers::make_cursor(8, 32));
  EXPECT_EQ(rig.row(25).find("<ESC>"), std::string::npos) << "key bar back";
  // This holds for the F10Table case too, which began with the event off: the question leaves it
  // on.
  EXPECT_TRUE(rig.s.key_events.quit_on);

  // Even n confirms, since Esc alone means no.
  rig.fm.host.key("n", 500);
  rig.press(ext(GetParam().scan));
  EXPECT_THROW(offline_pass(rig.s), ExitRequested);
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitQuestion,
                         ::testing::Values(QuitCase{"F10Event", 0x44, true},
                                           QuitCase{"F10Table", 0x44, false},
                                           QuitCase{"AltX", 0x2D, true}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) {
                           // Test names may hold just letters, digits and underscores, so the case
                           // names have no blanks or hyphens.
                           return std::string(info.param.name);
                         });

TEST(QuitQuestionAlone, KeysTypedBeforeTheQuestionDoNotAnswerIt) {
  LoopRig rig;
  // If the x were kept, it would count as a confirmation and the call would throw before Esc
  // arrives.
  rig.press("x");  // type-ahead: flushed before the question is shown
  rig.fm.host.key(std::string(1, '\x1b'), 200);
  EXPECT_NO_THROW(quit_question(rig.s));
}

TEST(QuitQuestionAlone, AClickConfirms) {
  LoopRig rig;
  // The driver must be in place before init_mouse looks for it, or the click would not be noticed.
  rig.fm.machine.mouse.set_vector(machine::MouseDriver::Vector::Driver);
  ui::init_mouse(rig.s.ui);
  rig.fm.host.click(12, 40, 1, 50, 200);
  EXPECT_THROW(quit_question(rig.s), ExitRequested);
}

}  // namespace
}  // namespace korvex::app
