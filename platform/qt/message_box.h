#pragma once

#include <QRect>
#include <string_view>

#include "platform/backend.h"

namespace platform::x11 {
class Connection;
}

namespace platform::qt {

struct WindowIcon;

// A message box as the game's own platform shows one: a question must be answered Yes or No
// (no close box, Escape does nothing), a notice closes with OK however it is closed; no icons,
// no minimise or maximise button, the whole caption in the title bar, the button texts in the
// desktop's language, centred on `monitor` (in Qt's coordinates, `scale` device pixels to one).
// Unless `activate`, it shows without the keyboard focus (until it is clicked).
// `x11` is a connection for asking the window manager about the frame; `icon`, the program's,
// is the box's window icon.
MsgBoxResult RunMessageBox(std::string_view text, std::string_view caption, MsgBoxStyle style,
                           const QRect& monitor, int scale, bool activate, x11::Connection& x11,
                           const WindowIcon* icon);

}  // namespace platform::qt
