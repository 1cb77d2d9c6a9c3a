#include "platform/ini_text.h"

#include <cstring>
#include <initializer_list>
#include <utility>

namespace platform {

std::string_view TrimBlanks(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t");
  // An all-blank text gives an empty view into it, never a null one.
  if (first == std::string_view::npos) return s.substr(s.size());
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

namespace {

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
    std::string_view text = TrimBlanks(data.substr(line.begin, line.end - line.begin));
    if (text.empty()) continue;
    size_t close = text[0] == '[' ? text.find(']') : std::string_view::npos;
    if (close != std::string_view::npos) {
      if (inside) break;  // the next section starts: the key is not there
      if (!EqualsNoCase(TrimBlanks(text.substr(1, close - 1)), section)) continue;
      inside = spot.has_section = true;
    } else if (!inside) {
      continue;
    }
    spot.insert_at = line.next;
    spot.insert_needs_eol = line.next == line.end;
    if (text[0] == ';' || text[0] == '[') continue;  // comments and headers are never keys
    size_t eq = text.find('=');
    if (eq == std::string_view::npos || !EqualsNoCase(TrimBlanks(text.substr(0, eq)), key)) {
      continue;
    }
    spot.has_key = true;
    spot.value_begin = static_cast<size_t>(text.data() - data.data()) + eq + 1;
    spot.value_end = line.end;
    return spot;
  }
  return spot;
}

// The value as a read gives it: trimmed, one pair of enclosing quotes removed.
std::string_view ValueAt(std::string_view text, const Spot& spot) {
  std::string_view value =
      TrimBlanks(text.substr(spot.value_begin, spot.value_end - spot.value_begin));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// `all` ended for a new section to follow: with a line break, then a blank line unless its last
// line is blank already.
std::string EndedForNewSection(std::string_view all, std::string_view eol) {
  std::string out(all);
  if (out.empty()) return out;
  if (out.back() != '\n' && out.back() != '\r') out.append(eol);
  const size_t text_end = out.size() - (out.ends_with("\r\n") ? 2 : 1);
  const size_t prev = text_end == 0 ? std::string::npos : out.find_last_of("\r\n", text_end - 1);
  const size_t text_begin = prev == std::string::npos ? 0 : prev + 1;
  if (!TrimBlanks(std::string_view(out).substr(text_begin, text_end - text_begin)).empty()) {
    out.append(eol);
  }
  return out;
}

// The text with `key` in `section` set to `value`.
std::string Edited(std::string_view all, const Spot& spot, std::string_view section,
                   std::string_view key, std::string_view value, std::string_view line_break) {
  // New lines follow the file's own style: CRLF when its first line break is one, LF when it is
  // another, `line_break` when it has none.
  const size_t first_break = all.find_first_of("\r\n");
  const std::string_view eol = first_break == std::string::npos       ? line_break
                               : all.substr(first_break, 2) == "\r\n" ? "\r\n"
                                                                      : "\n";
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
    // A new section goes at the end.
    out = EndedForNewSection(all, eol);
    add({"[", section, "]", eol, key, "=", value, eol});
  }
  return out;
}

bool HoldsLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// --- Encodings ---
// A UTF-16 file is worked on as UTF-8. Code units that are no characters (lone surrogates) pass
// as three-byte sequences of their own, and an odd last byte is kept aside, so decoding and
// encoding again gives back the very bytes that were read.

using Encoding = IniText::Encoding;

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

}  // namespace

IniText::IniText(std::string bytes) : encoding_(EncodingOf(bytes)) {
  if (encoding_ == Encoding::kBytes) {
    text_ = std::move(bytes);
  } else {
    text_ = DecodeUtf16(bytes, encoding_, &odd_);
  }
}

std::optional<std::string_view> IniText::Value(std::string_view section,
                                               std::string_view key) const {
  const Spot spot = Find(text_, TrimBlanks(section), TrimBlanks(key));
  if (!spot.has_key) return std::nullopt;
  return ValueAt(text_, spot);
}

bool IniText::WritableNames(std::string_view section, std::string_view key) {
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  return !HoldsLineBreakOrNul(section) && !HoldsLineBreakOrNul(key) &&
         section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
         !key.starts_with(';') && !key.starts_with('[');
}

IniText::Edit IniText::WithValue(std::string_view section, std::string_view key,
                                 std::string_view value, std::string* out,
                                 std::string_view line_break) const {
  if (!WritableNames(section, key) || HoldsLineBreakOrNul(value)) return Edit::kInvalid;
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  if (encoding_ != Encoding::kBytes && !(IsUtf8(section) && IsUtf8(key) && IsUtf8(value))) {
    return Edit::kInvalid;
  }
  const Spot spot = Find(text_, section, key);
  if (spot.has_key && std::string_view(text_).substr(spot.value_begin,
                                                     spot.value_end - spot.value_begin) == value) {
    return Edit::kUnchanged;
  }
  std::string text = Edited(text_, spot, section, key, value, line_break);
  *out = encoding_ == Encoding::kBytes ? std::move(text) : EncodeUtf16(text, encoding_, odd_);
  return Edit::kChanged;
}

uint32_t CopyProfileString(std::string_view text, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  const size_t n = text.size() < size - 1u ? text.size() : size - 1u;
  if (n > 0) std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<uint32_t>(n);
}

}  // namespace platform
