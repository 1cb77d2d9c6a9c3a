#pragma once

#include <memory>

namespace platform::posix {

// SIGTERM, SIGINT and SIGHUP, which ask the program to end, as something an event loop waits
// for: the handler only notes the signal on a pipe, and the loop ends the game when it reads
// it, between two of its steps (never inside a store of the settings file).
class EndSignals {
 public:
  // Catches the three signals until the object is destroyed; one object at a time.
  static std::unique_ptr<EndSignals> Catch();
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // Readable once one of the signals came.
  int Fd() const { return read_end_; }
  // The first of the signals that came since the last call, 0 for none; never waits.
  int Take();

 private:
  EndSignals(int read_end, int write_end);
  int read_end_, write_end_;
};

}  // namespace platform::posix
