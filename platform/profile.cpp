#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

namespace platform {
namespace {

std::function<bool()>& BeforeRenameHook() {
  static std::function<bool()> hook;
  return hook;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// One line of the file: its text is [begin, end); the next line starts at `next`, after the
// line break (LF, CRLF or a lone CR), or next == end for a last line without one.
struct Line {
  size_t begin;
  size_t end;
  size_t next;
};

bool NextLine(std::string_view data, size_t pos, Line* line) {
  if (pos >= data.size()) return false;
  size_t brk = data.find_first_of("\r\n", pos);
  if (brk == std::string_view::npos) {
    *line = {pos, data.size(), data.size()};
    return true;
  }
  size_t next = brk + 1;
  if (data[brk] == '\r' && next < data.size() && data[next] == '\n') ++next;
  *line = {pos, brk, next};
  return true;
}

// Where a key stands in the file, or where it would go.
struct Spot {
  bool has_section = false;
  size_t insert_at = 0;           // after the section's last non-blank line and its line break
  bool insert_needs_eol = false;  // that line ends the file without a line break
  bool has_key = false;
  size_t value_begin = 0;  // just after the '='
  size_t value_end = 0;    // the end of the line's text
};

Spot Find(std::string_view data, std::string_view section, std::string_view key) {
  Spot spot;
  bool inside = false;
  size_t pos = data.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // an editor's UTF-8 mark
  Line line;
  while (NextLine(data, pos, &line)) {
    pos = line.next;
    std::string_view text = Trim(data.substr(line.begin, line.end - line.begin));
    if (text.empty()) continue;
    size_t close = text[0] == '[' ? text.find(']') : std::string_view::npos;
    if (close != std::string_view::npos) {
      if (inside) break;  // the next section starts: the key is not there
      if (!EqualsNoCase(Trim(text.substr(1, close - 1)), section)) continue;
      inside = spot.has_section = true;
    } else if (!inside) {
      continue;
    }
    spot.insert_at = line.next;
    spot.insert_needs_eol = line.next == line.end;
    if (text[0] == ';' || text[0] == '[') continue;  // comments and headers are never keys
    size_t eq = text.find('=');
    if (eq == std::string_view::npos || !EqualsNoCase(Trim(text.substr(0, eq)), key)) continue;
    spot.has_key = true;
    spot.value_begin = static_cast<size_t>(text.data() - data.data()) + eq + 1;
    spot.value_end = line.end;
    return spot;
  }
  return spot;
}

enum class Load { kOk, kMissing, kError };

// Reads a whole regular file. Anything else (a directory, a FIFO, a device) is an error, so a
// read can never block or run forever.
Load LoadFile(const char* path, std::string* out, struct stat* st) {
  out->clear();
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? Load::kMissing : Load::kError;
  Load result = Load::kOk;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    result = Load::kError;
  } else {
    out->reserve(static_cast<size_t>(st->st_size));
    char chunk[1 << 16];
    for (;;) {
      ssize_t n = read(fd, chunk, sizeof chunk);
      if (n > 0) {
        out->append(chunk, static_cast<size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        result = Load::kError;
        break;
      }
    }
  }
  close(fd);
  return result;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Puts `content` in place of `target` in one step: the old file stays whole until the rename.
bool ReplaceFile(const std::string& target, std::string_view content, const struct stat* old) {
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok =
      WriteAll(fd, content) && (!old || fchmod(fd, old->st_mode & 07777) == 0) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  if (auto& hook = BeforeRenameHook(); hook && !hook()) return false;
  if (rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable; the new content is already safe, so this is best effort.
  int dir = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

bool HoldsLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void CopyCut(std::string_view text, char* buffer, uint32_t size, uint32_t* copied) {
  size_t n = text.size() < size - 1u ? text.size() : size - 1u;
  if (n > 0) std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  *copied = static_cast<uint32_t>(n);
}

}  // namespace

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                  char* buffer, uint32_t size, const char* path) {
  if (!buffer || size == 0) return 0;
  uint32_t copied = 0;
  if (!section || !key) {
    CopyCut({}, buffer, size, &copied);
    return copied;
  }
  std::string_view value = defaultValue ? defaultValue : "";
  std::string data;
  struct stat st;
  if (path && LoadFile(path, &data, &st) == Load::kOk) {
    Spot spot = Find(data, Trim(section), Trim(key));
    if (spot.has_key) {
      value =
          Trim(std::string_view(data).substr(spot.value_begin, spot.value_end - spot.value_begin));
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
    }
  }
  CopyCut(value, buffer, size, &copied);
  return copied;
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* path) {
  if (!section || !key || !value) return false;
  return WritePrivateProfileStringA(std::string_view(section), std::string_view(key),
                                    std::string_view(value), path);
}

bool WritePrivateProfileStringA(std::string_view section, std::string_view key,
                                std::string_view value, const char* path) {
  section = Trim(section);
  key = Trim(key);
  if (!path || !*path || HoldsLineBreakOrNul(section) || HoldsLineBreakOrNul(key) ||
      HoldsLineBreakOrNul(value) || section.find(']') != std::string_view::npos ||
      key.find('=') != std::string_view::npos || key.starts_with(';') || key.starts_with('[')) {
    return false;
  }

  // Write through a symbolic link rather than replace it.
  std::string target = path;
  if (char* real = realpath(path, nullptr)) {
    target = real;
    std::free(real);
  }
  std::string data;
  struct stat st;
  Load load = LoadFile(target.c_str(), &data, &st);
  if (load == Load::kError) return false;  // never overwrite what could not be read
  // A read-only settings file stays as it is, as on Windows, although the rename could replace it.
  if (load == Load::kOk && access(target.c_str(), W_OK) != 0) return false;

  // New lines follow the file's own style: CRLF when its first line break is one, LF otherwise.
  size_t first_break = data.find_first_of("\r\n");
  std::string_view eol =
      first_break != std::string::npos && data.compare(first_break, 2, "\r\n") == 0 ? "\r\n" : "\n";
  Spot spot = Find(data, section, key);
  std::string out;
  out.reserve(data.size() + section.size() + key.size() + value.size() + 16);
  auto add = [&out](std::initializer_list<std::string_view> parts) {
    for (std::string_view p : parts) out.append(p);
  };
  std::string_view all = data;
  if (spot.has_key) {
    add({all.substr(0, spot.value_begin), value, all.substr(spot.value_end)});
  } else if (spot.has_section) {
    add({all.substr(0, spot.insert_at), spot.insert_needs_eol ? eol : "", key, "=", value, eol,
         all.substr(spot.insert_at)});
  } else {
    // A new section goes at the end, after a blank line unless the file ends with one.
    out = data;
    if (!out.empty()) {
      if (out.back() != '\n' && out.back() != '\r') out.append(eol);
      size_t text_end = out.size() - (out.ends_with("\r\n") ? 2 : 1);
      size_t prev = text_end == 0 ? std::string::npos : out.find_last_of("\r\n", text_end - 1);
      size_t text_begin = prev == std::string::npos ? 0 : prev + 1;
      if (!Trim(std::string_view(out).substr(text_begin, text_end - text_begin)).empty()) {
        out.append(eol);
      }
    }
    add({"[", section, "]", eol, key, "=", value, eol});
  }
  return ReplaceFile(target, out, load == Load::kOk ? &st : nullptr);
}

namespace profile_testing {
void SetBeforeRenameHook(std::function<bool()> hook) {
  BeforeRenameHook() = std::move(hook);
}
}  // namespace profile_testing

}  // namespace platform
