#include "platform/win32/win32_backend.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/forms.h"
#include "platform/native/display_scale.h"
#include "platform/win32/base_window.h"
#include "platform/win32/desktop.h"
#include "platform/win32/dialog_window.h"
#include "platform/win32/executable.h"
#include "platform/win32/figures.h"
#include "platform/win32/keys.h"
#include "platform/win32/message_box.h"
#include "platform/win32/utf16.h"

namespace platform::win32 {

namespace {

using Clock = std::chrono::steady_clock;

// Windows 10 1803 and later: a timer as precise as the clock, not the 15.6 ms system tick.
constexpr DWORD kHighResolutionTimer = 0x00000002;

void AddItems(HMENU menu, const MenuItem& parent, std::vector<MenuItem*>& items) {
  for (const auto& item : parent.Items()) {
    if (item->IsSeparator()) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else if (!item->Items().empty()) {
      HMENU sub = CreatePopupMenu();
      AddItems(sub, *item, items);
      AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub),
                  ShownText(item->Caption).c_str());
    } else {
      items.push_back(item.get());
      AppendMenuW(menu, MF_STRING, items.size(), ShownText(item->Caption).c_str());
    }
  }
}

// The window a popup menu is owned by, one for each menu: shown at the mouse with nothing to
// show. Under Wine a window that has been active, or owned a menu, turns managed when it is
// shown again, and only a shown unmanaged window holds the X focus, which brings Wine the keys.
class MenuOwner : public BaseWindow<MenuOwner> {
 public:
  static constexpr wchar_t kClassRole[] = L"MenuOwner";
  static constexpr bool kArrowCursor = false;

  explicit MenuOwner(POINT at) {
    if (!Create(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"", WS_POPUP, at.x, at.y, 1, 1, nullptr)) {
      return;
    }
    SetWindowRgn(Window(), CreateRectRgn(0, 0, 0, 0), FALSE);
    ShowWindow(Window(), SW_SHOWNOACTIVATE);
  }

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(Window(), message, wparam, lparam);
  }
};

}  // namespace

struct Win32Backend::State : BaseWindow<State> {
  // By this class (the game's name + "Owner") the installer finds a running game.
  static constexpr wchar_t kClassRole[] = L"Owner";
  static constexpr bool kArrowCursor = false;

  struct Modal {
    Form* form;
    bool done;
  };

  // The one hidden window: it owns every box, menu and dialog (a figure that owns one, or is
  // made the foreground window, turns into a managed window under Wine), takes the raw key
  // input and the figures' posted input, and hears of desktop changes: Window().
  std::unique_ptr<win32::Keys> keys;
  std::unique_ptr<Figures> figures;
  std::unordered_map<Form*, std::unique_ptr<DialogWindow>> dialogs;
  // Dialogs whose form went while one of their own handlers may still run; freed from the loop.
  std::vector<std::unique_ptr<DialogWindow>> departed;
  std::map<Timer*, Clock::time_point> timers;
  HANDLE waitable = nullptr;
  std::vector<Modal*> modals;             // innermost last
  int boxes = 0;                          // message boxes and menus open
  std::optional<MsgBoxStyle> box_style;   // of the message box open, if one is
  bool ending = false;                    // asked to close: the game ends once no box is open
  std::optional<PrimaryMonitor> desktop;  // as last read; reset when the desktop changes
  Clock::time_point desktop_read;
  GameTraits game;
  ScaledScreen scaled;
  Placement placement;
  Rect dialog_frame;           // in game pixels
  Backend* backend = nullptr;  // told of every change of the desktop

