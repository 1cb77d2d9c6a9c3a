// The workspaces as i3's and sway's IPC answers them, and an exchange with a window manager that
// answers, drips or stays silent: on the virtual clock, one deadline for the whole exchange.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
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

// A window manager's IPC socket in a folder of its own: it takes one client and answers each
// request as `mode` says, until it is destroyed.
class FakeIpc {
 public:
  enum class Mode { kAnswer, kDrip, kSilent };

  explicit FakeIpc(Mode mode) : mode_(mode) {
    char folder[] = "/tmp/gorotta-ipc-XXXXXX";
    folder_ = mkdtemp(folder);
    path_ = folder_ + "/ipc";
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    EXPECT_EQ(bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener_, 1), 0);
    server_ = std::thread([this] { Serve(); });
  }

  ~FakeIpc() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    server_.join();
    close(listener_);
    unlink(path_.c_str());
    rmdir(folder_.c_str());
  }

  const std::string& path() const { return path_; }
  int requests() const { return requests_; }

 private:
  // Waits for `fd` to be readable, a tenth of a second at most, unless stopped.
  bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return !stop_ && poll(&p, 1, 100) > 0;
  }

  void Serve() {
    while (!stop_ && !Readable(listener_)) {
    }
    if (stop_) return;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    std::string reply = "i3-ipc";
    const uint32_t length = static_cast<uint32_t>(kI3.size()), type = 1;
    reply.append(reinterpret_cast<const char*>(&length), 4);
    reply.append(reinterpret_cast<const char*>(&type), 4);
    reply += kI3;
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
  std::string folder_, path_;
  int listener_ = -1;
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

}  // namespace
}  // namespace platform::x11
