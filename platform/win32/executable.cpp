/*
 * Asks the system for the running module's path, cuts it at the last slash or backslash, and
 * returns folder and name as UTF-8.
 */
#include "platform/win32/executable.h"

#include <windows.h>

#include <string>

#include "platform/win32/utf16.h"

namespace platform::win32 {

std::optional<AppInfo> RunningExecutable() {
  std::wstring module(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    if (length == 0) return std::nullopt;
    // A result that fills the buffer means the path was cut short, so the buffer doubles (260,
    // 520, ...) and the call is repeated.
    if (length < module.size()) {
      module.resize(length);
      break;
    }
    module.resize(module.size() * 2);
  }
  const std::size_t slash = module.find_last_of(L"\\/");
  std::wstring folder = slash == std::wstring::npos ? L"." : module.substr(0, slash);
  if (folder.size() == 2 && folder[1] == L':') folder += L'\\';  // a drive's root keeps its "\"
  std::wstring name = slash == std::wstring::npos ? module : module.substr(slash + 1);
  const std::size_t dot = name.find_last_of(L'.');
  // A leading dot starts no extension: ".game" stays whole, while "a.b.exe" becomes "a.b".
  if (dot != std::wstring::npos && dot > 0) name.resize(dot);
  return AppInfo{Narrow(folder), Narrow(name)};
}

}  // namespace platform::win32