  ~State() {
    dialogs.clear();
    departed.clear();
    figures.reset();
    if (waitable != nullptr) CloseHandle(waitable);
    Destroy();
  }

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_INPUT:
        if (keys) keys->Input(reinterpret_cast<HRAWINPUT>(lparam));
        break;  // the system cleans up after DefWindowProc
      case WM_SETTINGCHANGE:
        if (wparam == SPI_SETWORKAREA) desktop.reset();
        break;
      case WM_DISPLAYCHANGE:
      case WM_DPICHANGED:
        desktop.reset();
        break;
      case Figures::kInputMessage:
        if (figures) figures->DeliverInput();
        return 0;
      // Asked to close (the installer, the task manager, a logoff): the game ends as 終了 ends
      // it, once what is running has come back to the loop.
      case WM_CLOSE:
        RequestEnd();
        return 0;
      case WM_QUERYENDSESSION:
        RequestEnd();
        return TRUE;
      case WM_ENDSESSION:
        // The process goes once this returns: no waiting for an open box.
        if (wparam) EndApplication();
        return 0;
      default:
        break;
    }
    return DefWindowProcW(Window(), message, wparam, lparam);
  }

  // The primary monitor, read again after the desktop said it changed, and once a second: Wine
  // tells a hidden window of no display change, and only its monitor information follows one.
  const ScaledScreen& Desktop() {
    const Clock::time_point now = Clock::now();
    if (desktop && now - desktop_read < std::chrono::seconds(1)) return scaled;
    desktop_read = now;
    PrimaryMonitor fresh = ReadPrimaryMonitor();
    if (desktop && fresh.geometry == desktop->geometry && fresh.work_area == desktop->work_area &&
        fresh.dpi == desktop->dpi) {
      return scaled;
    }
    desktop = fresh;
    const Rect& m = desktop->geometry;
    const Rect& w = desktop->work_area;
    // The monitor's density as a whole number, as on X11, and never so large that the bout
    // would not fit the work area.
    const int scale = std::min(
        WholeScale(desktop->dpi / 96.0),
        LargestScale(w.right - w.left, w.bottom - w.top, game.bout_width, game.bout_height));
    scaled = ScaleDown(scale, m.right - m.left, m.bottom - m.top,
                       {w.left - m.left, w.top - m.top, w.right - m.left, w.bottom - m.top});
    placement = {m.left, m.top + scaled.offset_y, scale};
    const Rect frame = DialogFrame(desktop->dpi);
    dialog_frame = {frame.left / scale, frame.top / scale, frame.right / scale,
                    frame.bottom / scale};
    figures->SetPlacement(placement);
    for (auto& [form, dialog] : dialogs) dialog->SetPlacement(placement, desktop->dpi);
    if (backend != nullptr) backend->ScreenChanged(ScreenInfoOf(scaled, dialog_frame));
    return scaled;
  }

  // Closes the open box or menu with the answer that ends the game soonest; the loop ends the
  // game then (Pump), and no new box or menu opens meanwhile.
  void RequestEnd() {
    ending = true;
    if (boxes == 0) return;
    EndMenu();
    if (box_style) CloseMessageBoxes(Window(), *box_style);
  }

  // Figures take no input while anything modal is up. They stay enabled under a dialog (they are
  // never activated), so that a click on one brings the dialog back: a window manager may offer
  // to minimise it (openbox does for every dialog under Wine), and it has no task button.
  void UpdateFigureInput() { figures->SetEnabled(boxes == 0); }

  void BringBackModal() {
    if (modals.empty()) return;
    auto it = dialogs.find(modals.back()->form);
    if (it == dialogs.end()) return;
    HWND dialog = it->second->Window();
    // Shown anew: Wine never hears that the window manager minimised it.
    ShowWindow(dialog, SW_HIDE);
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
  }

  bool AcceptsInput(const Form& form) const {
    return boxes == 0 && (modals.empty() || modals.back()->form == &form);
  }

  void SendChanges() {
    Desktop();
    figures->SendChanges();
    for (auto& [form, dialog] : dialogs) dialog->SendChanges();
  }

  void RearmWaitable() {
    if (timers.empty()) {
      CancelWaitableTimer(waitable);
      return;
    }
    Clock::time_point earliest = Clock::time_point::max();
    for (const auto& [timer, when] : timers) earliest = std::min(earliest, when);
    const auto wait = std::max(Clock::duration::zero(), earliest - Clock::now());
    // Negative: relative, in units of 100 ns; at least one so that it never means "absolute".
    LARGE_INTEGER due;
    due.QuadPart = -std::max<LONGLONG>(
        1, std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count() / 100);
    SetWaitableTimer(waitable, &due, 0, nullptr, nullptr, FALSE);
  }

  void FireDueTimers() {
    const Clock::time_point now = Clock::now();
    std::vector<Timer*> due;
    for (const auto& [timer, when] : timers) {
      if (when <= now) due.push_back(timer);
    }
    for (Timer* timer : due) {
      // An earlier handler may have disarmed it; a fire re-arms it from its own end.
      if (timers.erase(timer) == 0) continue;
      timer->Fire();
      SendChanges();
    }
    RearmWaitable();
  }

  DialogWindow* DialogOf(HWND window) {
    for (auto& [form, dialog] : dialogs) {
      HWND own = dialog->Window();
      if (window == own || IsChild(own, window)) return dialog.get();
    }
    return nullptr;
  }

  // The messages waiting now; stops early once `done` holds.
  void DispatchWaiting(const std::function<bool()>& done) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DialogWindow* dialog = DialogOf(msg.hwnd);
      // Enter presses a dialog's default button, Tab moves between its buttons.
      if (dialog == nullptr || !IsDialogMessageW(dialog->Window(), &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (done && done()) return;
    }
  }

  // Runs events until `done` holds: the messages, the timers and what the forms changed.
  void Pump(const std::function<bool()>& done) {
    for (;;) {
      // Between ticks, with no box open: no store can be half done.
      if (ending && boxes == 0) EndApplication();
      departed.clear();
      SendChanges();
      if (done && done()) return;
      MsgWaitForMultipleObjectsEx(1, &waitable, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      FireDueTimers();
      DispatchWaiting(done);
    }
  }

  void EndModals(const Form& form) {
    for (Modal* modal : modals) {
      if (modal->form == &form) modal->done = true;
    }
  }
};

