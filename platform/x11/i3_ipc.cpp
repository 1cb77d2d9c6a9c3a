#include "platform/x11/i3_ipc.h"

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

#include "platform/x11/display.h"

namespace platform::x11 {

namespace {

// Just enough JSON for the IPC's answers: values kept as a small tree, nesting and size bounded.
struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject } type = Type::kNull;
  bool boolean = false;
  double number = 0;
  std::vector<std::string> keys;  // of an object, one for each of `items`
  std::vector<JsonValue> items;   // of an array or an object

  // Null both for a missing key and for a value that is no object, so callers can look into
  // unchecked input. Of duplicate keys the first one wins.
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

  // Trailing text after the value makes the whole document invalid. After a failure the tree may
  // be half built, with one key more than items, so it must not be read.
  bool ParseDocument(JsonValue& value) {
    if (!Parse(value, 0)) return false;
    SkipSpace();
    return pos_ == text_.size();
  }

 private:
  // Parse and Container call each other, so this bounds the stack: the outermost value has depth
  // 0, and one at depth 33 is refused.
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

  // Leaves the position alone when the word does not match, so that Parse can try the next one.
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
      // JSON allows no raw control characters inside a string.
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

  // Gathers the characters a number may hold, then lets strtod judge them: it must use up all of
  // them, so "1-2" fails, and "1e999" fails because the result is infinite.
  bool Number(double& out) {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && std::strchr("+-0123456789.eE", text_[pos_]) != nullptr) ++pos_;
    if (pos_ == start) return false;
    const std::string digits(text_.substr(start, pos_ - start));
    char* end = nullptr;
    out = std::strtod(digits.c_str(), &end);
    return end == digits.c_str() + digits.size() && std::isfinite(out);
  }

  bool Parse(JsonValue& value, int depth) {
    if (depth > kMaxDepth) return false;
    SkipSpace();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      value.type = object ? JsonValue::Type::kObject : JsonValue::Type::kArray;
      ++pos_;
      if (Take(object ? '}' : ']')) return true;
      do {
        if (object) {
          value.keys.emplace_back();
          if (!String(value.keys.back()) || !Take(':')) return false;
        }
        value.items.emplace_back();
        if (!Parse(value.items.back(), depth + 1)) return false;
      } while (Take(','));
      return Take(object ? '}' : ']');
    }
    if (c == '"') {
      value.type = JsonValue::Type::kString;
      std::string ignored;
      return String(ignored);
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

// A whole number from -1000000 to 1000000, or nothing. The range makes the cast to int32_t exact
// and keeps the sums in RectOf, at most 2000000, from overflowing.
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
  // Position and size become two corners: x 1920 with width 1280 gives 1920 and 3200.
  return Rect{*x, *y, *x + *width, *y + *height};
}

bool IsTrue(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.Member(key);
  return value != nullptr && value->type == JsonValue::Type::kBool && value->boolean;
}

constexpr char kIpcMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeaderSize = sizeof kIpcMagic + 8;
constexpr uint32_t kGetWorkspaces = 1;
// Receive refuses a longer payload, so a corrupt length cannot make it buffer without end.
constexpr uint32_t kMaxAnswer = 1 << 20;

}  // namespace

// Nothing when the text is no JSON array, which WorkspaceWatch takes as a failed connection; an
// empty list is a proper answer. A workspace without a usable rectangle is skipped and the others
// still count.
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

std::string IpcSocketPath(Connection& x) {
  for (const char* name : {"SWAYSOCK", "I3SOCK"}) {
    const char* path = std::getenv(name);
    if (path != nullptr && *path != '\0') return path;
  }
  const Property path(x.display(), x.root(), x.atoms().i3_socket_path, x.atoms().utf8_string, 8,
                      sizeof(sockaddr_un::sun_path));
  return std::string(path.Text());
}

WorkspaceWatch::WorkspaceWatch(std::string socket_path) : path_(std::move(socket_path)) {}

WorkspaceWatch::~WorkspaceWatch() {
  Close();
}

void WorkspaceWatch::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  waiting_ = false;
  received_.clear();
}

void WorkspaceWatch::Fail(Clock::time_point now) {
  Close();
  // What the window manager said last may no longer hold; the struts are the better guess.
  if (!rects_.empty()) changed_ = true;
  rects_.clear();
  ++failures_;
  next_ask_ = now + std::min(kRetry * (1 << std::min(failures_ - 1, 5)), kMaxRetry);
}

bool WorkspaceWatch::Connect() {
  sockaddr_un address{};
  if (path_.empty() || path_.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path_.data(), path_.size());
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return fd_ >= 0 && connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// The magic, the payload's length and the message type in native byte order, then the payload.
bool WorkspaceWatch::Ask() {
  char header[kHeaderSize];
  std::memcpy(header, kIpcMagic, sizeof kIpcMagic);
  const uint32_t length = 0;
  std::memcpy(header + sizeof kIpcMagic, &length, 4);
  std::memcpy(header + sizeof kIpcMagic + 4, &kGetWorkspaces, 4);
  // Fourteen bytes always fit an idle socket's buffer.
  return send(fd_, header, sizeof header, MSG_NOSIGNAL | MSG_DONTWAIT) ==
         static_cast<ssize_t>(sizeof header);
}

// Takes what has come; false when the exchange has failed.
bool WorkspaceWatch::Receive() {
  char chunk[4096];
  for (;;) {
    const ssize_t got = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0) return false;
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    received_.append(chunk, static_cast<std::size_t>(got));
    if (received_.size() < kHeaderSize) continue;
    uint32_t length = 0, type = 0;
    std::memcpy(&length, received_.data() + sizeof kIpcMagic, 4);
    std::memcpy(&type, received_.data() + sizeof kIpcMagic + 4, 4);
    if (std::memcmp(received_.data(), kIpcMagic, sizeof kIpcMagic) != 0 || type != kGetWorkspaces ||
        length > kMaxAnswer || received_.size() > kHeaderSize + length) {
      return false;
    }
    if (received_.size() == kHeaderSize + length) return Answered(received_.substr(kHeaderSize));
  }
}

bool WorkspaceWatch::Answered(std::string_view payload) {
  std::optional<std::vector<Rect>> rects = VisibleWorkspaceRects(payload);
  if (!rects) return false;
  if (*rects != rects_) changed_ = true;
  rects_ = std::move(*rects);
  waiting_ = false;
  received_.clear();
  failures_ = 0;
  next_ask_ = asked_at_ + kRetry;
  return true;
}

bool WorkspaceWatch::Poll(Clock::time_point now) {
  if (waiting_ && (!Receive() || (waiting_ && now - asked_at_ > kDeadline))) Fail(now);
  if (!waiting_ && now >= next_ask_) {
    if ((fd_ < 0 && !Connect()) || !Ask()) {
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
    pollfd readable{fd_, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    poll(&readable, 1, static_cast<int>(left.count()) + 1);
    Poll(Clock::now());
  }
  changed_ = false;
}

}  // namespace platform::x11
