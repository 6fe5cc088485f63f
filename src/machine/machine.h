// The PC the program believes it runs on: its devices, joined to the host.
#pragma once

#include "machine/clock.h"
#include "machine/dos.h"
#include "machine/host_port.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "machine/printer.h"
#include "machine/random_source.h"
#include "machine/run_time_errors.h"
#include "machine/sound.h"
#include "machine/sound_blaster.h"
#include "machine/video.h"

namespace korvex::machine {

struct Machine {
  // Without sound cards no address answers; without a printer every print
  // job is refused; without a random source the standard library's serves.
  Machine(Clock& clock_, Dos& dos_, HostPort& host_, SoundCards* sound_ = nullptr,
          Printer* printer_ = nullptr, RandomSource* random_ = nullptr)
      : clock(clock_),
        dos(dos_),
        host(host_),
        sound(sound_ != nullptr ? *sound_ : no_sound_),
        printer(printer_ != nullptr ? *printer_ : no_printer_),
        random(random_ != nullptr ? *random_ : device_random_) {
    keyboard.attach(&host);
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Video video;
  Keyboard keyboard;
  MouseDriver mouse;
  Clock& clock;
  Dos& dos;
  HostPort& host;

 private:
  NoSoundCards no_sound_;
  NoPrinter no_printer_;
  DeviceRandom device_random_;

 public:
  SoundCards& sound;
  Printer& printer;
  RandomSource& random;
};

}  // namespace korvex::machine
