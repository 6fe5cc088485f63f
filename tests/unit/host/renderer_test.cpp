/*
 * Drives the renderer against a live curses screen and checks both the cells curses then holds and
 * the bytes it wrote. A test fills the video page with character and attribute pairs, changes the
 * mouse or cursor state if it needs to, calls present or draw, and reads the result back. Times
 * are plain numbers handed in by the test, so frame timing is exact and nothing sleeps. Curses
 * keeps its state in globals such as stdscr and COLS, so the screen has to exist before the
 * renderer and go after it.
 */
#include "host/terminal/renderer.h"

#include <gtest/gtest.h>
#include <ncursesw/curses.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include "host/terminal/utf8_locale.h"

namespace korvex::host {
namespace {

// A curses screen of the given terminal type whose output goes to a
// temporary file, read back through the curses window and the file size.
class CursesScreen {
 public:
  // The null argument makes setlocale a query, and the answer is copied into a string because a
  // later setlocale call may overwrite its storage. This has to happen in the initializer, before
  // the body switches the locale.
  explicit CursesScreen(const char* type, int rows = 25, int columns = 80)
      : locale_(std::setlocale(LC_CTYPE, nullptr)) {
    use_utf8_locale();
    out_ = std::tmpfile();
    in_ = std::fopen("/dev/null", "r");
    screen_ = newterm(type, out_, in_);
    if (screen_ == nullptr) throw std::runtime_error(std::string("no terminal type ") + type);
    set_term(screen_);
    // newterm takes its size from the environment or the terminal description; setting it here
    // makes the tests independent of where they run.
    resize_term(rows, columns);
  }
  // The order matters: endwin still writes to the output file, so both streams are closed after
  // curses has finished with them.
  ~CursesScreen() {
    endwin();
    delscreen(screen_);
    std::fclose(out_);
    std::fclose(in_);
    std::setlocale(LC_CTYPE, locale_.c_str());
  }

