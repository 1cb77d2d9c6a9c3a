#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture.h"
#include "platform/region.h"

struct _XDisplay;

namespace platform {
class Form;
}

namespace platform::x11 {

// How a figure window meets the desktop. An X11 session wants override-redirect windows that
// no window manager touches; other sessions may need managed windows or another visual.
struct FigureStyle {
  bool override_redirect = true;
  enum class WindowType { kUtility, kNormal };
  WindowType window_type = WindowType::kUtility;
  // A 32-bit visual, transparent outside the outline: right on compositors that draw a shape
  // as a box or keep a window's first shape; the shape still decides where clicks land.
  bool translucent = false;
  // Whether and how a left click on a figure gives it the keyboard focus, which nothing else
  // gives it: in a Wayland session the keys reach the game only while it has the focus.
  enum class Focus {
    kNever,
    kActivate,  // a managed window: ask the window manager to activate it, take the X focus
    // An override-redirect window mapped again as a normal one, which a wlroots compositor
    // gives the keyboard; mapped again as before, it gives it back (on Escape, or before a
    // popup menu).
    kRemap,
  };
  Focus focus_on_click = Focus::kNever;
  // Device pixels to one of a form's, each way: every figure is drawn that many times as large.
  int scale = 1;
  // The program's icon, which every figure carries; none when null.
  const Picture* icon = nullptr;
  // The game's name: every figure's WM_CLASS class, and in lower case its instance.
  std::string name;
};

struct ScreenPoint {
  int x = 0, y = 0;
};

// What the figures hand back to the backend. mouse_down and close_box are called at once, while
// the figures read their connection: the backend defers them to its loop and checks that the
// form still takes input. The Win32 figures defer and filter them themselves (their window
// procedure must not run the game) and have their place pushed, where these pull it (origin).
struct FigureInput {
  std::function<void(Form&, int button, int shift, int x, int y)> mouse_down;
  std::function<void(Form&)> close_box;
  // The screen position of the form's client origin (0, 0): the primary monitor's corner, and
  // below it what keeps the ground line on the panel's edge at any scale.
  std::function<ScreenPoint()> origin;
  // The monitors or the work area may have changed: a panel came, went or changed its strut,
  // or the screen was reconfigured.
  std::function<void()> desktop_changed;
  // For FigureStyle::Focus::kRemap: a left click asks for the keyboard focus, which the backend
  // then gives with Figures::TakeFocus once the compositor is ready for it. Without it, the click
  // takes the focus at once.
  std::function<void(Form&)> wants_focus;
  // A figure gave back the keyboard focus it took (Escape, a popup menu, hidden).
  std::function<void()> focus_released;
  // For FigureStyle::Focus::kActivate: the figure that had the keyboard focus lost it to
  // another window (a click on it).
  std::function<void()> focus_lost;
};

// The borderless forms as plain X windows on an X connection of their own: the picture as the
// window's background pixmap, the outline through XShape, nothing the server must ask us to
// repaint. They keep themselves on top of other windows, except a full-screen active one, and
// step out while it covers them.
class Figures {
 public:
  // Opens the connection named by DISPLAY and checks its visual. On failure prints one line on
  // stderr and returns null; `visual_ok` tells whether it was the visual that failed.
  static std::unique_ptr<Figures> Open(const FigureStyle& style, FigureInput input,
                                       bool* visual_ok);
  ~Figures();

  int ConnectionFd() const;
  // The style's icon as every figure's _NET_WM_ICON; empty without one.
  const std::vector<long>& Icon() const;
  // Tells apart the windows of this process on another connection (Qt's, by its resource id
  // base and mask): they never count as another program covering the figures.
  void SetOwnClient(unsigned long resource_base, unsigned long resource_mask);
  // Whether `window` is one of this process's: a figure, or a window of an own client.
  bool Owns(unsigned long window) const;

  void Add(Form& form);
  void Remove(Form& form);
  // Notes what changed; nothing is sent before SendChanges.
  void MarkChanged(Form& form, uint32_t changes);
  // Sends what changed since the last call, at most one move and one shape a window, and the
  // pictures of forms whose pixels changed.
  void SendChanges();
  // When SendChanges has work of its own, with nothing changed: new windows once a compositing
  // manager has settled. Nothing while there is none.
  std::optional<std::chrono::steady_clock::time_point> WakeAt() const;
  // Once a tick: back on top when another window came over the figures.
  void KeepOnTop();
  // Gives `form`'s figure the keyboard focus, as a left click does (see FigureInput::wants_focus).
  void TakeFocus(Form& form);
  // Gives back the keyboard focus a click gave a figure, where the figures can do so.
  void ReleaseFocus();
  // Watches these windows' struts (and the root's work area, client list and RandR
  // configuration, always) for FigureInput::desktop_changed.
  void WatchPanels(const std::vector<unsigned long>& windows);

  // Reads what the server sent and handles it; input is handed on through FigureInput.
  void ProcessEvents();
  // Sends what is buffered, and handles the events that came back meanwhile, which the socket
  // no longer announces.
  void Flush();

 private:
  struct State;
  explicit Figures(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform::x11
