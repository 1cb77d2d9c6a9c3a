#pragma once

namespace platform::x11 {

class Connection;

// The window that has the keyboard focus, 0 when none has (the focus on nothing, the root or
// wherever the pointer is).
unsigned long FocusedWindow(Connection& x);

}  // namespace platform::x11
