#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Initialisation-file ("INI") profile functions with the Win32 semantics the game relies on:
// named sections of key=value lines, names matched without regard to ASCII case, a missing
// file, section or key reading as empty, and a write that creates what is missing, replaces an
// existing value and leaves every other byte of the file as it was. A file that starts with a
// UTF-16 byte-order mark (little- or big-endian) is read and written in UTF-16, its texts
// handed in and out as UTF-8; any other file is taken byte for byte.
namespace platform {

// Files larger than this are read but never rewritten.
inline constexpr std::int64_t kProfileRewriteLimit = std::int64_t{16} << 20;

// Copies the value of `key` in `section` into `buffer` and returns the number of bytes copied,
// not counting the terminating NUL. The value is the text after the first '=' of the first
// matching key line in the first matching section, with spaces and tabs trimmed and one pair of
// enclosing double or single quotes removed. A value that does not fit is cut to size-1 bytes.
// When the file, section or key is missing, `defaultValue` (null meaning "") is copied instead.
// A null section or key (the Win32 listing forms) is not supported and reads as "".
// Any bytes in the file are tolerated, NULs included; they are copied as they are.
uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                  char* buffer, uint32_t size, const char* path);

enum class ProfileWrite {
  kWritten,
  kUnchanged,  // the value was there already, or `decide` kept the file as it was
  kInvalid,    // a name or the value would not read back as itself
  kTooLarge,   // the file is larger than kProfileRewriteLimit
  kReadOnly,   // the file's write permission is off (this binds root too)
  kFailed,     // the file could not be read, or the new one not written; errno says why
};

// Sets `key` in `section` to the value `decide` picks from the current one (as
// GetPrivateProfileStringA reads it, "" when missing); nullopt leaves the file alone. The file
// is read once, and rewritten only when the value changes: atomically, through a temporary
// file beside it that is synced and renamed into place, so it is never left half-written. A
// symbolic link, dangling or not, is written through. A temporary file left by a store that
// died is removed by the next one. Refused, leaving the file untouched: a line break or NUL in
// any text, ']' in the section, '=' in the key or a key starting with ';' or '['.
ProfileWrite UpdatePrivateProfileString(
    std::string_view section, std::string_view key, const char* path,
    const std::function<std::optional<std::string>(std::string_view current)>& decide);

// The Win32 entry point: true when the value is in the file afterwards. A null section, key or
// value is refused: deleting keys or sections is not supported.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* path);

// The same for texts that may hold a NUL, which the pointer form could not pass on.
bool WritePrivateProfileStringA(std::string_view section, std::string_view key,
                                std::string_view value, const char* path);

// Whether an existing settings file may be rewritten: a regular file whose write permission is
// on, which binds root too.
bool ProfileFileWritable(const char* path);

// An advisory lock (flock) on the folder that holds a settings file, so that one process's
// read, compare and write is never interleaved with another's. Released when destroyed.
class ProfileFolderLock {
 public:
  enum class State {
    kHeld,
    kBusy,       // another process held it for the whole wait
    kNoLocking,  // the folder cannot be opened or its file system has no locks
  };
  // Waits at most `bound` for the lock.
  ProfileFolderLock(const std::string& folder, std::chrono::milliseconds bound);
  ~ProfileFolderLock();
  ProfileFolderLock(const ProfileFolderLock&) = delete;
  ProfileFolderLock& operator=(const ProfileFolderLock&) = delete;

  State state() const { return state_; }

 private:
  int fd_ = -1;
  State state_ = State::kNoLocking;
};

namespace profile_testing {
// Called after the temporary file is complete and synced, just before the rename. Returning
// false stops the write there as a crash would: the write fails, the temporary file is left
// behind and the settings file is not touched. An empty function removes the hook.
void SetBeforeRenameHook(std::function<bool()> hook);
}  // namespace profile_testing

}  // namespace platform
