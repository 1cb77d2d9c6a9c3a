/*
 * Asks sway over its IPC socket for the workspaces and returns the focused one's rectangle as the
 * work area. SwayWorkArea drives it: AskSway opens a connection for a single request and closes it
 * again, JsonParser turns the answer into a tree of JsonValue, and FocusedWorkspaceRect picks the
 * rectangle out of that tree. The calls block, within the socket's timeouts, and no state outlives
 * them. Failures along the way, from an unset SWAYSOCK to malformed JSON, come out as an empty
 * optional.
 */
#include "platform/x11/sway_ipc.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform::x11 {

namespace {

// Just enough JSON for sway's answers: values kept as a small tree, nesting and size bounded.
struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject } type = Type::kNull;
  bool boolean = false;
  double number = 0;
  std::vector<std::string> keys;  // of an object, one for each of `items`
  std::vector<JsonValue> items;   // of an array or an object

  // Null for a value that is not an object as well as for a missing key, so callers need no type
  // check first. Of duplicate keys the first wins.
  const JsonValue* Member(std::string_view key) const {
    if (type != Type::kObject) return nullptr;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return &items[i];
    }
    return nullptr;
  }
};

// A recursive descent over the text with `pos_` as the one cursor. A failed parse leaves the
// cursor and the half-built value where they were, so the value is to be used only after
// ParseDocument returned true, which also demands that nothing but white space follows the value.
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
      // JSON allows control characters in a string only as escapes.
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

  bool Parse(JsonValue& value, int depth) {
    // The recursion is as deep as the nesting, so this bounds the stack an answer can use: depths
    // 0 to 32 pass.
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
        // The reference to the new item stays valid during the recursion because the nested call
        // grows only that item's own vectors, not this one. A trailing comma, as in "[1,]", fails
        // there: the bracket starts no value.
        value.items.emplace_back();
        if (!Parse(value.items.back(), depth + 1)) return false;
      } while (Take(','));
      return Take(object ? '}' : ']');
    }
    if (c == '"') {
      value.type = JsonValue::Type::kString;
      // The string is checked and stepped over but its text is not stored, since no caller reads a
      // string value; a JsonValue of type kString says only that one stood there.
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
    // The type is already kNull by default.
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
  // The range keeps the cast and a later sum such as x + width (at most 2,000,000) well inside
  // int32_t, and the comparison with floor refuses fractions such as 10.5.
  if (value->number < -1e6 || value->number > 1e6 || value->number != std::floor(value->number)) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value->number);
}

// Single characters, not a string literal, so that sizeof is 6 without a terminating zero; the
// header offsets below are built on it.
constexpr char kIpcMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr uint32_t kGetWorkspaces = 1;
constexpr uint32_t kMaxAnswer = 1 << 20;

bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // A stream socket may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
    // connection closed by sway into an error here instead of a SIGPIPE that would end the game.
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent, size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool ReceiveAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = recv(fd, data, size, 0);
    // Zero means that the other side closed before `size` bytes had come; a timeout arrives as -1.
    // Both fail the whole read.
    if (got <= 0) return false;
    data += got, size -= static_cast<std::size_t>(got);
  }
  return true;
}

// One request and its answer on sway's IPC socket: the magic, the payload's length and the
// message type in native byte order, then the payload.
std::optional<std::string> AskSway(uint32_t type) {
  const char* path = std::getenv("SWAYSOCK");
  sockaddr_un address{};
  // A path as long as sun_path is refused too, as the strcpy below also writes the terminating
  // zero.
  if (path == nullptr || *path == '\0' || std::strlen(path) >= sizeof address.sun_path) {
    return std::nullopt;
  }
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  // A compositor that does not answer must not stop the game.
  const timeval timeout{0, 500 * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  std::optional<std::string> answer;
  // 14 bytes: magic at 0, length at 6, type at 10. The two numbers are not aligned there, so they
  // go in and out by memcpy.
  char header[sizeof kIpcMagic + 8];
  std::memcpy(header, kIpcMagic, sizeof kIpcMagic);
  const uint32_t length = 0;
  std::memcpy(header + sizeof kIpcMagic, &length, 4);
  std::memcpy(header + sizeof kIpcMagic + 4, &type, 4);
  // The steps run in this order and stop at the first failure. The answer's header has the
  // request's layout and overwrites it in the same buffer, which is free once the request is sent.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      SendAll(fd, header, sizeof header) && ReceiveAll(fd, header, sizeof header) &&
      std::memcmp(header, kIpcMagic, sizeof kIpcMagic) == 0) {
    uint32_t answer_length = 0, answer_type = 0;
    std::memcpy(&answer_length, header + sizeof kIpcMagic, 4);
    std::memcpy(&answer_type, header + sizeof kIpcMagic + 4, 4);
    // The length comes from the other side, so it is held to 1 MiB before a buffer of that size is
    // allocated.
    if (answer_type == type && answer_length <= kMaxAnswer) {
      std::string payload(answer_length, '\0');
      if (ReceiveAll(fd, payload.data(), payload.size())) answer = std::move(payload);
    }
  }
  // Success and failure after socket() both come through here; a return added above would leak the
  // descriptor.
  close(fd);
  return answer;
}

}  // namespace

std::optional<Rect> FocusedWorkspaceRect(std::string_view json) {
  JsonValue workspaces;
  if (!JsonParser(json).ParseDocument(workspaces) || workspaces.type != JsonValue::Type::kArray) {
    return std::nullopt;
  }
  for (const JsonValue& workspace : workspaces.items) {
    const JsonValue* focused = workspace.Member("focused");
    const JsonValue* rect = workspace.Member("rect");
    if (focused == nullptr || focused->type != JsonValue::Type::kBool || !focused->boolean ||
        rect == nullptr) {
      continue;
    }
    const auto x = Coordinate(*rect, "x"), y = Coordinate(*rect, "y");
    const auto width = Coordinate(*rect, "width"), height = Coordinate(*rect, "height");
    // The first focused workspace with a rectangle decides: if its numbers are unusable the answer
    // is nothing, and no other workspace is tried.
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    // Rect takes edges, not a size: x 0, y 30, width 1920, height 1050 become 0, 30, 1920, 1080.
    return Rect{*x, *y, *x + *width, *y + *height};
  }
  return std::nullopt;
}

std::optional<Rect> SwayWorkArea() {
  const std::optional<std::string> answer = AskSway(kGetWorkspaces);
  return answer ? FocusedWorkspaceRect(*answer) : std::nullopt;
}

}  // namespace platform::x11