std::unique_ptr<Win32Backend> Win32Backend::Create(const GameTraits& game) {
  auto state = std::make_unique<State>();
  state->game = game;
  const std::wstring name = ShownText(game.name);
  ClassPrefix() = name;
  // Unowned, so that it hears the broadcasts of desktop changes; never shown.
  if (!state->Create(WS_EX_TOOLWINDOW, name.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr)) return nullptr;
  state->waitable =
      CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
  if (state->waitable == nullptr) state->waitable = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  if (state->waitable == nullptr) return nullptr;
  state->keys = std::make_unique<win32::Keys>(state->Window());

  State* s = state.get();
  FigureInput input;
  input.mailbox = state->Window();
  input.accepts_input = [s](const Form& form) { return s->AcceptsInput(form); };
  input.mouse_down = [](Form& form, int button, int shift, int x, int y) {
    form.DispatchMouseDown(button, shift, x, y);
  };
  input.close_box = [](Form& form) { form.DispatchCloseBox(); };
  input.refused_click = [s] { s->BringBackModal(); };
  state->figures = std::make_unique<Figures>(std::move(input));

  auto backend = std::unique_ptr<Win32Backend>(new Win32Backend(std::move(state)));
  // Where that cannot be read, the folder the game was started in.
  AppInfo app = RunningExecutable().value_or(AppInfo{".", ""});
  app.title = game.name;
  backend->SetApp(std::move(app));
  return backend;
}

Win32Backend::Win32Backend(std::unique_ptr<State> state) : state_(std::move(state)) {
  previous_ = SetBackend(this);
  state_->backend = this;
  state_->Desktop();
}

Win32Backend::~Win32Backend() {
  state_->timers.clear();
  SetBackend(previous_);
}

void Win32Backend::FormLoaded(Form& form) {
  if (form.Border == BorderStyle::None) {
    state_->figures->Add(form);
    return;
  }
  State* s = state_.get();
  auto dialog = std::make_unique<DialogWindow>(form, s->Window(),
                                               [s](const Form& f) { return s->AcceptsInput(f); });
  s->Desktop();
  dialog->SetPlacement(s->placement, s->desktop->dpi);
  s->dialogs[&form] = std::move(dialog);
}

