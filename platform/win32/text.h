#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// The game's texts are UTF-8; the wide Win32 calls want UTF-16. Invalid input becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace platform::win32