  // The size is asked of the descriptor, so it counts bytes that have reached the file and not any
  // still in a buffer.
  long output_size() const {
    struct stat s {};
    fstat(fileno(out_), &s);
    return long(s.st_size);
  }
  // pread leaves the file offset alone, so curses goes on writing at the end after a test has
  // looked. A failed read gives an empty string.
  std::string output() const {
    std::string bytes(size_t(output_size()), '\0');
    ssize_t n = pread(fileno(out_), bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
  }

  struct Cell {
    wchar_t glyph;
    short fg, bg;
    bool bold, blink;
  };
  // Reads the curses window, not the output file. mvwin_wch also moves the window's cursor, so a
  // test of the cursor position must not call this first. The colours start at -2, which is no
  // curses colour (-1 is the default one), so a failed pair lookup cannot match an expected value.
  Cell at(int row, int column) const {
    cchar_t c;
    mvwin_wch(stdscr, row, column, &c);
    wchar_t text[CCHARW_MAX + 1] = {};
    attr_t attrs = 0;
    short pair = 0;
    getcchar(&c, text, &attrs, &pair, nullptr);
    short fg = -2, bg = -2;
    pair_content(pair, &fg, &bg);
    return {text[0], fg, bg, (attrs & A_BOLD) != 0, (attrs & A_BLINK) != 0};
  }
  bool reversed(int row, int column) const {
    cchar_t c;
    mvwin_wch(stdscr, row, column, &c);
    wchar_t text[CCHARW_MAX + 1] = {};
    attr_t attrs = 0;
    short pair = 0;
    getcchar(&c, text, &attrs, &pair, nullptr);
    return (attrs & A_REVERSE) != 0;
  }
  // Each cell gives exactly one char, with '?' for anything outside ASCII, so an offset found in
  // the string is also the screen column.
  std::string row_text(int row) const {
    std::string s;
    for (int c = 0; c < COLS; ++c) {
      wchar_t g = at(row, c).glyph;
      s += g < 0x80 ? char(g) : '?';
    }
    return s;
  }

 private:
  std::string locale_;  // the test program's, put back at the end
  std::FILE* out_;
  std::FILE* in_;
  SCREEN* screen_;
};

// A cell is two bytes, the character and then its attribute: row 3, column 7 starts at 3 *
// kRowBytes + 14.
void put(machine::Video& video, int row, int column, uint8_t ch, uint8_t attr) {
  video.page()[row * machine::kRowBytes + column * 2] = ch;
  video.page()[row * machine::kRowBytes + column * 2 + 1] = attr;
}

// Added to a basic curses colour, this gives its bright twin in a palette of sixteen: white 7
// becomes 15.
constexpr short kBright = 8;

// Members are built in the order declared, so curses is already running with the chosen terminal
// type when the renderer is constructed, and it is torn down last.
struct Rendered {
  CursesScreen screen;
  Renderer renderer{true};
  machine::Video video;
  machine::MouseDriver mouse;
  explicit Rendered(const char* type) : screen(type) {}
};

// The low four bits of an attribute are the foreground and the high four the background, in PC
// order, where blue is 1 and red is 4; curses has them the other way round. So 0x1F is bright
// white on COLOR_BLUE. The top bit means blink or a bright background depending on the mode: 0xC1
// is blinking on red, or steady on red + 8.
TEST(Renderer, GlyphsAndSixteenColours) {
  Rendered r("xterm-256color");
  ASSERT_EQ(r.renderer.depth(), ColourDepth::Sixteen);
  struct Case {
    uint8_t ch, attr;
    bool blink;
    CursesScreen::Cell want;
  } cases[] = {
      {201, 0x1F, true, {L'╔', COLOR_WHITE + kBright, COLOR_BLUE, false, false}},
      {0, 0x07, true, {L' ', COLOR_WHITE, COLOR_BLACK, false, false}},
      {1, 0x46, true, {L'☺', COLOR_YELLOW, COLOR_RED, false, false}},  // brown on red
      {'x', 0x3A, true, {L'x', COLOR_GREEN + kBright, COLOR_CYAN, false, false}},
      {250, 0x5D, true, {L'·', COLOR_MAGENTA + kBright, COLOR_MAGENTA, false, false}},
      {'b', 0xC1, true, {L'b', COLOR_BLUE, COLOR_RED, false, true}},
      {'b', 0xC1, false, {L'b', COLOR_BLUE, COLOR_RED + kBright, false, false}},
      {176, 0xF0, false, {L'░', COLOR_BLACK, COLOR_WHITE + kBright, false, false}},
  };
  // The two 0xC1 cases follow each other with identical page bytes, so the second passes only if a
  // change of blink mode alone repaints the cell.
  for (const auto& c : cases) {
    r.video.set_blink(c.blink);
    put(r.video, 0, 0, c.ch, c.attr);
    r.renderer.present(r.video, r.mouse, 0);
    CursesScreen::Cell got = r.screen.at(0, 0);
    SCOPED_TRACE(testing::Message() << int(c.ch) << " attr " << std::hex << int(c.attr));
    EXPECT_EQ(got.glyph, c.want.glyph);
    EXPECT_EQ(got.fg, c.want.fg);
    EXPECT_EQ(got.bg, c.want.bg);
    EXPECT_EQ(got.bold, c.want.bold);
    EXPECT_EQ(got.blink, c.want.blink);
  }
}

// With eight colours a bright foreground becomes the basic colour plus bold: the 14 in 0x4E turns
// into bold yellow. A bright background has no counterpart, so 0x9F with blink off shows the same
// plain blue as with blink on, just without blinking.
TEST(Renderer, EightColoursMakeBrightForegroundsBold) {
  Rendered r("screen");
  ASSERT_EQ(r.renderer.depth(), ColourDepth::Eight);
  struct Case {
    uint8_t attr;
    bool blink;
    CursesScreen::Cell want;
  } cases[] = {
      {0x1F, true, {L'A', COLOR_WHITE, COLOR_BLUE, true, false}},
      {0x07, true, {L'A', COLOR_WHITE, COLOR_BLACK, false, false}},
      {0x4E, true, {L'A', COLOR_YELLOW, COLOR_RED, true, false}},
      {0x9F, true, {L'A', COLOR_WHITE, COLOR_BLUE, true, true}},
      {0x9F, false, {L'A', COLOR_WHITE, COLOR_BLUE, true, false}},
  };
  for (const auto& c : cases) {
    r.video.set_blink(c.blink);
    put(r.video, 3, 7, 'A', c.attr);
    r.renderer.present(r.video, r.mouse, 0);
    CursesScreen::Cell got = r.screen.at(3, 7);
    SCOPED_TRACE(testing::Message() << "attr " << std::hex << int(c.attr));
    EXPECT_EQ(got.fg, c.want.fg);
    EXPECT_EQ(got.bg, c.want.bg);
    EXPECT_EQ(got.bold, c.want.bold);
    EXPECT_EQ(got.blink, c.want.blink);
  }
}

// The pointer is the cell under it in reverse video, its character and
// colours kept; a pointer the program placed waits unseen until the user's
// mouse moves.
TEST(Renderer, MousePointerIsTheCellInReverseOnceTheMouseMoves) {
  Rendered r("xterm-256color");
  put(r.video, 24, 1, '1', 0x71);
  put(r.video, 5, 10, 'A', 0x17);
  put(r.video, 6, 10, 'B', 0x17);
  r.mouse.set_vector(machine::MouseDriver::Vector::Driver);
  // Applied to 'A' on 0x17, these masks would give character 0x18 with attribute (0x17 & 0x10) ^
  // 0x0C = 0x1C. The checks below expect 'A' in its own colours, so the shape the program asks for
  // is not what gets drawn.
  machine::MouseRegs regs{10, 0, 0x1000, 0x0C18};  // the up arrow's masks
  r.mouse.call(regs);
  regs = {1, 0, 0, 0};
  r.mouse.call(regs);
  // Positions are in pixels, eight to a cell, so 8 and 192 mean column 1 and row 24 counted from
  // zero.
  regs = {4, 0, 8 * 1, 8 * 24};  // parked on the key bar, column 2
  r.mouse.call(regs);
  r.renderer.present(r.video, r.mouse, 0);
  EXPECT_EQ(r.screen.at(24, 1).glyph, L'1');
  EXPECT_FALSE(r.screen.reversed(24, 1));  // parked: nothing covered

  // host_move takes the column first, in cells, while put() and at() take the row first.
  r.mouse.host_move(10, 5);
  r.renderer.present(r.video, r.mouse, 0);
  CursesScreen::Cell pointer = r.screen.at(5, 10);
  EXPECT_EQ(pointer.glyph, L'A');
  EXPECT_EQ(pointer.fg, COLOR_WHITE);
  EXPECT_EQ(pointer.bg, COLOR_BLUE);
  EXPECT_TRUE(r.screen.reversed(5, 10));
  EXPECT_FALSE(r.screen.reversed(24, 1));

  // The page has not changed here, so the old cell has to be restored because the pointer left it.
  r.mouse.host_move(10, 6);
  r.renderer.present(r.video, r.mouse, 0);
  EXPECT_EQ(r.screen.at(5, 10).glyph, L'A');
  EXPECT_FALSE(r.screen.reversed(5, 10));
  EXPECT_EQ(r.screen.at(6, 10).glyph, L'B');
  EXPECT_TRUE(r.screen.reversed(6, 10));

  regs = {2, 0, 0, 0};  // hidden
  r.mouse.call(regs);
  r.renderer.present(r.video, r.mouse, 0);
  EXPECT_FALSE(r.screen.reversed(6, 10));
}

TEST(Renderer, SendsOnlyWhatChanged) {
  Rendered r("xterm-256color");
  // Neighbouring cells differ, so runs of equal characters cannot be shortened, and a full frame
  // of 25 * 80 cells costs more than 2000 bytes.
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column)
      put(r.video, row, column, 'a' + (row + column) % 26, 0x1E);
  }
  EXPECT_TRUE(r.renderer.present(r.video, r.mouse, 0));
  long full = r.screen.output_size();
  EXPECT_GT(full, 2000);

