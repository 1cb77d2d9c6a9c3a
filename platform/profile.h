#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// Initialisation-file ("INI") profile functions with the Win32 semantics the game relies on:
// named sections of key=value lines, names matched without regard to ASCII case, a missing
// file, section or key reading as empty, and a write that creates what is missing, replaces an
// existing value and leaves every other byte of the file as it was.
namespace platform {

// Copies the value of `key` in `section` into `buffer` and returns the number of bytes copied,
// not counting the terminating NUL. The value is the text after the first '=' of the first
// matching key line in the first matching section, with spaces and tabs trimmed and one pair of
// enclosing double or single quotes removed. A value that does not fit is cut to size-1 bytes.
// When the file, section or key is missing, `defaultValue` (null meaning "") is copied instead.
// A null section or key (the Win32 listing forms) is not supported and reads as "".
// Any bytes in the file are tolerated, NULs included; they are copied as they are.
uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                  char* buffer, uint32_t size, const char* path);

// Sets `key` in `section` to `value`, creating the file and the section when missing. The file
// is replaced atomically (temporary file beside it, fsync, rename), so it is never left
// half-written. Returns false, leaving the file untouched, when the file cannot be read or
// written, or when a name or the value would not read back as itself: a line break or NUL
// anywhere, ']' in the section, '=' in the key or a key starting with ';' or '['.
// A null section, key or value is refused too: deleting keys or sections is not supported.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* path);

// The same for texts that may hold a NUL, which the pointer form could not pass on.
bool WritePrivateProfileStringA(std::string_view section, std::string_view key,
                                std::string_view value, const char* path);

namespace profile_testing {
// Called after the temporary file is complete and synced, just before the rename. Returning
// false stops the write there as a crash would: the write returns false, the temporary file is
// left behind and the settings file is not touched. An empty function removes the hook.
void SetBeforeRenameHook(std::function<bool()> hook);
}  // namespace profile_testing

}  // namespace platform
