// The escape interpreter as a table of scripts: bytes pushed through the line
// and receive_step, then the screen, cursor, attribute, state and answers.
#include "terminal/escape_interpreter.h"

#include <gtest/gtest.h>

#include "unit/terminal/terminal_script.h"

namespace korvex::terminal {
namespace {

// In a script, plain lines set up the terminal or push bytes, and lines starting with "?" check
// the result, in the order written. The name becomes part of the test's name, so it may hold only
// letters and digits and must be unique within its table.
struct ScriptCase {
  const char* name;
  const char* script;
};

// One fixture serves all five tables; the prefix given at each instantiation keeps their test
// names apart.
class EscapeScript : public ::testing::TestWithParam<ScriptCase> {};

// Each case gets a new rig and so starts with the cursor at 1,1, attribute 0x07 and the region 1
// to 24. Cases that need something else set it themselves.
TEST_P(EscapeScript, Runs) {
  TerminalRig rig;
  run_terminal_script(rig, GetParam().script);
}

// "?blank" takes a position, a number of cells and their attribute. The working area has 24 * 80 =
// 1920 cells; from 5,10 on, 4 * 80 + 9 = 329 of them lie before the cursor, which leaves 1591.
// Erasing up to the cursor includes its own cell, so 3,5 gives 2 * 80 + 5 = 165. Some finals
// differ from the ANSI standard and must stay so: P blanks the cells before the cursor and backs
// over them, "@" runs on into the next row, and M moves up, blanking cells and not whole rows.
const ScriptCase kErase[] = {
    {"ClearRegionHomesAndDropsBlink", R"(
fill "x"
at 7,30
attr 0x9F
push "\e[2J"
?blank 1,1 1920 0x1F
?cursor 1,1
?attr 0x1F
?returned "")"},
    {"ClearAfterSettingSequenceUsesNormalAttribute", R"(
fill "x"
attr 0x1F
state 1
push "\e[2J"
?attr 0x07
?blank 1,1 1920 0x07)"},
    {"ClearOnlyTheRegion", R"(
fill "x"
region 10,20
at 15,5
push "\e[2J"
?text 9,80 "x"
?blank 10,1 880 0x07
?text 21,1 "x"
?cursor 10,1)"},
    {"EraseBelowFromTopLeftBlanksTheWorkingArea", R"(
fill "x"
push "\e[J"
?blank 1,1 1920 0x07
?cursor 1,1)"},
    {"EraseBelowFromTheCursor", R"(
fill "x"
at 5,10
push "\e[0J"
?text 5,9 "x"
?blank 5,10 1591 0x07
?cursor 5,10)"},
    {"EraseAboveUpToTheCursor", R"(
fill "x"
at 3,5
push "\e[1J"
?blank 1,1 165 0x07
?text 3,6 "x")"},
    {"EraseLineToTheEnd", R"(
fill "x"
at 4,10
push "\e[K"
?text 4,9 "x"
?blank 4,10 71 0x07
?text 5,1 "x"
?cursor 4,10)"},
    {"EraseLineToTheCursor", R"(
fill "x"
at 4,10
push "\e[1K"
?blank 4,1 10 0x07
?text 4,11 "x")"},
    {"EraseWholeLine", R"(
fill "x"
at 4,10
push "\e[2K"
?text 3,80 "x"
?blank 4,1 80 0x07
?text 5,1 "x")"},
    {"DeleteCharactersBacksOverThem", R"(
fill "x"
at 3,10
push "\e[3P"
?text 3,6 "x"
?blank 3,7 3 0x07
?text 3,10 "x"
?cursor 3,7
?state 1)"},
    {"EraseCharactersKeepsTheCursor", R"(
fill "x"
at 3,10
push "\e[4X"
?text 3,9 "x"
?blank 3,10 4 0x07
?text 3,14 "x"
?cursor 3,10)"},
    {"InsertBlanksMovesPastThem", R"(
fill "x"
at 3,78
push "\e[4@"
?blank 3,78 4 0x07
?text 4,2 "x"
?cursor 3,80)"},
    {"ReverseIndexSequenceBlanksRowsAbove", R"(
fill "x"
at 10,7
push "\e[2M"
?blank 8,1 2 0x07
?text 8,3 "x"
?cursor 8,7
?state 1)"},
};
INSTANTIATE_TEST_SUITE_P(Erase, EscapeScript, ::testing::ValuesIn(kErase),
                         [](const auto& info) { return std::string(info.param.name); });

// The attribute byte holds the foreground in its low four bits, the background in the next three
// and blink in the top one. ANSI numbers red 1 and blue 4, the screen the other way round, so
// "44;37" gives 0x17 and "31;42" gives 0x24. Parameters apply from left to right, each to the
// result of the one before. Underline replaces the colour but keeps the bright bit: 0x1F becomes
// 0x19. Twenty zeros fill the parameter list, so the 44 after them is lost.
const ScriptCase kAttributes[] = {
    {"EmptyListIsReset", "attr 0x1F\npush \"\\e[m\"\n?attr 0x07"},
    {"ZeroIsReset", "attr 0x1F\npush \"\\e[0m\"\n?attr 0x07"},
    {"ResetBrightYellow", "attr 0x70\npush \"\\e[0;1;33m\"\n?attr 0x0E"},
    {"BlueBackgroundWhiteForeground", "push \"\\e[44;37m\"\n?attr 0x17"},
    {"RedOnGreen", "push \"\\e[31;42m\"\n?attr 0x24"},
    {"UnderlineIsBlue", "attr 0x1F\npush \"\\e[4m\"\n?attr 0x19"},
    {"BlinkSetsBitSeven", "push \"\\e[5m\"\n?attr 0x87"},
    {"Reverse", "attr 0x1F\npush \"\\e[7m\"\n?attr 0x70"},
    {"ConcealedIsBlackOnBlack", "attr 0x1F\npush \"\\e[8m\"\n?attr 0x00"},
    {"DimThenConcealedKeepsItReadable", "attr 0x1F\npush \"\\e[2;8m\"\n?attr 0x77\n?state 1"},
    {"ColourAfterDimClearsTheState", "attr 0x1F\npush \"\\e[2;31m\"\n?attr 0x14\n?state 0"},
    {"NormalIntensity", "attr 0x0F\npush \"\\e[22m\"\n?attr 0x07"},
    {"UnderlineOff", "attr 0x19\npush \"\\e[24m\"\n?attr 0x18"},
    {"BlinkOff", "attr 0xF7\npush \"\\e[25m\"\n?attr 0x87"},
    {"ReverseOff", "attr 0x9F\npush \"\\e[27m\"\n?attr 0x8F"},
    {"UnknownParameterLeavesIt", "attr 0x1F\npush \"\\e[99;3;6m\"\n?attr 0x1F"},
    {"OnlyTwentyParametersAreKept",
     "push \"\\e[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;44m\"\n?attr 0x07"},
    {"TextIsWrittenInTheNewAttribute",
     "push \"\\e[1;44mA\\e[0mB\"\n?text 1,1 \"AB\"\n?attrs 1,1 1 0x1F\n?attrs 1,2 1 0x07"},
};
INSTANTIATE_TEST_SUITE_P(Attributes, EscapeScript, ::testing::ValuesIn(kAttributes),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows in a position are counted from the top of the screen and then limited to the region: with
// 10 to 20 set, row 3 becomes 10 and row 23 becomes 20. Moving up stops at the region's top, but
// moving down scrolls at its bottom: three down from row 22 reach 24 and scroll once. A count of 0
// moves by one. A region whose top lies below its bottom shrinks to the bottom row, so "40;10"
// gives 10 to 10. Back tab knows the stops 16 and 8 and stays at 8.
const ScriptCase kCursor[] = {
    {"UpStopsAtRegionTop", "region 5,20\nat 7,3\npush \"\\e[5A\"\n?cursor 5,3"},
    {"UpByOneWithoutParameter", "at 7,3\npush \"\\e[A\"\n?cursor 6,3"},
    {"DownScrollsAtRegionBottom", R"(
fill "x"
at 22,1
push "\e[3e"
?cursor 24,1
?blank 24,1 80 0x07
?text 23,1 "x")"},
    {"ForwardStopsAtColumn80", "at 2,79\npush \"\\e[3C\"\n?cursor 2,80"},
    {"ForwardWithZeroMovesOne", "at 2,10\npush \"\\e[0a\"\n?cursor 2,11"},
    {"BackStopsAtColumn1", "at 2,2\npush \"\\e[3D\"\n?cursor 2,1"},
    {"NextLine", "at 5,10\npush \"\\e[2E\"\n?cursor 7,1\n?state 1"},
    {"PreviousLine", "at 5,10\npush \"\\e[2F\"\n?cursor 3,1\n?state 1"},
    {"Position", "push \"\\e[12;40H\"\n?cursor 12,40"},
    {"PositionHome", "at 9,9\npush \"\\e[H\"\n?cursor 1,1"},
    {"PositionClampedToTheScreen", "push \"\\e[30;99f\"\n?cursor 24,80"},
    {"RowOnly", "at 3,4\npush \"\\e[7d\"\n?cursor 7,4\n?state 1"},
    {"ColumnOnly", "at 3,4\npush \"\\e[33G\"\n?cursor 3,33\n?state 1"},
    {"ColumnByGraveAccent", "at 3,4\npush \"\\e[120`\"\n?cursor 3,80"},
    {"SaveAndRestoreCursor", "at 5,6\npush \"\\e[s\"\nat 9,9\npush \"\\e[u\"\n?cursor 5,6"},
    {"SaveAndRestoreState", R"(
attr 0x1E
region 3,20
at 5,6
push "\e7"
attr 0x07
region 1,24
at 1,1
push "\e8"
?cursor 5,6
?region 3,20
?attr 0x1E)"},
    {"RestoreWithNothingSavedKeepsRowsAndAttribute",
     "attr 0x1E\nat 5,6\npush \"\\e8\"\n?cursor 1,1\n?region 1,24\n?attr 0x1E"},
    {"RegionTenToTwenty", "at 5,5\npush \"\\e[10;20r\"\n?region 10,20\n?cursor 10,1\n?state 1"},
    {"HomeInsideTheRegion", "push \"\\e[10;20r\\e[H\"\n?cursor 10,1"},
    {"PositionAboveTheRegion", "push \"\\e[10;20r\\e[3;5H\"\n?cursor 10,5"},
    {"PositionBelowTheRegion", "push \"\\e[10;20r\\e[23;5H\"\n?cursor 20,5"},
    {"RegionWithoutParametersOnlyHomes",
     "region 3,20\nat 9,9\npush \"\\e[r\"\n?region 3,20\n?cursor 3,1"},
    {"RegionBottomAtMost24", "push \"\\e[1;30r\"\n?region 1,24"},
    {"RegionTopBelowBottomStaysOnTheWorkingArea",
     "push \"\\e[40;10r\"\n?region 10,10\n?cursor 10,1"},
    {"IndexUp", "at 5,3\npush \"\\eM\"\n?cursor 4,3\n?state 1"},
    {"IndexUpStopsAtTop", "at 1,3\npush \"\\eM\"\n?cursor 1,3"},
    {"BackTab",
     "at 2,20\npush \"\\e[Z\"\n?cursor 2,16\npush \"\\e[Z\"\n?cursor 2,8\npush \"\\e[Z\"\n?cursor "
     "2,8"},
    {"NoActionFinals",
     "at 4,4\npush \"\\e[?7h\\e[?25l\\e=\\e[>\\e[<\"\n?cursor 4,4\n?returned \"\"\n?sent \"\""},
};
INSTANTIATE_TEST_SUITE_P(Cursor, EscapeScript, ::testing::ValuesIn(kCursor),
                         [](const auto& info) { return std::string(info.param.name); });

// "?sent" is what the terminal puts on the line. The report for 5,10 is seven bytes long, and at a
// tenth of a second each that makes the lower bound of 700 ms. A cursor below the region is
// reported at the region's last row. Of the status requests only number 6 gets an answer.
const ScriptCase kAnswers[] = {
    {"CursorReport",
     "at 5,10\npush \"\\e[6n\"\n?sent \"\\e[5;10R\"\n?cursor 5,10\n?elapsed 700..1500"},
    {"CursorReportLimitedToTheRegion",
     "region 1,20\nat 23,80\npush \"\\e[6n\"\n?sent \"\\e[20;80R\""},
    {"OtherStatusRequestsAreNotAnswered", "push \"\\e[5n\\e[n\"\n?sent \"\""},
    {"DeviceAttributes", "push \"\\e[c\"\n?sent \"\\e[?1;2c\"\n?state 1"},
    {"Identify", "at 3,3\npush \"\\eZ\"\n?sent \"\\e/Z\"\n?cursor 3,3"},
    {"SpaceFinal", "push \"\\e[ \"\n?sent \"85\\r\"\n?state 1\n?returned \"\""},
};
INSTANTIATE_TEST_SUITE_P(Answers, EscapeScript, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// The text after "?voice" is the request, the first two parameters with 0 for a missing one, then
// the cursor's row and column. The first parameter picks the request, and numbers above 4 pick
// none. The blank after the first case's V is no part of the sequence: it is printed and moves the
// cursor on.
const ScriptCase kVoice[] = {
    {"Request",
     "at 5,10\npush \"\\e[0V \"\n?voice \"answer 0 0 5 10\"\n?text 5,10 \" \"\n?cursor 5,11"},
    {"RateOffer", "at 2,1\npush \"\\e[1;80V\"\n?voice \"rate 1 80 2 1\""},
    {"Listen", "push \"\\e[2V\"\n?voice \"listen 2 0 1 1\""},
    {"End", "push \"\\e[3V\"\n?voice \"end 3 0 1 1\""},
    {"Secure", "push \"\\e[4V\"\n?voice \"secure 4 0 1 1\""},
    {"OtherNumbersDoNothing", "push \"\\e[5V\\e[9;1V\"\n?voice \"\"\n?returned \"\""},
};
INSTANTIATE_TEST_SUITE_P(Voice, EscapeScript, ::testing::ValuesIn(kVoice),
                         [](const auto& info) { return std::string(info.param.name); });

// "?returned" holds the bytes handed back as ordinary text when a sequence leads to nothing. They
// are shown with the escape taking one cell, so "\e[2L" fills four and leaves the cursor at 1,5.
// An unfinished sequence is given up after 2.5 seconds, a character set designation after one. The
// 7 in "\e[7m" must be gathered as a parameter, though straight after the escape it saves the
// state.
const ScriptCase kGathering[] = {
    {"CharacterSetDesignationIsSwallowed", R"(
fill "x"
push "\e(B"
?returned ""
?text 1,1 "x"
?cursor 1,1
?state 1
push "A"
?text 1,1 "A"
?state 0)"},
    {"DesignationWaitsASecondForItsCharacter",
     "push \"\\e)\"\n?state 1\n?elapsed 1000..1200\n?returned \"\""},
    {"UnknownFinalIsShownAsText", R"(
push "\e[2L"
?returned "\e[2L"
?text 1,1 "\e[2L"
?cursor 1,5
?history "\e[2L")"},
    {"DeadlineCutsTheSequence", R"(
push "\e[12"
?returned "\e[12"
?text 1,1 "\e[12"
?elapsed 2500..2700
?history "\e[12")"},
    {"SecondEscapeShowsTheFirstAndStartsAgain", R"(
push "\e[3\e[1m"
?text 1,1 "\e[3"
?cursor 1,4
?attr 0x0F
?returned "")"},
    {"SevenAfterBracketKeepsGathering", "push \"\\e[7mX\"\n?attr 0x70\n?text 1,1 \"X\""},
    {"NulInsideASequenceAbandonsIt", "push \"\\e[\\x00\"\n?text 1,1 \"\\e[\\x00\"\n?cursor 1,4"},
};
INSTANTIATE_TEST_SUITE_P(Gathering, EscapeScript, ::testing::ValuesIn(kGathering),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex::terminal
