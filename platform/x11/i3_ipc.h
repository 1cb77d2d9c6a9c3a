#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/region.h"

namespace platform::x11 {

class Connection;

// The rectangles of the visible workspaces (one an output, the output less its bars) in a
// GET_WORKSPACES answer of i3's IPC, which sway speaks too; nothing for a malformed answer.
std::optional<std::vector<Rect>> VisibleWorkspaceRects(std::string_view json);

// The window manager's IPC socket: $SWAYSOCK, $I3SOCK or the root window's I3_SOCKET_PATH;
// empty when it has none.
std::string IpcSocketPath(Connection& x);

// Asks i3 or sway for its workspaces once a second (nothing on X tells when sway's bar comes
// or goes) and never waits for the answer: the socket is non-blocking, each exchange has one
// deadline, and after a failure the next try waits twice as long as the last, up to half a
// minute.
class WorkspaceWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kDeadline = std::chrono::milliseconds(500);
  static constexpr auto kRetry = std::chrono::milliseconds(1000);
  static constexpr auto kMaxRetry = std::chrono::milliseconds(30000);

  explicit WorkspaceWatch(std::string socket_path);
  ~WorkspaceWatch();
  WorkspaceWatch(const WorkspaceWatch&) = delete;
  WorkspaceWatch& operator=(const WorkspaceWatch&) = delete;

  // Does what is due at `now`: takes what has come, gives up an exchange past its deadline,
  // asks again when it is time. True when the rectangles changed since the last call.
  bool Poll(Clock::time_point now);
  // At start, before the figures are placed: the first answer, waited for at most `limit`.
  void AwaitFirst(std::chrono::milliseconds limit);

  // The visible workspaces' rectangles, as last answered; none after a failure.
  const std::vector<Rect>& Rects() const { return rects_; }
  bool Waiting() const { return waiting_; }
  int Failures() const { return failures_; }
  int Fd() const { return fd_; }

 private:
  bool Connect();
  bool Ask();
  bool Receive();
  bool Answered(std::string_view payload);
  void Fail(Clock::time_point now);
  void Close();

  std::string path_;
  int fd_ = -1;
  bool waiting_ = false;
  bool changed_ = false;
  int failures_ = 0;
  Clock::time_point asked_at_, next_ask_;
  std::string received_;
  std::vector<Rect> rects_;
};

}  // namespace platform::x11
