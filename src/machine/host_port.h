// What the machine needs from the host it runs on besides its devices: the
// poll points where host input is gathered and the screen is brought up to
// date, and the sleep of a loop that has nothing to do.
#pragma once

#include <cstdint>
#include <limits>

namespace korvex::machine {

// Ends the program thread's sleep early. Any thread may call wake(): the
// line reader threads do when bytes or a status change arrive.
class Waker {
 public:
  virtual ~Waker() = default;
  virtual void wake() = 0;
};

class HostPort : public Waker {
 public:
  // A wait that knows no time limit of its own.
  static constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();

  // Gathers waiting host input into the keyboard buffer and the mouse driver,
  // and redraws the screen when a frame is due. Never waits.
  virtual void poll() = 0;
  // Called by a loop whose poll found nothing to do: draws what changed,
  // then sleeps until something can have changed: host input, a wake(), the
  // renderer's next frame when one is pending, or the deadline (Clock's
  // monotonic_ms) - whichever comes first. A loop that waits for a time
  // passes that time; one that waits only for events passes kNoDeadline.
  virtual void idle(int64_t deadline_ms) = 0;
  // Draws what changed now; called before the program blocks.
  virtual void present() = 0;
};

}  // namespace korvex::machine
