#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/region.h"

namespace platform::x11 {

// The rectangles of the visible workspaces (one an output, the output less its bars) in a
// GET_WORKSPACES answer of i3's IPC, which sway speaks too; nothing for a malformed answer.
std::optional<std::vector<Rect>> VisibleWorkspaceRects(std::string_view json);

// Whether an event of the IPC's window subscription says that a window took the focus.
bool IsFocusEvent(std::string_view json);

// What one Receive may read and hand on, so that a server that never pauses cannot hold the
// game's thread: the rest waits in the socket for the next call.
struct ReceiveBudget {
  std::size_t bytes = std::size_t{256} * 1024;
  int messages = 64;
  std::chrono::microseconds time{2000};  // a tick is 150 ms
};

using IpcMessageHandler = std::function<bool(uint32_t, std::string_view)>;

// The IPC's framing (the magic, the payload's length and type, the payload) over the bytes of a
// stream as they come, read within a budget.
class IpcFrames {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr uint32_t kMaxMessage = 1 << 20;
  // Fills up to `size` bytes at `into`: how many, 0 at the stream's end or on an error, -1 while
  // nothing has come.
  using Read = std::function<long(char* into, std::size_t size)>;

  // Reads and hands each whole message, within `budget` measured on `clock`, to `on_message`
  // (type, payload), which says whether it was one to expect. False when the stream has ended,
  // broke its framing or brought what was not expected.
  bool Receive(const Read& read, const IpcMessageHandler& on_message, const ReceiveBudget& budget,
               const std::function<Clock::time_point()>& clock);
  void Clear() { received_.clear(); }

 private:
  std::string received_;  // the start of a message yet to come whole
};

// One connection to the IPC socket, never waited on: non-blocking, read as far as it has come
// and its budget allows.
class IpcSocket {
 public:
  using Clock = IpcFrames::Clock;

  // `clock` measures the time budget.
  explicit IpcSocket(std::function<Clock::time_point()> clock = Clock::now)
      : clock_(std::move(clock)) {}
  ~IpcSocket();
  IpcSocket(const IpcSocket&) = delete;
  IpcSocket& operator=(const IpcSocket&) = delete;

  bool Open(const std::string& path);
  void Close();
  bool Send(uint32_t type, std::string_view payload);
  // As IpcFrames::Receive, from the socket. False when the connection has failed.
  bool Receive(const IpcMessageHandler& on_message, const ReceiveBudget& budget = {});
  int fd() const { return fd_; }

 private:
  std::function<Clock::time_point()> clock_;
  int fd_ = -1;
  IpcFrames frames_;
};

// When to try again after failures: a second after the first, then twice as long each time, up
// to half a minute.
class RetryPlan {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kRetry = std::chrono::milliseconds(1000);
  static constexpr auto kMaxRetry = std::chrono::milliseconds(30000);

  void Failed(Clock::time_point now);
  // Next time at `next`.
  void Succeeded(Clock::time_point next);
  bool Due(Clock::time_point now) const { return now >= next_; }
  int Failures() const { return failures_; }

 private:
  int failures_ = 0;
  Clock::time_point next_{};
};

// Asks i3 or sway for its workspaces once a second (nothing on X tells when sway's bar comes
// or goes) and never waits for the answer: each exchange has one deadline, however the answer
// trickles in, and failures are retried as RetryPlan says.
class WorkspaceWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kDeadline = std::chrono::milliseconds(500);
  static constexpr auto kRetry = RetryPlan::kRetry;

  explicit WorkspaceWatch(std::string socket_path);

  // Does what is due at `now`: takes what has come, gives up an exchange past its deadline,
  // asks again when it is time. True when the rectangles changed since the last call.
  bool Poll(Clock::time_point now);
  // At start, before the figures are placed: the first answer, waited for at most `limit`.
  void AwaitFirst(std::chrono::milliseconds limit);

  // The visible workspaces' rectangles, as last answered; none after a failure.
  const std::vector<Rect>& Rects() const { return rects_; }
  bool Waiting() const { return waiting_; }
  int Failures() const { return retry_.Failures(); }
  int Fd() const { return socket_.fd(); }

 private:
  bool Answered(uint32_t type, std::string_view payload);
  void Fail(Clock::time_point now);

  std::string path_;
  IpcSocket socket_;
  RetryPlan retry_;
  bool waiting_ = false;
  bool changed_ = false;
  Clock::time_point asked_at_;
  std::vector<Rect> rects_;
};

// sway's window events, which tell when the user gave a window the focus (a click on it), as
// nothing on X does while a figure holds the keyboard. sway gives the keyboard to a figure without
// moving its own focus off the window that had it, and a click on that window then changes
// nothing: so before a figure takes the keyboard, sway's focus goes up to the window's parent
// (the workspace). Subscribed on a connection of its own, never waited on.
class FocusWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FocusWatch(std::string socket_path);

  struct Events {
    bool focused_elsewhere = false;  // a window took the focus
    bool ready_for_figure = false;   // Unfocus is done, or failed: a figure may take the keyboard
  };
  // Takes what has come.
  Events Poll(Clock::time_point now);
  // Asks sway to move its focus off the focused window; Poll says when that is done.
  void Unfocus(Clock::time_point now);
  // The figure gave the keyboard back: sway's focus goes down to the window it left.
  void Refocus(Clock::time_point now);
  // Whether sway has yet to answer a command: until it does, it may still move its focus.
  bool Waiting() const { return unanswered_ > 0; }
  // Takes what comes until sway has answered every command, `limit` at most.
  Events AwaitAnswers(std::chrono::milliseconds limit);
  int Fd() const { return socket_.fd(); }

 private:
  void Fail(Clock::time_point now);
  void Command(std::string_view command, Clock::time_point now);
  // One message from sway.
  void Take(uint32_t type, std::string_view message, Clock::time_point now, Events* events);

  std::string path_;
  IpcSocket socket_;
  RetryPlan retry_;
  bool subscribing_ = false;
  bool unfocusing_ = false;
  int unanswered_ = 0;  // commands sent, answered in order
  Clock::time_point asked_at_, unfocus_asked_at_;
};

}  // namespace platform::x11
