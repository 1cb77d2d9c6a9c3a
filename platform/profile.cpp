#include "platform/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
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

enum class Load { kOk, kMissing, kError, kTooLarge };

// Reads a whole regular file. Anything else (a directory, a FIFO, a device) is an error, so a
// read can never block or run forever. A file above `limit` bytes is not read at all.
Load LoadFile(const char* path, std::string* out, struct stat* st, int64_t limit) {
  out->clear();
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? Load::kMissing : Load::kError;
  Load result = Load::kOk;
  if (fstat(fd, st) != 0) {
    result = Load::kError;
  } else if (!S_ISREG(st->st_mode)) {
    errno = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
    result = Load::kError;
  } else if (st->st_size > limit) {
    result = Load::kTooLarge;
  } else {
    out->resize(static_cast<size_t>(st->st_size));
    size_t filled = 0;
    for (;;) {
      if (filled == out->size()) out->resize(out->size() + (1 << 16));  // it grew meanwhile
      ssize_t n = read(fd, out->data() + filled, out->size() - filled);
      if (n > 0) {
        filled += static_cast<size_t>(n);
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        result = Load::kError;
        break;
      }
    }
    out->resize(filled);
  }
  int saved = errno;
  close(fd);
  errno = saved;
  return result;
}

// --- Encodings ---
// A UTF-16 file is worked on as UTF-8. Code units that are no characters (lone surrogates) pass
// as three-byte sequences of their own, and an odd last byte is kept aside, so decoding and
// encoding again gives back the very bytes that were read.

enum class Encoding { kBytes, kUtf16Le, kUtf16Be };

Encoding EncodingOf(std::string_view data) {
  if (data.starts_with("\xFF\xFE")) return Encoding::kUtf16Le;
  if (data.starts_with("\xFE\xFF")) return Encoding::kUtf16Be;
  return Encoding::kBytes;
}

void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The UTF-8 text of UTF-16 bytes; `odd` receives a last byte that makes no code unit.
std::string DecodeUtf16(std::string_view data, Encoding encoding, std::string* odd) {
  const bool little = encoding == Encoding::kUtf16Le;
  auto unit = [&](size_t i) {
    const auto a = static_cast<unsigned char>(data[i]);
    const auto b = static_cast<unsigned char>(data[i + 1]);
    return static_cast<uint32_t>(little ? a | (b << 8) : (a << 8) | b);
  };
  std::string out;
  out.reserve(data.size());
  const size_t units = data.size() / 2;
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = unit(2 * i);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
      const uint32_t low = unit(2 * i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(u, &out);
  }
  odd->assign(data.substr(units * 2));
  return out;
}

void AppendUnit(uint32_t u, bool little, std::string* out) {
  const auto hi = static_cast<char>(u >> 8);
  const auto lo = static_cast<char>(u & 0xFF);
  out->push_back(little ? lo : hi);
  out->push_back(little ? hi : lo);
}

// Back to UTF-16: the exact inverse of DecodeUtf16 for its own output, and a plain encoder
// for well-formed UTF-8.
std::string EncodeUtf16(std::string_view text, Encoding encoding, std::string_view odd) {
  const bool little = encoding == Encoding::kUtf16Le;
  std::string out;
  out.reserve(text.size() * 2 + odd.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len && i + k < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += len;
    if (cp >= 0x10000) {
      AppendUnit(0xD800 + ((cp - 0x10000) >> 10), little, &out);
      AppendUnit(0xDC00 + ((cp - 0x10000) & 0x3FF), little, &out);
    } else {
      AppendUnit(cp, little, &out);
    }
  }
  out.append(odd);
  return out;
}

// Whether a text is well-formed UTF-8 (no surrogates, no overlong forms), as texts written
// into a UTF-16 file must be.
bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c < 0xE0) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c < 0xF0) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c < 0xF5) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += len;
  }
  return true;
}