void Win32Backend::FormUnloaded(Form& form) {
  state_->figures->Remove(form);
  auto it = state_->dialogs.find(&form);
  if (it != state_->dialogs.end()) {
    it->second->Detach();
    state_->departed.push_back(std::move(it->second));
    state_->dialogs.erase(it);
  }
  state_->EndModals(form);
}

void Win32Backend::FormChanged(Form& form, uint32_t changes) {
  state_->figures->MarkChanged(form, changes);
  auto it = state_->dialogs.find(&form);
  if (it != state_->dialogs.end()) it->second->MarkChanged(changes);
  if ((changes & kVisibility) && !form.Visible()) state_->EndModals(form);
}

void Win32Backend::ArmTimer(Timer& timer, int interval_ms) {
  state_->timers[&timer] = Clock::now() + std::chrono::milliseconds(interval_ms);
  state_->RearmWaitable();
}

void Win32Backend::DisarmTimer(Timer& timer) {
  state_->timers.erase(&timer);
  state_->RearmWaitable();
}

void Win32Backend::DoEvents() {
  state_->SendChanges();
  state_->DispatchWaiting({});
  state_->FireDueTimers();
  state_->SendChanges();
}

void Win32Backend::Sleep(int ms) {
  state_->SendChanges();
  GdiFlush();
  ::Sleep(static_cast<DWORD>(std::max(ms, 0)));
}

MsgBoxResult Win32Backend::ShowMessageBox(std::string_view text, std::string_view caption,
                                          MsgBoxStyle style) {
  State& s = *state_;
  // Closing: the answer that ends the game soonest, without a box.
  if (s.ending) return style == MsgBoxStyle::YesNo ? MsgBoxResult::No : MsgBoxResult::Ok;
  s.SendChanges();
  ++s.boxes;
  s.box_style = style;
  s.UpdateFigureInput();
  const MsgBoxResult answer = RunMessageBox(text, caption, style, s.Window());
  s.box_style.reset();
  --s.boxes;
  s.UpdateFigureInput();
  if (s.ending) return style == MsgBoxStyle::YesNo ? MsgBoxResult::No : MsgBoxResult::Ok;
  return answer;
}

MenuItem* Win32Backend::PopupMenu(MenuItem& menu) {
  State& s = *state_;
  if (s.ending) return nullptr;
  s.SendChanges();
  std::vector<MenuItem*> items;
  HMENU popup = CreatePopupMenu();
  if (popup == nullptr) return nullptr;
  AddItems(popup, menu, items);
  POINT at{};
  GetCursorPos(&at);
  ++s.boxes;
  s.UpdateFigureInput();
  // The menu takes the keys and closes on a click elsewhere only while its owner is the
  // foreground window; the WM_NULL after it lets the next menu open at once (TrackPopupMenu's
  // remarks). The user's click opened it, so the system lets the game take the foreground.
  UINT chosen = 0;
  {
    const MenuOwner holder(at);
    HWND menu_owner = holder.Window() != nullptr ? holder.Window() : s.Window();
    SetForegroundWindow(menu_owner);
    chosen = static_cast<UINT>(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                              at.x, at.y, 0, menu_owner, nullptr));
    PostMessageW(s.Window(), WM_NULL, 0, 0);
  }
  DestroyMenu(popup);
  --s.boxes;
  s.UpdateFigureInput();
  if (s.ending) return nullptr;
  return chosen >= 1 && chosen <= items.size() ? items[chosen - 1] : nullptr;
}

void Win32Backend::RunModal(Form& form) {
  State& s = *state_;
  State::Modal modal{&form, !(form.IsLoaded() && form.Visible())};
  s.modals.push_back(&modal);
  s.UpdateFigureInput();
  s.Pump([&modal] { return modal.done; });
  s.modals.pop_back();
  s.UpdateFigureInput();
}

void Win32Backend::RunEventLoop() {
  state_->Pump({});
}

void Win32Backend::EndProcess(int status) {
  GdiFlush();
  // At once: no handler of ours runs any more, nor the destructors of forms in static storage,
  // which would reach for windows already going.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));  // should the system refuse
}

KeySource& Win32Backend::Keys() {
  return *state_->keys;
}

}  // namespace platform::win32
