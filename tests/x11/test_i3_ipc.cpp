// The workspaces as i3's and sway's IPC answers them, and an exchange with a window manager that
// answers, drips or stays silent: on the virtual clock, one deadline for the whole exchange.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/x11/parse/i3_ipc.h"

namespace platform::x11 {
namespace {

struct WorkspaceCase {
  const char* name;
  std::string json;
  std::optional<std::vector<Rect>> rects;
};

void PrintTo(const WorkspaceCase& c, std::ostream* os) {
  *os << c.name;
}

class VisibleWorkspaces : public testing::TestWithParam<WorkspaceCase> {};

TEST_P(VisibleWorkspaces, Rects) {
  EXPECT_EQ(VisibleWorkspaceRects(GetParam().json), GetParam().rects);
}

// Shaped like sway's GET_WORKSPACES answer: the workspace's rect is its output less the bars.
const std::string kTwoOutputs =
    R"([{"id": 4, "name": "1", "rect": {"x": 0, "y": 0, "width": 1024, "height": 728},)"
    R"( "focused": false, "output": "HEADLESS-1", "representation": "H[foot]"},)"
    R"( {"id": 7, "name": "with \"quotes\" \\ and \u00e9", "visible": true,)"
    R"( "rect": {"x": 1024, "y": 25, "width": 1920, "height": 1055}, "focused": true,)"
    R"( "floating_nodes": [], "num": -1.5e0, "urgent": null}])";

// i3's: one visible workspace on each output, the focused one on the other.
const std::string kI3 =
    R"([{"id":1,"num":1,"name":"1","visible":true,"focused":false,)"
    R"("rect":{"x":0,"y":0,"width":1024,"height":748},"output":"LEFT","urgent":false},)"
    R"({"id":2,"num":2,"name":"2","visible":true,"focused":true,)"
    R"("rect":{"x":1024,"y":0,"width":1280,"height":1004},"output":"RIGHT","urgent":false},)"
    R"({"id":3,"num":3,"name":"3","visible":false,"focused":false,)"
    R"("rect":{"x":0,"y":0,"width":1024,"height":768},"output":"LEFT","urgent":false}])";

INSTANTIATE_TEST_SUITE_P(
    Ipc, VisibleWorkspaces,
    testing::Values(
        WorkspaceCase{"sway_focused_one_of_two", kTwoOutputs, {{Rect{1024, 25, 2944, 1080}}}},
        WorkspaceCase{
            "i3_one_on_each_output", kI3, {{Rect{0, 0, 1024, 748}, Rect{1024, 0, 2304, 1004}}}},
        WorkspaceCase{"none_shown",
                      R"([{"rect": {"x": 0, "y": 0, "width": 9, "height": 9}, "focused": false}])",
                      {{}}},
        WorkspaceCase{"empty_list", "[]", {{}}},
        WorkspaceCase{"cut_short", kTwoOutputs.substr(0, kTwoOutputs.size() - 3), std::nullopt},
        WorkspaceCase{"trailing_text", kTwoOutputs + "x", std::nullopt},
        WorkspaceCase{"not_a_list", R"({"focused": true})", std::nullopt},
        WorkspaceCase{"nested_too_deep", std::string(100, '[') + std::string(100, ']'),
                      std::nullopt},
        WorkspaceCase{"fraction",
                      R"([{"focused": true, "rect": {"x": 0.5, "y": 0, "width": 9, "height": 9}}])",
                      {{}}},
        WorkspaceCase{
            "huge",
            R"([{"focused": true, "rect": {"x": 0, "y": 0, "width": 1e300, "height": 9}}])",
            {{}}},
        WorkspaceCase{"empty_rect",
                      R"([{"focused": true, "rect": {"x": 0, "y": 0, "width": 0, "height": 9}}])",
                      {{}}},
        WorkspaceCase{"focused_as_text",
                      R"([{"focused": "true", "rect": {"x": 0, "y": 0, "width": 9, "height": 9}}])",
                      {{}}},
        WorkspaceCase{"control_character_in_string", "[{\"name\": \"a\nb\", \"focused\": true}]",
                      std::nullopt}),
    [](const testing::TestParamInfo<WorkspaceCase>& info) { return info.param.name; });

TEST(IsFocusEvent, OnlyAFocusChange) {
  EXPECT_TRUE(IsFocusEvent(R"({"change": "focus", "container": {"id": 5, "pid": 77}})"));
  EXPECT_FALSE(IsFocusEvent(R"({"change": "new", "container": {"id": 5}})"));
  EXPECT_FALSE(IsFocusEvent(R"({"change": true})"));
  EXPECT_FALSE(IsFocusEvent(R"({"change": "focus")"));
}

// A message of the IPC's framing.
std::string Message(uint32_t type, const std::string& payload) {
  std::string message = "i3-ipc";
  const auto size = static_cast<uint32_t>(payload.size());
  message.append(reinterpret_cast<const char*>(&size), 4);
  message.append(reinterpret_cast<const char*>(&type), 4);
  return message + payload;
}

// A listening socket in a folder of its own, both gone with it.
class Listener {
 public:
  Listener() {
    char folder[] = "/tmp/gorotta-ipc-XXXXXX";
    folder_ = mkdtemp(folder);
    path_ = folder_ + "/ipc";
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_, 1), 0);
  }
  ~Listener() {
    close(fd_);
    unlink(path_.c_str());
    rmdir(folder_.c_str());
  }
  // Wakes a thread waiting in Accept.
  void Shutdown() { shutdown(fd_, SHUT_RDWR); }
  // The first client, or -1 once `stop` is set.
  int Accept(const std::atomic<bool>& stop) {
    pollfd p{fd_, POLLIN, 0};
    while (!stop && poll(&p, 1, 100) <= 0) {
    }
    return stop ? -1 : accept(fd_, nullptr, nullptr);
  }
  const std::string& path() const { return path_; }

 private:
  std::string folder_, path_;
  int fd_ = -1;
};

