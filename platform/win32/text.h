#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// A text of the game as a window shows it: UTF-16, with U+FFFD for what is not UTF-8.
std::wstring ShownText(std::string_view utf8);

}  // namespace platform::win32
