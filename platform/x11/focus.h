#pragma once

#include <functional>
#include <string>

#include "platform/x11/figures.h"
#include "platform/x11/parse/i3_ipc.h"

namespace platform {
class Form;
}

namespace platform::x11 {

class Connection;

// The window that has the keyboard focus, 0 when none has (the focus on nothing, the root or
// wherever the pointer is).
unsigned long FocusedWindow(Connection& x);

// sway's focus around the figures (FigureStyle::Focus::kRemap): a clicked figure takes the keys
// once sway has moved its own focus off the window that had them, and gives them back when
// sway tells of a click on another window, which nothing on X tells while a figure holds the
// keyboard.
class SwayFocus {
 public:
  explicit SwayFocus(std::string socket_path) : watch_(std::move(socket_path)) {}

  // The figures' side: a left click asks for the keys, a figure gives them back.
  void Connect(FigureInput& input);
  void Attach(Figures& figures) { figures_ = &figures; }
  // Takes sway's answers.
  void Poll();
  // Whether a clicked figure waits for sway: the answers are looked at often meanwhile.
  bool Waiting() const { return wanted_ != nullptr; }
  // The popup menu takes the keyboard when sway shows it. sway must be done moving its own
  // focus back by then (a click's `focus parent` still pending, the `focus child` of the
  // figure's release), or its focus lands on the window left behind, under the open menu.
  // Its focus then goes up off that window, so that a click on it is news on the IPC, and
  // back down once the menu has closed (AfterMenu).
  void BeforeMenu();
  void AfterMenu();
  int Fd() const { return watch_.Fd(); }
  // Told when sway says another window took the focus (a click on it).
  std::function<void()> focused_elsewhere;

 private:
  void Handle(const FocusWatch::Events& events);

  FocusWatch watch_;
  Figures* figures_ = nullptr;
  Form* wanted_ = nullptr;  // the figure clicked, until sway is ready for it to take the keys
  bool moved_ = false;      // while the figures give back the keys because of a click elsewhere
};

}  // namespace platform::x11
