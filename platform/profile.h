#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_store.h"
#include "platform/ini_text.h"

// Initialisation-file profile functions with the Win32 semantics the game relies on, over the
// installed FileStore: a missing file, section or key reads as empty, and a write creates what
// is missing, replaces an existing value and leaves every other byte of the file as it was
// (IniText holds the text rules).
namespace platform {

// Copies the value of `key` in `section` (as IniText::Value gives it) into `buffer` and returns
// the number of bytes copied, not counting the terminating NUL. A value that does not fit is cut
// to size-1 bytes. When the file, section or key is missing, `defaultValue` (null meaning "") is
// copied instead. A null section or key (the Win32 listing forms) is not supported and reads as
// "". Of a file over kProfileRewriteLimit only that much is read.
uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                  char* buffer, uint32_t size, const char* path);

// The value of `key` in `section` of `file` as GetPrivateProfileStringA finds it, uncut; nullopt
// when the file, section or key is missing or the file cannot be read.
std::optional<std::string> ProfileValue(StoredFile& file, std::string_view section,
                                        std::string_view key);

enum class ProfileWrite {
  kWritten,
  kUnchanged,  // the value was there already, or `decide` kept the file as it was
  kInvalid,    // a name or the value would not read back as itself
  kTooLarge,   // the file is larger than kProfileRewriteLimit
  kReadOnly,   // the file's write permission is off (this binds root too)
  kNotOwn,     // the file, a folder or a link on the way belongs to another user
  kFailed,     // the file could not be read, or the new one not written
};

// What UpdatePrivateProfileString came to, and the store's word on why when it failed.
struct ProfileUpdate {
  ProfileWrite outcome;
  std::string why;
};

// Picks the value to store from the current one: as GetPrivateProfileStringA reads it ("" for a
// missing section or key), or nullopt where there is no file yet. Nullopt leaves the file alone.
using ProfileDecision =
    std::function<std::optional<std::string>(std::optional<std::string_view> current)>;

// Sets `key` in `section` of `file` to the value `decide` picks. `allowed` is what
// file.CanReplace() said, asked by the caller, who may have needed it before: `decide` is asked
// only when it is kOk and the file was read whole. The file is read once, and replaced
// (StoredFile::Replace) only when the value changes. Refused before the file is touched: names
// IniText::WritableNames does not accept.
ProfileUpdate UpdatePrivateProfileString(std::string_view section, std::string_view key,
                                         StoredFile& file, const StoreResult& allowed,
                                         const ProfileDecision& decide);
// The same on the file at `path`, asking CanReplace itself.
ProfileWrite UpdatePrivateProfileString(std::string_view section, std::string_view key,
                                        const char* path, const ProfileDecision& decide);

// The Win32 entry point: true when the value is in the file afterwards. A null section, key or
// value is refused: deleting keys or sections is not supported.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* path);

// The same for texts that may hold a NUL, which the pointer form could not pass on.
bool WritePrivateProfileStringA(std::string_view section, std::string_view key,
                                std::string_view value, const char* path);

}  // namespace platform
