/*
 * Converts between UTF-8 and UTF-16 through the system, asking for the length first and then
 * filling a string of that size.
 */
#include "platform/win32/utf16.h"

#include <windows.h>

#include <climits>

namespace platform::win32 {

std::optional<std::wstring> Widen(std::string_view utf8) {
  // The system call fails on a length of 0, which would make empty text look malformed.
  if (utf8.empty()) return std::wstring();
  if (utf8.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, out.data(), n);
  return out;
}

std::wstring ShownText(std::string_view utf8) {
  // One bad byte replaces the whole text with a single U+FFFD, not just the bad part.
  return Widen(utf8).value_or(std::wstring(1, L'\uFFFD'));
}

std::string Narrow(std::wstring_view utf16) {
  // Empty and oversized input both give an empty string, as does a failed conversion.
  if (utf16.empty() || utf16.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf16.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace platform::win32
