#include "platform/x11/parse/i3_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace platform::x11 {

namespace {

// Just enough JSON for the IPC's answers: values kept as a small tree, nesting and size bounded.
struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject } type = Type::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<std::string> keys;  // of an object, one for each of `items`
  std::vector<JsonValue> items;   // of an array or an object

  const JsonValue* Member(std::string_view key) const {
    if (type != Type::kObject) return nullptr;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return &items[i];
    }
    return nullptr;
  }
};

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  bool ParseDocument(JsonValue& value) {
    if (!Parse(value, 0)) return false;
    SkipSpace();
    return pos_ == text_.size();
  }

 private:
  static constexpr int kMaxDepth = 32;

  void SkipSpace() {
    while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_]) != nullptr) ++pos_;
  }

  bool Take(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // The string's text with escapes other than \" and \\ kept as they stand: sway's keys and
  // the values we look at are plain ASCII.
  bool String(std::string& out) {
    if (!Take('"')) return false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        if (pos_ >= text_.size()) return false;
        const char escaped = text_[pos_++];
        if (escaped != '"' && escaped != '\\') out.push_back('\\');
        out.push_back(escaped);
      } else {
        out.push_back(c);
      }
    }
    return false;
  }

  bool Number(double& out) {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && std::strchr("+-0123456789.eE", text_[pos_]) != nullptr) ++pos_;
    if (pos_ == start) return false;
    const std::string digits(text_.substr(start, pos_ - start));
    char* end = nullptr;
    out = std::strtod(digits.c_str(), &end);
    return end == digits.c_str() + digits.size() && std::isfinite(out);
  }

  // An object or an array, its opening bracket already taken.
  bool Container(JsonValue& value, bool object, int depth) {
    value.type = object ? JsonValue::Type::kObject : JsonValue::Type::kArray;
    const char close = object ? '}' : ']';
    if (Take(close)) return true;
    do {
      if (object) {
        value.keys.emplace_back();
        if (!String(value.keys.back()) || !Take(':')) return false;
      }
      value.items.emplace_back();
      if (!Parse(value.items.back(), depth + 1)) return false;
    } while (Take(','));
    return Take(close);
  }

  bool Parse(JsonValue& value, int depth) {
    if (depth > kMaxDepth) return false;
    SkipSpace();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{' || c == '[') {
      ++pos_;
      return Container(value, c == '{', depth);
    }
    if (c == '"') {
      value.type = JsonValue::Type::kString;
      return String(value.text);
    }
    if (Literal("true")) {
      value.type = JsonValue::Type::kBool;
      value.boolean = true;
      return true;
    }
    if (Literal("false")) {
      value.type = JsonValue::Type::kBool;
      return true;
    }
    if (Literal("null")) return true;
    value.type = JsonValue::Type::kNumber;
    return Number(value.number);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

std::optional<int32_t> Coordinate(const JsonValue& rect, std::string_view key) {
  const JsonValue* value = rect.Member(key);
  if (value == nullptr || value->type != JsonValue::Type::kNumber) return std::nullopt;
  if (value->number < -1e6 || value->number > 1e6 || value->number != std::floor(value->number)) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value->number);
}

std::optional<Rect> RectOf(const JsonValue& workspace) {
  const JsonValue* rect = workspace.Member("rect");
  if (rect == nullptr) return std::nullopt;
  const auto x = Coordinate(*rect, "x"), y = Coordinate(*rect, "y");
  const auto width = Coordinate(*rect, "width"), height = Coordinate(*rect, "height");
  if (!x || !y || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  return Rect{*x, *y, *x + *width, *y + *height};
}

bool IsTrue(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.Member(key);
  return value != nullptr && value->type == JsonValue::Type::kBool && value->boolean;
}

constexpr char kIpcMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeaderSize = sizeof kIpcMagic + 8;
constexpr uint32_t kRunCommand = 0, kGetWorkspaces = 1, kSubscribe = 2;
constexpr uint32_t kWindowEvent = 0x80000003;

}  // namespace

std::optional<std::vector<Rect>> VisibleWorkspaceRects(std::string_view json) {
  JsonValue workspaces;
  if (!JsonParser(json).ParseDocument(workspaces) || workspaces.type != JsonValue::Type::kArray) {
    return std::nullopt;
  }
  std::vector<Rect> rects;
  for (const JsonValue& workspace : workspaces.items) {
    if (!IsTrue(workspace, "visible") && !IsTrue(workspace, "focused")) continue;
    if (const std::optional<Rect> rect = RectOf(workspace)) rects.push_back(*rect);
  }
  return rects;
}

bool IsFocusEvent(std::string_view json) {
  JsonValue event;
  if (!JsonParser(json).ParseDocument(event)) return false;
  const JsonValue* change = event.Member("change");
  return change != nullptr && change->type == JsonValue::Type::kString && change->text == "focus";
}

IpcSocket::~IpcSocket() {
  Close();
}

bool IpcSocket::Open(const std::string& path) {
  Close();
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return fd_ >= 0 && connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

void IpcSocket::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  frames_.Clear();
}

// The magic, the payload's length and the message type in native byte order, then the payload.
bool IpcSocket::Send(uint32_t type, std::string_view payload) {
  std::string message(kIpcMagic, sizeof kIpcMagic);
  const auto length = static_cast<uint32_t>(payload.size());
  message.append(reinterpret_cast<const char*>(&length), 4);
  message.append(reinterpret_cast<const char*>(&type), 4);
  message += payload;
  // A short request always fits an idle socket's buffer.
  return fd_ >= 0 && send(fd_, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
                         static_cast<ssize_t>(message.size());
}

bool IpcFrames::Receive(const Read& read, const IpcMessageHandler& on_message,
                        const ReceiveBudget& budget,
                        const std::function<Clock::time_point()>& clock) {
  const Clock::time_point start = clock();
  std::size_t bytes = 0;
  int handed = 0;
  const auto spent = [&] {
    return handed >= budget.messages || (handed > 0 && clock() - start >= budget.time);
  };
  // Handed messages leave the buffer together, not one by one: a flood of small ones would
  // move the rest of it each time.
  std::size_t taken = 0;
  const auto compact = [&] {
    received_.erase(0, std::exchange(taken, 0));
    return true;
  };
  for (;;) {
    while (received_.size() - taken >= kHeaderSize) {
      const char* header = received_.data() + taken;
      uint32_t length = 0, type = 0;
      std::memcpy(&length, header + sizeof kIpcMagic, 4);
      std::memcpy(&type, header + sizeof kIpcMagic + 4, 4);
      if (std::memcmp(header, kIpcMagic, sizeof kIpcMagic) != 0 || length > kMaxMessage) {
        return false;
      }
      if (received_.size() - taken < kHeaderSize + length) break;
      if (spent()) return compact();
      const std::string_view message(header + kHeaderSize, length);
      taken += kHeaderSize + length;
      ++handed;
      if (!on_message(type, message)) return false;
    }
    compact();
    if (bytes >= budget.bytes || spent()) return true;
    char chunk[4096];
    const long got = read(chunk, std::min(sizeof chunk, budget.bytes - bytes));
    if (got == 0) return false;
    if (got < 0) return true;
    bytes += static_cast<std::size_t>(got);
    received_.append(chunk, static_cast<std::size_t>(got));
  }
}

bool IpcSocket::Receive(const IpcMessageHandler& on_message, const ReceiveBudget& budget) {
  const auto read = [this](char* into, std::size_t size) -> long {
    const ssize_t got = fd_ < 0 ? 0 : recv(fd_, into, size, MSG_DONTWAIT);
    if (got >= 0) return got;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : 0;
  };
  return frames_.Receive(read, on_message, budget, clock_);
}

void RetryPlan::Failed(Clock::time_point now) {
  ++failures_;
  next_ = now + std::min(kRetry * (1 << std::min(failures_ - 1, 5)), kMaxRetry);
}

void RetryPlan::Succeeded(Clock::time_point next) {
  failures_ = 0;
  next_ = next;
}

WorkspaceWatch::WorkspaceWatch(std::string socket_path) : path_(std::move(socket_path)) {}

void WorkspaceWatch::Fail(Clock::time_point now) {
  socket_.Close();
  waiting_ = false;
  // What the window manager said last may no longer hold; the struts are the better guess.
  if (!rects_.empty()) changed_ = true;
  rects_.clear();
  retry_.Failed(now);
}

bool WorkspaceWatch::Answered(uint32_t type, std::string_view payload) {
  if (type != kGetWorkspaces || !waiting_) return false;
  std::optional<std::vector<Rect>> rects = VisibleWorkspaceRects(payload);
  if (!rects) return false;
  if (*rects != rects_) changed_ = true;
  rects_ = std::move(*rects);
  waiting_ = false;
  retry_.Succeeded(asked_at_ + kRetry);
  return true;
}

bool WorkspaceWatch::Poll(Clock::time_point now) {
  if (waiting_) {
    const bool received =
        socket_.Receive([this](uint32_t type, std::string_view m) { return Answered(type, m); });
    if (!received || (waiting_ && now - asked_at_ > kDeadline)) Fail(now);
  }
  if (!waiting_ && retry_.Due(now)) {
    if ((socket_.fd() < 0 && !socket_.Open(path_)) || !socket_.Send(kGetWorkspaces, {})) {
      Fail(now);
    } else {
      waiting_ = true;
      asked_at_ = now;
    }
  }
  return std::exchange(changed_, false);
}

void WorkspaceWatch::AwaitFirst(std::chrono::milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  Poll(Clock::now());
  while (waiting_ && Clock::now() < end) {
    pollfd readable{socket_.fd(), POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    poll(&readable, 1, static_cast<int>(left.count()) + 1);
    Poll(Clock::now());
  }
  changed_ = false;
}

FocusWatch::FocusWatch(std::string socket_path) : path_(std::move(socket_path)) {}

void FocusWatch::Fail(Clock::time_point now) {
  socket_.Close();
  subscribing_ = false;
  unanswered_ = 0;
  retry_.Failed(now);
}

void FocusWatch::Command(std::string_view command, Clock::time_point now) {
  if (socket_.Send(kRunCommand, command)) {
    ++unanswered_;
  } else {
    Fail(now);
  }
}

void FocusWatch::Unfocus(Clock::time_point now) {
  unfocusing_ = true;
  unfocus_asked_at_ = now;
  Command("focus parent", now);
}

void FocusWatch::Refocus(Clock::time_point now) {
  Command("focus child", now);
}

FocusWatch::Events FocusWatch::AwaitAnswers(std::chrono::milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  Events events = Poll(Clock::now());
  while (Waiting() && Clock::now() < end) {
    pollfd readable{socket_.fd(), POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    poll(&readable, 1, static_cast<int>(left.count()) + 1);
    const Events more = Poll(Clock::now());
    events.focused_elsewhere |= more.focused_elsewhere;
    events.ready_for_figure |= more.ready_for_figure;
  }
  return events;
}

void FocusWatch::Take(uint32_t type, std::string_view message, Clock::time_point now,
                      Events* events) {
  if (type == kSubscribe) {
    subscribing_ = false;
    retry_.Succeeded(now);
  } else if (type == kRunCommand) {
    if (unanswered_ > 0) --unanswered_;
    // Every command before the figure's turn is done too.
    if (unfocusing_ && unanswered_ == 0) {
      unfocusing_ = false;
      events->ready_for_figure = true;
    }
  } else if (type == kWindowEvent && !events->focused_elsewhere) {
    // One focus change a poll is as good as many: the events after it go unparsed.
    events->focused_elsewhere = IsFocusEvent(message);
  }
}

FocusWatch::Events FocusWatch::Poll(Clock::time_point now) {
  Events events;
  if (socket_.fd() >= 0) {
    const bool received = socket_.Receive([&](uint32_t type, std::string_view message) {
      Take(type, message, now, &events);
      return true;
    });
    if (!received || (subscribing_ && now - asked_at_ > WorkspaceWatch::kDeadline)) Fail(now);
  }
  // Without an answer in time the figure takes the keyboard all the same.
  if (unfocusing_ && (socket_.fd() < 0 || now - unfocus_asked_at_ > WorkspaceWatch::kDeadline)) {
    unfocusing_ = false;
    unanswered_ = 0;
    events.ready_for_figure = true;
  }
  if (socket_.fd() < 0 && retry_.Due(now)) {
    if (!socket_.Open(path_) || !socket_.Send(kSubscribe, R"(["window"])")) {
      Fail(now);
    } else {
      subscribing_ = true;
      asked_at_ = now;
    }
  }
  return events;
}

}  // namespace platform::x11
