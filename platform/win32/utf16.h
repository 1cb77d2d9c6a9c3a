#pragma once

#include <optional>
#include <string>
#include <string_view>

// The game's texts and paths are UTF-8; the Win32 calls take UTF-16.
namespace platform::win32 {

// Nothing for text that is not UTF-8.
std::optional<std::wstring> Widen(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);
// A text of the game as a window shows it: U+FFFD for what is not UTF-8.
std::wstring ShownText(std::string_view utf8);

}  // namespace platform::win32
