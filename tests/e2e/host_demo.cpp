// A small program on the real terminal backend for the end-to-end test: it
// draws a framed menu and a key bar straight into the text page, then logs
// every key word (four hex digits a line) and every change of the mouse
// ("M column row buttons") to a file until the quit key arrives. F2 stops
// taking keys for a second; F5 has another thread wake the program, which
// waits with no time limit, a moment later ("Woken" on the status row); F7
// hands the terminal to a command and takes it back, as the DOS shell does.
//
//   korvex_host_demo LOG [--quit HEX] [--no-mouse] [--pid-file FILE]
//                        [--suspend-command COMMAND]

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "host/host_clock.h"
#include "host/terminal/terminal_host.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "machine/video.h"

namespace {

using korvex::machine::kRowBytes;
using korvex::machine::Video;

constexpr uint8_t kBackground = 0x17;  // grey on blue
constexpr uint8_t kFrame = 0x1F;       // bright white on blue
constexpr uint8_t kSelected = 0x70;    // black on grey
constexpr uint8_t kKeyNumber = 0x0F;   // bright white on black
constexpr uint8_t kKeyLabel = 0x30;    // black on cyan

void put(Video& video, int row, int column, uint8_t ch, uint8_t attr) {
  uint8_t* cell = video.page() + row * kRowBytes + column * 2;
  cell[0] = ch;
  cell[1] = attr;
}

void text(Video& video, int row, int column, const std::string& s, uint8_t attr) {
  for (size_t i = 0; i < s.size(); ++i) put(video, row, column + int(i), uint8_t(s[i]), attr);
}

void draw_screen(Video& video) {
  for (int row = 0; row < 24; ++row) {
    for (int column = 0; column < 80; ++column) put(video, row, column, ' ', kBackground);
  }
  const int top = 3, left = 20, bottom = 14, right = 59;
  for (int column = left + 1; column < right; ++column) {
    put(video, top, column, 205, kFrame);
    put(video, bottom, column, 205, kFrame);
  }
  for (int row = top + 1; row < bottom; ++row) {
    put(video, row, left, 186, kFrame);
    put(video, row, right, 186, kFrame);
  }
  put(video, top, left, 201, kFrame);
  put(video, top, right, 187, kFrame);
  put(video, bottom, left, 200, kFrame);
  put(video, bottom, right, 188, kFrame);
  text(video, top, left + 13, " Demo menu ", kFrame);
  const char* items[] = {"Dial a number", "Set-up", "Transfer protocol", "Quit"};
  for (int i = 0; i < 4; ++i) {
    text(video, top + 2 + 2 * i, left + 4, std::string("  ") + items[i] + "  ",
         i == 0 ? kSelected : kBackground);
  }
  // Every control-code picture, and a few from the upper half.
  for (int code = 1; code < 32; ++code) put(video, 18, 4 + code, uint8_t(code), kBackground);
  put(video, 18, 37, 127, kBackground);
  const uint8_t upper[] = {130, 176, 177, 178, 219, 224, 225, 227, 236, 251};
  for (size_t i = 0; i < sizeof upper; ++i) put(video, 18, 40 + int(i), upper[i], kBackground);

  const char* labels[] = {"Help", "Set-up", "Hangup", "Dial", "Shell", "Answer", "Quit"};
  const char* numbers[] = {"1", "3", "4", "6", "7", "8", "10"};
  int column = 0;
  for (int column2 = 0; column2 < 80; ++column2) put(video, 24, column2, ' ', kKeyLabel);
  for (int i = 0; i < 7; ++i) {
    text(video, 24, column, numbers[i], kKeyNumber);
    column += int(std::strlen(numbers[i]));
    text(video, 24, column, labels[i], kKeyLabel);
    column += int(std::strlen(labels[i])) + 2;
  }
  video.set_cursor(20, 4);
}

void show_status(Video& video, const char* label, const std::string& value) {
  std::string line = std::string(label) + value;
  line.resize(30, ' ');
  text(video, label[0] == 'L' ? 21 : 22, 4, line, kBackground);
}

int run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s LOG [--quit HEX] [--no-mouse] [--pid-file FILE] "
                 "[--suspend-command COMMAND]\n",
                 argv[0]);
    return 2;
  }
  uint16_t quit = 0x011B;  // Esc
  bool mouse = true;
  const char* pid_file = nullptr;
  const char* suspend_command = "true";
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quit") == 0 && i + 1 < argc) {
      quit = uint16_t(std::strtoul(argv[++i], nullptr, 16));
    } else if (std::strcmp(argv[i], "--no-mouse") == 0) {
      mouse = false;
    } else if (std::strcmp(argv[i], "--pid-file") == 0 && i + 1 < argc) {
      pid_file = argv[++i];
    } else if (std::strcmp(argv[i], "--suspend-command") == 0 && i + 1 < argc) {
      suspend_command = argv[++i];
    }
  }
  std::FILE* log = std::fopen(argv[1], "w");
  if (log == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  if (pid_file != nullptr) {
    if (std::FILE* f = std::fopen(pid_file, "w")) {
      std::fprintf(f, "%d\n", int(getpid()));
      std::fclose(f);
    }
  }

  korvex::host::HostClock clock;
  korvex::host::TerminalHost host(mouse);
  Video video;
  korvex::machine::Keyboard keyboard(&host);
  korvex::machine::MouseDriver mouse_driver;
  host.bind(video, keyboard, mouse_driver, clock);
  draw_screen(video);

  if (mouse_driver.interrupt_vector() != 0) {
    korvex::machine::MouseRegs regs;
    mouse_driver.call(regs);  // reset
    regs = {10, 0, uint16_t((kBackground >> 4 & 7) * 4096), 0x0C18};
    mouse_driver.call(regs);  // text pointer: an up arrow in bright red
    regs = {1, 0, 0, 0};
    mouse_driver.call(regs);  // show
  }
  host.present();

  int mouse_column = -1, mouse_row = -1, mouse_buttons = -1;
  std::atomic<bool> woken{false};
  std::thread waker;
  while (true) {
    if (woken.exchange(false)) show_status(video, "Woken", "");
    if (mouse_driver.pointer_column() != mouse_column || mouse_driver.pointer_row() != mouse_row ||
        mouse_driver.buttons() != mouse_buttons) {
      mouse_column = mouse_driver.pointer_column();
      mouse_row = mouse_driver.pointer_row();
      mouse_buttons = mouse_driver.buttons();
      if (mouse) {
        std::fprintf(log, "M %d %d %d\n", mouse_column, mouse_row, mouse_buttons);
        std::fflush(log);
        show_status(video, "Mouse: ",
                    std::to_string(mouse_column) + " " + std::to_string(mouse_row) + " " +
                        std::to_string(mouse_buttons));
      }
    }
    if (!keyboard.key_waiting()) {
      host.idle(korvex::machine::HostPort::kNoDeadline);
      continue;
    }
    uint16_t key = keyboard.take_key();
    char word[8];
    std::snprintf(word, sizeof word, "%04X", key);
    std::fprintf(log, "%s\n", word);
    std::fflush(log);
    show_status(video, "Last key: ", word);
    if (key == quit) break;
    if (key == 0x3C00) {  // F2: a second without taking keys, while they keep coming
      int64_t until = clock.monotonic_ms() + 1000;
      while (clock.monotonic_ms() < until) host.idle(until);
    }
    if (key == 0x3F00 && !waker.joinable()) {  // F5
      waker = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        woken = true;
        host.wake();
      });
    }
    if (key == 0x4100) {  // F7
      host.suspend();
      int status = std::system(suspend_command);
      host.resume();
      show_status(video, "Last key: ", std::string(word) + " command " + std::to_string(status));
    }
  }
  if (waker.joinable()) waker.join();
  std::fclose(log);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