// A file's content as the parser sees it.
struct Content {
  Encoding encoding = Encoding::kBytes;
  std::string text;
  std::string odd;  // UTF-16 only: a last byte that makes no code unit
};

Content Decode(std::string data) {
  Content c;
  c.encoding = EncodingOf(data);
  if (c.encoding == Encoding::kBytes) {
    c.text = std::move(data);
  } else {
    c.text = DecodeUtf16(data, c.encoding, &c.odd);
  }
  return c;
}

std::string Encode(const Content& c, std::string text) {
  return c.encoding == Encoding::kBytes ? std::move(text) : EncodeUtf16(text, c.encoding, c.odd);
}

// --- Writing ---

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

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write lands in: symbolic links followed to their end, even to a target that does
// not exist yet. Empty (errno set) for a loop.
std::string ResolveLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return path;
    link.resize(static_cast<size_t>(n));
    path = link.starts_with('/') ? link : FolderOf(path) + "/" + link;
  }
  errno = ELOOP;
  return {};
}

// Temporary files are named "<name>.tmp<pid>-<n>" and held under flock while they are written.
// One whose lock can be taken belongs to a store that died: it is removed.
bool IsTemporaryOf(std::string_view entry, std::string_view name) {
  if (!entry.starts_with(name) || !entry.substr(name.size()).starts_with(".tmp")) return false;
  entry.remove_prefix(name.size() + 4);
  const size_t dash = entry.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == entry.size()) return false;
  return entry.find_first_not_of("0123456789-") == std::string_view::npos &&
         entry.find('-', dash + 1) == std::string_view::npos;
}

void RemoveLeftovers(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const int dfd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (!IsTemporaryOf(entry->d_name, name)) continue;
    const int fd = openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        fstatat(dfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      unlinkat(dfd, entry->d_name, 0);
    }
    close(fd);
  }
  closedir(dir);
}

