// What the machine needs from the host it runs on besides its devices: the
// poll points where host input is gathered and the screen is brought up to
// date, and the short sleep of an idle poll.
#pragma once

namespace korvex::machine {

class HostPort {
 public:
  virtual ~HostPort() = default;
  // Gathers waiting host input into the keyboard buffer and the mouse driver,
  // and redraws the screen when a frame is due. Never waits.
  virtual void poll() = 0;
  // Called by a loop whose poll found nothing to do: draws what changed, then
  // sleeps on the host's input for a millisecond or two.
  virtual void idle() = 0;
  // Draws what changed now; called before the program blocks.
  virtual void present() = 0;
};

}  // namespace korvex::machine
