/*
 * Feeds raw terminal bytes to an InputDecoder and checks the PC key words and mouse events that
 * come out. The clock is a plain millisecond argument to feed and tick, so time-outs are tested
 * without waiting. Table tests use a new decoder for each case and let held sequences time out
 * before they read the events. Tests of delays, split pastes and garbage drive one decoder step by
 * step, because there the state kept between calls is what matters. A key word carries the scan
 * code in its high byte and the character in its low byte, with 0 for a missing part.
 */
#include "host/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include "host/terminal/pc_keys.h"

#include <random>
#include <string>
#include <vector>

namespace korvex::host {
namespace {

constexpr int64_t kLater = 1000;  // well past any escape delay

// Feeds the bytes at time 0, lets every held sequence time out and returns
// what came out.
std::vector<InputEvent> decode(const std::string& bytes) {
  InputDecoder decoder;
  decoder.feed(bytes, 0);
  decoder.tick(kLater);
  return decoder.take_events();
}

// Returns only the key words of the decoded events, and fails the running test if a mouse event is
// among them.
std::vector<uint16_t> keys(const std::string& bytes) {
  std::vector<uint16_t> out;
  for (const InputEvent& e : decode(bytes)) {
    EXPECT_EQ(e.kind, InputEvent::Kind::Key) << "mouse event from " << bytes;
    out.push_back(e.key);
  }
  return out;
}

// The bytes are a C string, so a case cannot contain a NUL byte.
struct KeyCase {
  const char* bytes;
  std::vector<uint16_t> words;
};

void expect_keys(const std::vector<KeyCase>& cases) {
  for (const auto& c : cases) {
    std::string shown;
    // The bytes are read as unsigned, since a signed char would make those from 0x80 up negative.
    for (unsigned char b : std::string(c.bytes)) {
      shown += b >= 0x20 && b < 0x7F ? std::string(1, char(b)) : "\\x" + std::to_string(b);
    }
    EXPECT_EQ(keys(c.bytes), c.words) << shown;
  }
}

// Enter and line feed share scan code 0x1C but differ in the character, 0x0D against 0x0A. Both
// 0x7F and 0x08 count as Backspace, because terminals differ in which one they send.
TEST(InputDecoder, TypedBytes) {
  expect_keys({
      {"a", {0x1E61}},
      {"A", {0x1E41}},
      {"1", {0x0231}},
      {"!", {0x0221}},
      {" ", {0x3920}},
      {"~", {0x297E}},
      {"\r", {0x1C0D}},
      {"\n", {0x1C0A}},
      {"\t", {0x0F09}},
      {"\x7f", {0x0E08}},
      {"\b", {0x0E08}},
      {"\x01", {0x1E01}},
      {"\x1a", {0x2C1A}},
      {"abc", {0x1E61, 0x3062, 0x2E63}},
  });
}

// The modifier parameter is 1 plus a bit set of Shift 1, Alt 2, Ctrl 4 and Meta 8. "1;5S" gives 5
// - 1 = 4, which is Ctrl-F4 or 0x6100, and "1;9P" gives Meta, which is treated like Alt and yields
// 0x6800. Other terminals number the shifted keys on, as in "25~", or change the final character
// to "$" or "^".
TEST(InputDecoder, FunctionKeysOfEveryTerminal) {
  expect_keys({
      {"\x1bOP", {0x3B00}},     {"\x1bOS", {0x3E00}},     {"\x1b[11~", {0x3B00}},
      {"\x1b[15~", {0x3F00}},   {"\x1b[17~", {0x4000}},   {"\x1b[21~", {0x4400}},
      {"\x1b[23~", {0x8500}},   {"\x1b[24~", {0x8600}},   {"\x1b[[A", {0x3B00}},
      {"\x1b[[E", {0x3F00}},    {"\x1b[1;2P", {0x5400}},  {"\x1b[1;2Q", {0x5500}},
      {"\x1b[15;5~", {0x6200}}, {"\x1b[21;3~", {0x7100}}, {"\x1b[21;2~", {0x5D00}},
      {"\x1b[1;5S", {0x6100}},  {"\x1b[24;2~", {0x8800}}, {"\x1b[23;5~", {0x8900}},
      {"\x1b[24;3~", {0x8C00}}, {"\x1bO2P", {0x5400}},    {"\x1bO5R", {0x6000}},
      {"\x1b[25~", {0x5600}},   {"\x1b[34~", {0x5D00}},   {"\x1b[21$", {0x5D00}},
      {"\x1b[11^", {0x5E00}},   {"\x1b[1;9P", {0x6800}},
  });
}

// Shift leaves the cursor and edit keys as they are, so "1;2A" is still 0x4800. When Ctrl and Alt
// are both held, Alt wins: "1;7C" gives 0x9D00 and not the 0x7400 of Ctrl-Right.
TEST(InputDecoder, CursorAndEditKeys) {
  expect_keys({
      {"\x1b[A", {0x4800}},    {"\x1b[B", {0x5000}},    {"\x1b[C", {0x4D00}},
      {"\x1b[D", {0x4B00}},    {"\x1bOA", {0x4800}},    {"\x1bOD", {0x4B00}},
      {"\x1b[H", {0x4700}},    {"\x1b[F", {0x4F00}},    {"\x1bOH", {0x4700}},
      {"\x1b[1~", {0x4700}},   {"\x1b[4~", {0x4F00}},   {"\x1b[7~", {0x4700}},
      {"\x1b[8~", {0x4F00}},   {"\x1b[2~", {0x5200}},   {"\x1b[3~", {0x5300}},
      {"\x1b[5~", {0x4900}},   {"\x1b[6~", {0x5100}},   {"\x1b[E", {0x4C00}},
      {"\x1b[1;5A", {0x8D00}}, {"\x1b[1;5B", {0x9100}}, {"\x1b[1;5C", {0x7400}},
      {"\x1b[1;5D", {0x7300}}, {"\x1b[1;5H", {0x7700}}, {"\x1b[1;5F", {0x7500}},
      {"\x1b[5;5~", {0x8400}}, {"\x1b[6;5~", {0x7600}}, {"\x1b[2;5~", {0x9200}},
      {"\x1b[3;5~", {0x9300}}, {"\x1b[1;3A", {0x9800}}, {"\x1b[6;3~", {0xA100}},
      {"\x1b[1;2A", {0x4800}}, {"\x1b[3;2~", {0x5300}}, {"\x1b[1;7C", {0x9D00}},
      {"\x1bOa", {0x8D00}},    {"\x1bOd", {0x7300}},    {"\x1b[a", {0x4800}},
      {"\x1b[Z", {0x0F00}},    {"\x1b[5^", {0x8400}},
  });
}

// Some literals are split after "\x1b" because a hex escape takes in every hex digit that follows,
// so an "a", "f" or "1" would become part of the number. The character byte is 0 throughout, and
// Shift makes no difference: "x" and "X" give the same word, as do "1" and "!".
TEST(InputDecoder, AltCombinations) {
  expect_keys({
      {"\x1bq", {0x1000}},
      {"\x1bp", {0x1900}},
      {"\x1b"
       "a",
       {0x1E00}},
      {"\x1bl", {0x2600}},
      {"\x1bz", {0x2C00}},
      {"\x1bm", {0x3200}},
      {"\x1bx", {0x2D00}},
      {"\x1bX", {0x2D00}},
      {"\x1bh", {0x2300}},
      {"\x1b"
       "f",
       {0x2100}},
      {"\x1b"
       "1",
       {0x7800}},
      {"\x1b"
       "9",
       {0x8000}},
      {"\x1b"
       "0",
       {0x8100}},
      {"\x1b!", {0x7800}},
      {"\x1b-", {0x8200}},
      {"\x1b=", {0x8300}},
      {"\x1b+", {0x8300}},
      {"\x1b\r", {0x1C00}},
      {"\x1b\x7f", {0x0E00}},
      {"\x1b\t", {0xA500}},
      {"\x1b,", {0x3300}},
  });
}

// The same key can arrive as "27;modifier;code~" or as "code;modifier u". Without a modifier it is
// the plain key, so "27u" is Esc.
TEST(InputDecoder, KeysWithModifierParameters) {
  expect_keys({
      {"\x1b[27;5;13~", {0x1C0A}},
      {"\x1b[27;3;13~", {0x1C00}},
      {"\x1b[27;3;120~", {0x2D00}},
      {"\x1b[27;5;97~", {0x1E01}},
      {"\x1b[13;3u", {0x1C00}},
      {"\x1b[9;2u", {0x0F00}},
      {"\x1b[97;5u", {0x1E01}},
      {"\x1b[27u", {0x011B}},
  });
}

// Keypad digits keep the keypad's scan codes: "p" stands for 0 and gives 0x5230, not the word of
// the 0 in the top row.
TEST(InputDecoder, KeypadInApplicationMode) {
  expect_keys({{"\x1bOM", {0x1C0D}},
               {"\x1bOp", {0x5230}},
               {"\x1bOy", {0x4939}},
               {"\x1bOk", {0x4E2B}},
               {"\x1bOm", {0x4A2D}}});
}

// A character without a key of its own gets scan code 0. One that the code page lacks gives no
// event at all, rather than a substitute.
TEST(InputDecoder, TypedTextBecomesCodePage437) {
  expect_keys({
      {"\xc3\xa9", {0x0082}},      // é
      {"\xc3\xbc", {0x0081}},      // ü
      {"\xc3\x9f", {0x00E1}},      // ß
      {"\xe2\x95\x94", {0x00C9}},  // ╔
      {"\xe2\x82\xac", {}},        // € is not in the code page
      {"\xf0\x9f\x98\x80", {}},    // nor is an emoji
      {"x\xc3\xa9y", {0x2D78, 0x0082, 0x1579}},
  });
}

TEST(InputDecoder, SeveralSequencesInOneRead) {
  expect_keys({
      {"\x1b[A\x1b[B", {0x4800, 0x5000}},
      {"a\x1b[21~b", {0x1E61, 0x4400, 0x3062}},
      {"\x1bOP\x1bx\x1b[6~", {0x3B00, 0x2D00, 0x5100}},
  });
}

// An unknown sequence must vanish as a whole. If the decoder gave up early, the "c" of the device
// answer would appear as a typed letter.
TEST(InputDecoder, BrokenAndUnknownInputGivesNoKey) {
  expect_keys({
      {"\x1b[?1;2c", {}},  // a device-attribute answer
      {"\x1b[200~", {}},   // paste markers
      {"\x1b[99~", {}},
      {"\x1b[I", {}},
      {"\x1b[O", {}},
      {"\x1b[1;5X", {}},
      {"\x1bO~", {}},
      {"\x80", {}},
      {"\xff", {}},
      {"\xc0\xaf", {}},
      {"\xe0\x80\x80", {}},        // overlong
      {"\xed\xa0\x80", {}},        // a surrogate
      {"\xc3(", {0x0A28}},         // the byte that broke the sequence still counts
      {"\x1b[1;5\x01", {0x1E01}},  // so does a control byte inside a sequence
      {"\x1b[1;\x1b[A", {0x4800}},
      {"\x1b[[Z", {}},
  });
}

// The decoder must go on discarding until the sequence ends, however long it is. Neither the
// digits nor the closing "~" may show up as keys, while a control byte such as CR ends the
// sequence and still counts.
TEST(InputDecoder, OverlongSequenceIsSwallowedWhole) {
  std::string digits(500, '1');
  EXPECT_EQ(keys("\x1b[" + digits + "~a"), (std::vector<uint16_t>{0x1E61}));
  EXPECT_EQ(keys("\x1b[" + digits + "\r"), (std::vector<uint16_t>{0x1C0D}));
}

TEST(InputDecoder, LoneEscapeWaitsForTheDelay) {
  InputDecoder d;
  d.feed("\x1b", 100);
  EXPECT_EQ(d.deadline_ms(), 100 + InputDecoder::kEscapeDelayMs);
  // One millisecond before the deadline nothing may come out, and at the deadline itself the Esc
  // is released and the deadline cleared.
  d.tick(100 + InputDecoder::kEscapeDelayMs - 1);
  EXPECT_TRUE(d.take_events().empty());
  d.tick(100 + InputDecoder::kEscapeDelayMs);
  EXPECT_EQ(d.take_events(), std::vector<InputEvent>{InputEvent::key_word(0x011B)});
  EXPECT_EQ(d.deadline_ms(), std::nullopt);
}

TEST(InputDecoder, EscapeThenKeyTellsAltFromEsc) {
  InputDecoder quick;
  // The second byte arrives just inside the delay, so the two together are Alt-X with character
  // byte 0.
  quick.feed("\x1b", 0);
  quick.feed("x", InputDecoder::kEscapeDelayMs - 1);
  EXPECT_EQ(quick.take_events(), std::vector<InputEvent>{InputEvent::key_word(0x2D00)});

  // A byte arriving after the delay first ends the held Esc, even with no
  // tick() in between.
  InputDecoder slow;
  slow.feed("\x1b", 0);
  slow.feed("x", InputDecoder::kEscapeDelayMs + 60);
  EXPECT_EQ(slow.take_events(),
            (std::vector<InputEvent>{InputEvent::key_word(0x011B), InputEvent::key_word(0x2D78)}));
}

TEST(InputDecoder, TimedOutPrefixes) {
  expect_keys({
      {"\x1b", {0x011B}},
      {"\x1b\x1b", {0x011B, 0x011B}},
      {"\x1b[", {0x1A00}},  // Esc typed before [ reads as Alt-[
      {"\x1bO", {0x1800}},
      {"\x1b[1;", {}},
      {"\xc3", {}},
      {"\x1b\xc3\xa9", {0x011B, 0x0082}},
  });
  // A prefix that timed out must leave nothing behind. Otherwise the "A" would complete it as a
  // cursor key instead of typing a capital letter.
  InputDecoder d;
  d.feed("\x1b[1;", 0);
  d.tick(kLater);
  d.feed("A", kLater);
  EXPECT_EQ(d.take_events(), std::vector<InputEvent>{InputEvent::key_word(0x1E41)});
}

// Reported positions start at 1 and event positions at 0, so "11;6" becomes column 10, row 5.
// Button codes 0, 1 and 2 become mask bits 1, 4 and 2, and 32 is added for motion. The mask
// accumulates: left then right gives 1 and 3, and releasing left leaves 2.
TEST(InputDecoder, SgrMouseReports) {
  struct Case {
    const char* bytes;
    std::vector<InputEvent> events;
  } cases[] = {
      {"\x1b[<0;11;6M", {InputEvent::mouse(10, 5, 1)}},
      {"\x1b[<0;11;6M\x1b[<0;11;6m", {InputEvent::mouse(10, 5, 1), InputEvent::mouse(10, 5, 0)}},
      {"\x1b[<2;1;1M", {InputEvent::mouse(0, 0, 2)}},
      {"\x1b[<1;80;25M", {InputEvent::mouse(79, 24, 4)}},
      {"\x1b[<35;20;10M", {InputEvent::mouse(19, 9, 0)}},  // motion, no button
      {"\x1b[<0;5;5M\x1b[<32;6;5M", {InputEvent::mouse(4, 4, 1), InputEvent::mouse(5, 4, 1)}},
      {"\x1b[<0;1;1M\x1b[<2;1;1M\x1b[<0;1;1m",
       {InputEvent::mouse(0, 0, 1), InputEvent::mouse(0, 0, 3), InputEvent::mouse(0, 0, 2)}},
      {"\x1b[<16;3;4M", {InputEvent::mouse(2, 3, 1)}},  // Ctrl held
      {"\x1b[<64;5;5M\x1b[<65;5;5M", {}},               // the wheel
      {"\x1b[<0;0;0M", {InputEvent::mouse(0, 0, 1)}},
      {"\x1b[<0;11M", {}},
      {"\x1b[<0;11;6X", {}},
  };
  // The label starts after the Esc, so that a failure does not send a live sequence to the
  // terminal showing it.
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.events) << c.bytes + 1;
}

TEST(InputDecoder, OlderMouseReports) {
  // This form sends button, column and row as single bytes, each raised by 32. Its release code 3
  // does not say which button went up.
  std::string press = "\x1b[M";
  press += char(32 + 0);
  press += char(32 + 11);
  press += char(32 + 6);
  std::string release = "\x1b[M";
  release += char(32 + 3);
  release += char(32 + 11);
  release += char(32 + 6);
  EXPECT_EQ(decode(press + release),
            (std::vector<InputEvent>{InputEvent::mouse(10, 5, 1), InputEvent::mouse(10, 5, 0)}));
  // The decimal form without "<" still carries the 32 on the button: 34 - 32 = 2, the right
  // button.
  EXPECT_EQ(decode("\x1b[34;3;4M"), std::vector<InputEvent>{InputEvent::mouse(2, 3, 2)});
}

TEST(InputDecoder, HugeCoordinatesStayNonNegative) {
  // The column exceeds a 32-bit integer, so it must be limited rather than wrap to a negative
  // value, and the row after it must still be read correctly.
  auto events = decode("\x1b[<0;99999999999;3M");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_GT(events[0].column, 0);
  EXPECT_EQ(events[0].row, 2);
}

// The key words that type the text, a CR as Enter.
std::vector<uint16_t> typed(const std::string& text) {
  std::vector<uint16_t> out;
  for (char c : text) out.push_back(pc_keys::typed(uint8_t(c)));
  return out;
}
std::vector<uint16_t> then(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(InputDecoder, ABracketedPasteIsTextWhateverItHolds) {
  const std::string start = "\x1b[200~", end = "\x1b[201~";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<uint16_t> words;
  };
  // Within a paste, Esc and the other controls are dropped, except for tabs and line ends, but the
  // printable rest of a sequence stays as text. That keeps pasted bytes from acting as Alt or
  // function keys.
  const Case cases[] = {
      {"words", start + "hello there" + end, typed("hello there")},
      {"an Esc is dropped, Alt-X is no key", start + "a\x1bxb" + end, typed("axb")},
      {"keys' sequences are their characters", start + "\x1b[A\x1b[21~" + end, typed("[A[21~")},
      {"line ends are one Enter each", start + "one\r\ntwo\nthree\r" + end,
       typed("one\rtwo\rthree\r")},
      {"a tab stays, other controls go", start + "\t\x01\x7f\b." + end, typed("\t.")},
      {"UTF-8 text", start + "\xc3\xa9t\xc3\xa9" + end, {0x0082, pc_keys::typed('t'), 0x0082}},
      {"a broken end marker is text", start + "\x1b[20x" + end, typed("[20x")},
      {"keys again after the paste", start + "x" + end + "x\x1bx\x1b[21~",
       then(typed("xx"), {0x2D00, 0x4400})},
      {"an end marker without a start is no key", end + "a", typed("a")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keys(c.bytes), c.words);
  }
}

TEST(InputDecoder, APasteWaitsForTheRestOfItsEndMarker) {
  InputDecoder d;
  d.feed("\x1b[200~ab\x1b[20", 0);
  EXPECT_EQ(d.deadline_ms(), std::nullopt);  // nothing to time out
  d.tick(kLater);
  // The rest of the marker arrives 2000 ms after its start, so this works only while kPasteQuietMs
  // is longer than that.
  d.feed("1~c\x1b", 2 * kLater);
  d.tick(3 * kLater);
  std::vector<uint16_t> words;
  for (const InputEvent& e : d.take_events()) words.push_back(e.key);
  EXPECT_EQ(words, then(typed("abc"), {0x011B}));  // after the paste, Esc is a key again
}

TEST(InputDecoder, APasteThatNeverEndsEndsAfterItsQuietTime) {
  const uint16_t up = pc_keys::edit(pc_keys::Edit::Up, {});
  const int64_t quiet = InputDecoder::kPasteQuietMs;
  // Without and with a held start of the end marker, before or at the end
  // of the quiet time.
  struct Case {
    const char* held;
    int64_t late;
    std::vector<uint16_t> words;
  };
  // In the second case "c" comes in time and shows that the held bytes were no end marker, so
  // "[20" is released as text. In the third the paste is already over, and the held bytes are
  // dropped.
  const Case cases[] = {
      {"", quiet - 1, then(typed("abc"), {up, pc_keys::typed('x')})},
      {"\x1b[20", quiet - 1, then(typed("ab[20c"), {up, pc_keys::typed('x')})},
      {"\x1b[20", quiet, then(typed("abc"), {up, pc_keys::typed('x')})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + " " + std::to_string(c.late));
    InputDecoder d;
    d.feed(std::string("\x1b[200~ab") + c.held, 0);
    d.feed("c", c.late);
    // The quiet time runs from the latest feed, not from the start of the paste. No tick is
    // called, so feed itself has to notice that the paste has ended.
    d.feed("\x1b[Ax", c.late + quiet);
    std::vector<uint16_t> words;
    for (const InputEvent& e : d.take_events()) words.push_back(e.key);
    EXPECT_EQ(words, c.words);
  }
}

TEST(InputDecoder, NeverStuckAfterGarbage) {
  // The fixed seed gives the same bytes in every run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    InputDecoder d;
    std::string garbage;
    int length = int(random() % 200);
    for (int i = 0; i < length; ++i) {
      // Mostly the bytes that make sequences, to reach deep states.
      static const char kAlphabet[] = "\x1b[O<;0123456789~M$^\xc3\xe2\x9f\x80";
      // The size is reduced by one to leave out the literal's closing NUL. About one byte in four
      // is fully random.
      garbage += random() % 4 == 0 ? char(random()) : kAlphabet[random() % (sizeof kAlphabet - 1)];
    }
    d.feed(garbage, 0);
    d.tick(kLater);
    // Whatever the garbage produced is thrown away here, so the last check sees only the event for
    // "a".
    d.take_events();
    EXPECT_EQ(d.deadline_ms(), std::nullopt);
    d.feed("a", kLater);
    EXPECT_EQ(d.take_events(), std::vector<InputEvent>{InputEvent::key_word(0x1E61)}) << round;
  }
}

}  // namespace
}  // namespace korvex::host