// A window manager's IPC socket in a folder of its own: it takes one client and answers each
// request as `mode` says, until it is destroyed.
class FakeIpc {
 public:
  enum class Mode { kAnswer, kDrip, kSilent };

  explicit FakeIpc(Mode mode) : mode_(mode) {
    server_ = std::thread([this] { Serve(); });
  }

  ~FakeIpc() {
    stop_ = true;
    listener_.Shutdown();
    server_.join();
  }

  const std::string& path() const { return listener_.path(); }
  int requests() const { return requests_; }

 private:
  // Waits for `fd` to be readable, a tenth of a second at most, unless stopped.
  bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return !stop_ && poll(&p, 1, 100) > 0;
  }

  void Serve() {
    const int client = listener_.Accept(stop_);
    if (client < 0) return;
    const std::string reply = Message(1, kI3);
    char request[14];
    while (!stop_) {
      if (!Readable(client)) continue;
      if (recv(client, request, sizeof request, MSG_WAITALL) != sizeof request) break;
      ++requests_;
      if (mode_ == Mode::kAnswer) send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      // A byte every 20 ms: the whole answer would take several seconds.
      for (std::size_t i = 0; mode_ == Mode::kDrip && i < reply.size() && !stop_; ++i) {
        send(client, reply.data() + i, 1, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    close(client);
  }

  Mode mode_;
  Listener listener_;
  std::thread server_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
};

using Clock = WorkspaceWatch::Clock;
using std::chrono::milliseconds;

// Lets real time pass for the fake window manager while the watch's clock stands at `now`.
void PollFor(WorkspaceWatch& watch, Clock::time_point now, milliseconds real) {
  const auto end = Clock::now() + real;
  while (Clock::now() < end) {
    watch.Poll(now);
    std::this_thread::sleep_for(milliseconds(5));
  }
}

TEST(WorkspaceWatch, AnswersAreTakenWhenTheyCome) {
  FakeIpc ipc(FakeIpc::Mode::kAnswer);
  WorkspaceWatch watch(ipc.path());
  const Clock::time_point t0{};
  EXPECT_FALSE(watch.Poll(t0));
  ASSERT_TRUE(watch.Waiting());
  EXPECT_TRUE(fcntl(watch.Fd(), F_GETFL) & O_NONBLOCK) << "a socket a tick could wait on";
  bool changed = false;
  const auto end = Clock::now() + milliseconds(2000);
  while (!changed && Clock::now() < end) changed = watch.Poll(t0 + milliseconds(1));
  ASSERT_TRUE(changed);
  EXPECT_EQ(watch.Rects(), (std::vector<Rect>{{0, 0, 1024, 748}, {1024, 0, 2304, 1004}}));
  // Asked again a second after the last ask, on the same connection.
  watch.Poll(t0 + milliseconds(999));
  EXPECT_FALSE(watch.Waiting());
  watch.Poll(t0 + milliseconds(1000));
  EXPECT_TRUE(watch.Waiting());
  PollFor(watch, t0 + milliseconds(1001), milliseconds(100));
  EXPECT_FALSE(watch.Waiting());
  EXPECT_EQ(ipc.requests(), 2);
  EXPECT_EQ(watch.Failures(), 0);
}

TEST(WorkspaceWatch, OneDeadlineForAnExchangeThenLongerPauses) {
  for (const auto mode : {FakeIpc::Mode::kDrip, FakeIpc::Mode::kSilent}) {
    SCOPED_TRACE(mode == FakeIpc::Mode::kDrip ? "dripping" : "silent");
    FakeIpc ipc(mode);
    WorkspaceWatch watch(ipc.path());
    const Clock::time_point t0{};
    watch.Poll(t0);
    ASSERT_TRUE(watch.Waiting());
    // Bytes keep coming in a dripping answer; the deadline still counts from the ask.
    PollFor(watch, t0 + milliseconds(499), milliseconds(200));
    EXPECT_TRUE(watch.Waiting());
    watch.Poll(t0 + milliseconds(501));
    EXPECT_FALSE(watch.Waiting());
    EXPECT_EQ(watch.Failures(), 1);
    EXPECT_TRUE(watch.Rects().empty());
    // A second later the next try, which fails as well; then two seconds' pause.
    watch.Poll(t0 + milliseconds(1500));
    EXPECT_FALSE(watch.Waiting());
    watch.Poll(t0 + milliseconds(1501));
    EXPECT_TRUE(watch.Waiting());
    watch.Poll(t0 + milliseconds(2002));
    EXPECT_EQ(watch.Failures(), 2);
    watch.Poll(t0 + milliseconds(4001));
    EXPECT_FALSE(watch.Waiting());
    watch.Poll(t0 + milliseconds(4002));
    EXPECT_TRUE(watch.Waiting());
  }
}

TEST(WorkspaceWatch, NoSocketIsAFailureLikeAnyOther) {
  WorkspaceWatch watch("/nonexistent/ipc");
  watch.Poll(Clock::time_point{});
  EXPECT_FALSE(watch.Waiting());
  EXPECT_EQ(watch.Failures(), 1);
}

// A window manager's IPC socket that, once a client comes, sends it focus events of about
// `event_size` bytes as fast as the socket takes them, for `length` of real time at most.
class FloodIpc {
 public:
  FloodIpc(std::size_t event_size, milliseconds length) {
    const std::string event =
        R"({"change": "focus", "container": {"name": ")" + std::string(event_size, 'x') + R"("}})";
    std::string burst = Message(2, R"({"success": true})");
    while (burst.size() < std::size_t{256} * 1024) burst += Message(0x80000003, event);
    server_ = std::thread([this, burst, length] { Serve(burst, length); });
  }

  ~FloodIpc() {
    stop_ = true;
    listener_.Shutdown();
    server_.join();
  }

  const std::string& path() const { return listener_.path(); }
  std::size_t sent() const { return sent_; }
  bool done() const { return done_; }

 private:
  void Serve(const std::string& burst, milliseconds length) {
    const int client = listener_.Accept(stop_);
    if (client < 0) return;
    const auto end = Clock::now() + length;
    // Whole bursts, so that the client always sees whole messages in the end.
    while (!stop_ && Clock::now() < end) {
      for (std::size_t at = 0; at < burst.size() && !stop_;) {
        pollfd out{client, POLLOUT, 0};
        if (poll(&out, 1, 100) <= 0) continue;
        const ssize_t n =
            send(client, burst.data() + at, burst.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) continue;
        at += static_cast<std::size_t>(n);
        sent_ += static_cast<std::size_t>(n);
      }
    }
    done_ = true;
    while (!stop_) std::this_thread::sleep_for(milliseconds(10));
    close(client);
  }

  Listener listener_;
  std::thread server_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::atomic<bool> done_{false};
};

// Each read stops at its budget of bytes, messages or time, and the next one goes on where it
// stopped: every message comes whole, in order, none lost.
TEST(IpcSocket, OneReadTakesItsBudgetAtMost) {
  FloodIpc ipc(100, milliseconds(200));
  Clock::time_point virtual_now{};
  // Each look at the clock is a millisecond later.
  IpcSocket socket([&] { return virtual_now += milliseconds(1); });
  ASSERT_TRUE(socket.Open(ipc.path()));
  struct BudgetCase {
    const char* what;
    ReceiveBudget budget;
    int most;  // messages one read may hand on
  };
  const BudgetCase cases[] = {
      {"bytes", {1000, 1000, std::chrono::seconds(1)}, 1000 / 114 + 1},
      {"messages", {1 << 20, 5, std::chrono::seconds(1)}, 5},
      {"time", {1 << 20, 1000, milliseconds(3)}, 3},
  };
  std::size_t received = 0;
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (int read = 0; read < 50; ++read) {
      int handed = 0;
      ASSERT_TRUE(socket.Receive(
          [&](uint32_t type, std::string_view message) {
            ++handed;
            received += 14 + message.size();
            return type == 2 || IsFocusEvent(message);
          },
          c.budget));
      EXPECT_LE(handed, c.most);
      pollfd p{socket.fd(), POLLIN, 0};
      poll(&p, 1, 10);
    }
  }
  // The rest, once no more comes: exactly what was sent.
  const auto end = Clock::now() + milliseconds(5000);
  while (!(ipc.done() && received == ipc.sent()) && Clock::now() < end) {
    ASSERT_TRUE(socket.Receive([&](uint32_t, std::string_view message) {
      received += 14 + message.size();
      return true;
    }));
    pollfd p{socket.fd(), POLLIN, 0};
    poll(&p, 1, 10);
  }
  EXPECT_EQ(received, ipc.sent());
}

// A server that sends focus events without a pause: each poll comes back at once, the click
// elsewhere is seen, and a figure still gets the keyboard when sway cannot answer in time.
TEST(FocusWatch, AFloodOfEventsHoldsNoPoll) {
  FloodIpc ipc(std::size_t{64} * 1024, milliseconds(3000));
  FocusWatch watch(ipc.path());
  const Clock::time_point t0{};
  watch.Poll(t0);
  bool focused_elsewhere = false;
  auto slowest = Clock::duration::zero();
  // A poll every millisecond, on both clocks.
  for (int ms = 1; ms < 500; ++ms) {
    const auto started = Clock::now();
    focused_elsewhere |= watch.Poll(t0 + milliseconds(ms)).focused_elsewhere;
    slowest = std::max(slowest, Clock::now() - started);
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_TRUE(focused_elsewhere);
  // The budget is 2 ms; a slow machine gets some more.
  EXPECT_LT(slowest, milliseconds(50));
  const Clock::time_point t1 = t0 + milliseconds(1000);
  watch.Unfocus(t1);
  EXPECT_FALSE(watch.Poll(t1 + milliseconds(499)).ready_for_figure);
  EXPECT_TRUE(watch.Poll(t1 + milliseconds(501)).ready_for_figure);
}

}  // namespace
}  // namespace platform::x11
