// clang-format off
// The forms first: Xlib's macros (None, Bool) would break them.
#include "platform/x11/focus.h"
#include "platform/x11/figures_state.h"
// clang-format on

#include <X11/keysym.h>

#include <chrono>
#include <utility>

namespace platform::x11 {

unsigned long FocusedWindow(Connection& x) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(x.display(), &focus, &revert);
  return focus == PointerRoot || focus == x.root() ? None : focus;
}

void Figures::State::TakeFocus(Figure& figure, Time time) {
  if (style.focus_on_click == FigureStyle::Focus::kRemap) {
    if (focus_holder == &figure) return;
    ReleaseFocus();
    SetWindowType(figure.window, FigureStyle::WindowType::kNormal);
    Remap(figure);
    focus_holder = &figure;
    return;
  }
  const Window window = figure.window;
  focus_wanted = window;
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = window;
  message.xclient.message_type = atoms.net_active_window;
  message.xclient.format = 32;
  message.xclient.data.l[0] = 1;  // from an application
  message.xclient.data.l[1] = static_cast<long>(time);
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
  XSetInputFocus(display, window, RevertToParent, time);
}

void Figures::State::Remap(Figure& figure) {
  XUnmapWindow(display, figure.window);
  XMapWindow(display, figure.window);
}

void Figures::State::ReleaseFocus() {
  Figure* holder = std::exchange(focus_holder, nullptr);
  if (holder == nullptr) return;
  SetWindowType(holder->window, style.window_type);
  if (holder->mapped) Remap(*holder);
  if (input.focus_released) input.focus_released();
}

void Figures::State::OnFocusOut(const XFocusChangeEvent& out) {
  if (!by_window.count(out.window) || out.mode == NotifyGrab || out.mode == NotifyUngrab ||
      out.detail == NotifyInferior || out.detail == NotifyPointer) {
    return;
  }
  // Another of our windows (a figure, the menu) has it: the game still has the keyboard.
  Window now = 0;
  int revert = 0;
  XGetInputFocus(display, &now, &revert);
  if (now != None && now != PointerRoot && Ours(now)) return;
  if (input.focus_lost) input.focus_lost();
}

void Figures::State::OnKeyPress(XKeyEvent& key) {
  if (focus_holder != nullptr && key.window == focus_holder->window &&
      XLookupKeysym(&key, 0) == XK_Escape) {
    ReleaseFocus();
  }
}

void Figures::TakeFocus(Form& form) {
  const auto it = state_->figures.find(&form);
  if (it != state_->figures.end() && it->second->mapped)
    state_->TakeFocus(*it->second, CurrentTime);
}

void Figures::ReleaseFocus() {
  state_->ReleaseFocus();
}

void SwayFocus::Connect(FigureInput& input) {
  input.wants_focus = [this](Form& form) {
    wanted_ = &form;
    watch_.Unfocus(std::chrono::steady_clock::now());
  };
  input.focus_released = [this] {
    if (!moved_) watch_.Refocus(std::chrono::steady_clock::now());
  };
}

void SwayFocus::Poll() {
  Handle(watch_.Poll(std::chrono::steady_clock::now()));
}

void SwayFocus::Handle(const FocusWatch::Events& events) {
  if (figures_ == nullptr) return;
  if (events.focused_elsewhere) {
    // sway's focus is where the user put it.
    moved_ = true;
    figures_->ReleaseFocus();
    moved_ = false;
    if (focused_elsewhere) focused_elsewhere();
  }
  if (events.ready_for_figure && wanted_ != nullptr) {
    figures_->TakeFocus(*wanted_);
    wanted_ = nullptr;
    figures_->SendChanges();
    figures_->Flush();
  }
}

void SwayFocus::BeforeMenu() {
  const auto now = std::chrono::steady_clock::now();
  if (wanted_ != nullptr) {
    wanted_ = nullptr;
    watch_.Refocus(now);
  }
  watch_.Unfocus(now);
  figures_->SendChanges();
  figures_->Flush();
  Handle(watch_.AwaitAnswers(WorkspaceWatch::kDeadline));
}

void SwayFocus::AfterMenu() {
  watch_.Refocus(std::chrono::steady_clock::now());
}

}  // namespace platform::x11
