/*
 * Converts UTF-8 for display; one malformed sequence turns the whole text into U+FFFD.
 */
#include "platform/win32/text.h"

#include "platform/win32/utf16.h"

namespace platform::win32 {

std::wstring ShownText(std::string_view utf8) {
  return Widen(utf8).value_or(std::wstring(1, L'\uFFFD'));
}

}  // namespace platform::win32
