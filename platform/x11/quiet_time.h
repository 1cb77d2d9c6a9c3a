#pragma once

#include <chrono>
#include <optional>

namespace platform::x11 {

// Something that changes in bursts (a compositing manager's selection, taken and dropped again
// and again), acted on once, after it has been still for `quiet`.
class QuietTime {
 public:
  using Clock = std::chrono::steady_clock;

  explicit QuietTime(Clock::duration quiet) : quiet_(quiet) {}

  void Changed(Clock::time_point now) { due_ = now + quiet_; }
  // When to act, while a change waits.
  std::optional<Clock::time_point> Due() const { return due_; }
  // Whether to act now: once a burst.
  bool Take(Clock::time_point now) {
    if (!due_ || now < *due_) return false;
    due_.reset();
    return true;
  }

 private:
  Clock::duration quiet_;
  std::optional<Clock::time_point> due_;
};

}  // namespace platform::x11
