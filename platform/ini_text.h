#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The text of an initialisation ("INI") file, in memory: named sections of key=value lines, names
// matched without regard to ASCII case. A file that starts with a UTF-16 byte-order mark (little-
// or big-endian) is worked on as UTF-8 and written back in its own encoding; any other file is
// taken byte for byte, NULs included.
namespace platform {

// Files larger than this are read only up to it and never rewritten.
inline constexpr std::int64_t kProfileRewriteLimit = std::int64_t{16} << 20;

// Without the spaces and tabs around it.
std::string_view TrimBlanks(std::string_view s);

class IniText {
 public:
  explicit IniText(std::string bytes);

  // The value of `key` in `section`: the text after the first '=' of the first matching key line
  // in the first matching section, blanks trimmed and one pair of enclosing double or single
  // quotes removed. Nullopt when the section or key is missing.
  std::optional<std::string_view> Value(std::string_view section, std::string_view key) const;

  enum class Edit {
    kChanged,
    kUnchanged,  // the value stands there already, exactly as given
    kInvalid,    // a name or the value would not read back as itself
  };
  // The file's bytes with `key` in `section` set to `value` (names trimmed, the value kept as
  // given), into `out` when kChanged. A missing section or key is added; every other byte stays.
  // New lines end as the file's first line does, or with `line_break` in a file without one.
  Edit WithValue(std::string_view section, std::string_view key, std::string_view value,
                 std::string* out, std::string_view line_break = "\n") const;

  // Names a write accepts, after trimming: no line break or NUL, no ']' in the section, no '=' in
  // the key, and no key starting with ';' or '['.
  static bool WritableNames(std::string_view section, std::string_view key);

  enum class Encoding { kBytes, kUtf16Le, kUtf16Be };

 private:
  Encoding encoding_ = Encoding::kBytes;
  std::string text_;
  std::string odd_;  // UTF-16 only: a last byte that makes no code unit
};

// Copies `text` into `buffer` as the Win32 profile functions do: cut to size-1 bytes and
// NUL-terminated; nothing when size is 0. Returns the bytes copied.
uint32_t CopyProfileString(std::string_view text, char* buffer, uint32_t size);

}  // namespace platform