// Creates a temporary file beside `target` and takes its lock; -1 when none can be made.
int CreateTemporary(const std::string& target, std::string* temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // A leftover sweep may have taken it for a dead store's in the instant before the lock.
    struct stat st;
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Puts `content` in place of `target` in one step: the old file stays whole until the rename.
bool ReplaceFile(const std::string& target, std::string_view content, const struct stat* old) {
  RemoveLeftovers(FolderOf(target), NameOf(target));
  std::string temp;
  const int fd = CreateTemporary(target, &temp);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, content);
  if (ok && old) {
    // Root storing a user's file gives it back to the user.
    if (geteuid() == 0) (void)!fchown(fd, old->st_uid, old->st_gid);
    ok = fchmod(fd, old->st_mode & 07777) == 0;
  }
  ok = ok && fsync(fd) == 0;
  if (!ok) {
    const int saved = errno;
    unlink(temp.c_str());
    close(fd);
    errno = saved;
    return false;
  }
  if (auto& hook = BeforeRenameHook(); hook && !hook()) {
    close(fd);
    errno = EINTR;
    return false;
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    unlink(temp.c_str());
    close(fd);
    errno = saved;
    return false;
  }
  close(fd);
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

// The value as a read gives it: trimmed, one pair of enclosing quotes removed.
std::string_view ValueAt(std::string_view text, const Spot& spot) {
  std::string_view value = Trim(text.substr(spot.value_begin, spot.value_end - spot.value_begin));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// The file's text with `key` in `section` set to `value`.
std::string WithValue(std::string_view all, const Spot& spot, std::string_view section,
                      std::string_view key, std::string_view value) {
  // New lines follow the file's own style: CRLF when its first line break is one, LF otherwise.
  size_t first_break = all.find_first_of("\r\n");
  std::string_view eol =
      first_break != std::string::npos && all.substr(first_break, 2) == "\r\n" ? "\r\n" : "\n";
  std::string out;
  out.reserve(all.size() + section.size() + key.size() + value.size() + 16);
  auto add = [&out](std::initializer_list<std::string_view> parts) {
    for (std::string_view p : parts) out.append(p);
  };
  if (spot.has_key) {
    add({all.substr(0, spot.value_begin), value, all.substr(spot.value_end)});
  } else if (spot.has_section) {
    add({all.substr(0, spot.insert_at), spot.insert_needs_eol ? eol : "", key, "=", value, eol,
         all.substr(spot.insert_at)});
  } else {
    // A new section goes at the end, after a blank line unless the file ends with one.
    out = all;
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
  return out;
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
  Content content;
  if (path && LoadFile(path, &data, &st, INT64_MAX) == Load::kOk) {
    content = Decode(std::move(data));
    Spot spot = Find(content.text, Trim(section), Trim(key));
    if (spot.has_key) value = ValueAt(content.text, spot);
  }
  CopyCut(value, buffer, size, &copied);
  return copied;
}

ProfileWrite UpdatePrivateProfileString(
    std::string_view section, std::string_view key, const char* path,
    const std::function<std::optional<std::string>(std::string_view current)>& decide) {
  section = Trim(section);
  key = Trim(key);
  if (!path || !*path || HoldsLineBreakOrNul(section) || HoldsLineBreakOrNul(key) ||
      section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
      key.starts_with(';') || key.starts_with('[')) {
    return ProfileWrite::kInvalid;
  }
  const std::string target = ResolveLinks(path);
  if (target.empty()) return ProfileWrite::kFailed;
  std::string data;
  struct stat st;
  const Load load = LoadFile(target.c_str(), &data, &st, kProfileRewriteLimit);
  if (load == Load::kError) return ProfileWrite::kFailed;  // never overwrite what could not be read
  if (load == Load::kTooLarge) return ProfileWrite::kTooLarge;
  // A read-only settings file stays as it is, as on Windows, although the rename could replace
  // it, and although root could write it.
  if (load == Load::kOk && !ProfileFileWritable(target.c_str())) return ProfileWrite::kReadOnly;

  const Content content = Decode(std::move(data));
  const Spot spot = Find(content.text, section, key);
  const std::optional<std::string> value =
      decide(spot.has_key ? ValueAt(content.text, spot) : std::string_view());
  if (!value) return ProfileWrite::kUnchanged;
  if (HoldsLineBreakOrNul(*value) || (content.encoding != Encoding::kBytes &&
                                      !(IsUtf8(section) && IsUtf8(key) && IsUtf8(*value)))) {
    return ProfileWrite::kInvalid;
  }
  if (spot.has_key &&
      std::string_view(content.text).substr(spot.value_begin, spot.value_end - spot.value_begin) ==
          *value) {
    return ProfileWrite::kUnchanged;
  }
  const std::string out = Encode(content, WithValue(content.text, spot, section, key, *value));
  return ReplaceFile(target, out, load == Load::kOk ? &st : nullptr) ? ProfileWrite::kWritten
                                                                     : ProfileWrite::kFailed;
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* path) {
  if (!section || !key || !value) return false;
  return WritePrivateProfileStringA(std::string_view(section), std::string_view(key),
                                    std::string_view(value), path);
}

bool WritePrivateProfileStringA(std::string_view section, std::string_view key,
                                std::string_view value, const char* path) {
  const ProfileWrite result = UpdatePrivateProfileString(
      section, key, path, [value](std::string_view) { return std::string(value); });
  return result == ProfileWrite::kWritten || result == ProfileWrite::kUnchanged;
}

bool ProfileFileWritable(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 &&
         faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

ProfileFolderLock::ProfileFolderLock(const std::string& folder, std::chrono::milliseconds bound) {
  fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      state_ = State::kHeld;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      state_ = State::kBusy;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

ProfileFolderLock::~ProfileFolderLock() {
  if (fd_ >= 0) close(fd_);
}

namespace profile_testing {
void SetBeforeRenameHook(std::function<bool()> hook) {
  BeforeRenameHook() = std::move(hook);
}
}  // namespace profile_testing

}  // namespace platform
