#pragma once

#include <string_view>

#include "platform/backend.h"

struct HWND__;

namespace platform::win32 {

// A message box owned by `owner`, top-most (or it would open behind the figures); that is its
// place in the stack only. While another program has the foreground it shows without taking it
// (Wine would hand it the focus), and a click on it activates it. Closed without an answer, a
// question is No and a notice OK.
MsgBoxResult RunMessageBox(std::string_view text, std::string_view caption, MsgBoxStyle style,
                           HWND__* owner);

// Answers every message box `owner` owns as No (a question) or OK, as its user could.
void CloseMessageBoxes(HWND__* owner, MsgBoxStyle style);

}  // namespace platform::win32