  EXPECT_FALSE(r.renderer.present(r.video, r.mouse, 100));
  EXPECT_EQ(r.screen.output_size(), full);

  // No cell held '#', so exactly one changes; 100 bytes leave room for moving the cursor and
  // setting colours.
  put(r.video, 12, 40, '#', 0x1E);
  EXPECT_TRUE(r.renderer.present(r.video, r.mouse, 200));
  EXPECT_LT(r.screen.output_size() - full, 100);
  EXPECT_EQ(r.screen.at(12, 40).glyph, L'#');

  // After invalidate() everything goes out again.
  r.renderer.invalidate();
  long before = r.screen.output_size();
  EXPECT_TRUE(r.renderer.present(r.video, r.mouse, 300));
  EXPECT_GT(r.screen.output_size() - before, 2000);
}

TEST(Renderer, AtMostOneFrameEveryFrameTime) {
  Rendered r("xterm-256color");
  EXPECT_TRUE(r.renderer.draw(r.video, r.mouse, 1000));
  put(r.video, 0, 0, 'Z', 0x07);
  // The refused change must stay pending: it is drawn on the first call a whole kFrameMs after the
  // last frame, that millisecond included.
  EXPECT_FALSE(r.renderer.draw(r.video, r.mouse, 1000 + Renderer::kFrameMs - 1));
  EXPECT_NE(r.screen.at(0, 0).glyph, L'Z');
  EXPECT_TRUE(r.renderer.draw(r.video, r.mouse, 1000 + Renderer::kFrameMs));
  EXPECT_EQ(r.screen.at(0, 0).glyph, L'Z');
  // Nothing changed: no frame, and the next change goes out at once.
  EXPECT_FALSE(r.renderer.draw(r.video, r.mouse, 2000));
  // The call at 2000 drew nothing, so it must not start a new frame time; otherwise this change, 1
  // ms later, could be held back.
  put(r.video, 0, 0, 'Y', 0x07);
  EXPECT_TRUE(r.renderer.draw(r.video, r.mouse, 2001));
}

// What an idle host sleeps until: nothing while the terminal shows the page,
// the end of the frame when a change waits for it.
TEST(Renderer, TellsWhenTheNextFrameIsDue) {
  Rendered r("xterm-256color");
  EXPECT_EQ(r.renderer.next_frame_ms(r.video, r.mouse), 0);  // nothing drawn yet
  r.renderer.draw(r.video, r.mouse, 1000);
  EXPECT_EQ(r.renderer.next_frame_ms(r.video, r.mouse), std::nullopt);
  put(r.video, 0, 0, 'Z', 0x07);
  EXPECT_EQ(r.renderer.next_frame_ms(r.video, r.mouse), 1000 + Renderer::kFrameMs);
  r.renderer.draw(r.video, r.mouse, 1000 + Renderer::kFrameMs);
  EXPECT_EQ(r.renderer.next_frame_ms(r.video, r.mouse), std::nullopt);
  // Moving the cursor leaves the page bytes alone but still makes a frame due, and so does the
  // bell further down. The present at 1100 restarts the frame time the bell is measured from.
  r.video.set_cursor(3, 4);
  EXPECT_TRUE(r.renderer.next_frame_ms(r.video, r.mouse).has_value());
  r.renderer.present(r.video, r.mouse, 1100);
  r.video.ring_bell();
  EXPECT_EQ(r.renderer.next_frame_ms(r.video, r.mouse), 1100 + Renderer::kFrameMs);
  // A terminal too small waits for its size to change, not for frames.
  r.renderer.present(r.video, r.mouse, 1200);
  resize_term(24, 80);
  // This call lets the renderer meet the smaller size before the page changes.
  r.renderer.present(r.video, r.mouse, 1300);
  put(r.video, 0, 0, 'Y', 0x07);
  EXPECT_EQ(r.renderer.next_frame_ms(r.video, r.mouse), std::nullopt);
  resize_term(25, 80);
}

TEST(Renderer, SmallTerminalGetsAMessageUntilItGrows) {
  Rendered r("xterm-256color");
  put(r.video, 0, 0, 'Q', 0x07);
  resize_term(24, 100);
  r.renderer.present(r.video, r.mouse, 0);
  // The message has 56 characters, so centred in 100 columns it starts at (100 - 56) / 2 = 22, on
  // row 24 / 2 = 12. It names columns before rows, the reverse of resize_term.
  EXPECT_EQ(r.screen.row_text(12).find("korvex needs a terminal of at least 80 x 25 (now 100x24)"),
            size_t(22));
  EXPECT_NE(r.screen.at(0, 0).glyph, L'Q');
  resize_term(25, 80);
  // The page is the same as before, yet all of it must be painted again to replace the message.
  r.renderer.present(r.video, r.mouse, 0);
  EXPECT_EQ(r.screen.at(0, 0).glyph, L'Q');
  EXPECT_EQ(r.screen.row_text(12).find("korvex"), std::string::npos);
}

// The high byte of a shape is the first scan line and the low byte the last. 0x0607 is a thin line
// (visibility 1) and 0x0007 a full block (2). 0x2607 has the same lines as the first but bit 0x20
// of the start hides it (0), while a start past the end, as in 0x0701, still shows.
TEST(Renderer, CursorPositionAndShape) {
  struct Case {
    uint16_t shape;
    int column;
    int visibility;
  } cases[] = {
      {0x0607, 4, 1}, {0x0507, 4, 1}, {0x0007, 4, 2}, {0x0107, 79, 2},
      {0x1000, 4, 0}, {0x0701, 4, 2}, {0x2607, 4, 0}, {0x1F00, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.shape);
    Rendered r("xterm-256color");
    r.video.set_cursor(3, c.column == 79 ? 80 : c.column);  // column 80: just past the edge
    r.video.set_cursor_shape(c.shape);
    r.renderer.present(r.video, r.mouse, 0);
    // Asking also sets the visibility to 1, so it can be asked once per screen; each case
    // therefore builds its own.
    EXPECT_EQ(curs_set(1), c.visibility);  // curs_set answers the visibility it replaces
    if (c.visibility > 0) {
      int row = -1, column = -1;
      getyx(stdscr, row, column);
      EXPECT_EQ(row, 3);
      EXPECT_EQ(column, c.column);
    }
  }
}

// The count covers everything written since the screen opened. The page is unchanged at 100, so
// the bell alone has to cause output, and the present at 200 must not repeat it.
TEST(Renderer, BellRingsOncePerRing) {
  Rendered r("xterm-256color");
  r.renderer.present(r.video, r.mouse, 0);
  r.video.ring_bell();
  r.renderer.present(r.video, r.mouse, 100);
  std::string out = r.screen.output();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
  r.renderer.present(r.video, r.mouse, 200);
  out = r.screen.output();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
}

}  // namespace
}  // namespace korvex::host
