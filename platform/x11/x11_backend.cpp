#include "platform/x11/x11_backend.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/forms.h"
#include "platform/native/display_scale.h"
#include "platform/posix/end_signals.h"
#include "platform/posix/executable.h"
#include "platform/x11/desktop.h"
#include "platform/x11/dialog_library.h"
#include "platform/x11/dialogs.h"
#include "platform/x11/display.h"
#include "platform/x11/figures.h"
#include "platform/x11/focus.h"
#include "platform/x11/keys.h"
#include "platform/x11/parse/i3_ipc.h"
#include "platform/x11/parse/scale_settings.h"
#include "platform/x11/session.h"
#include "platform/x11/single_instance.h"

namespace platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// How often sway's answers are looked at while a figure waits to take the keys.
constexpr auto kFocusPoll = std::chrono::milliseconds(10);

// The desktop's density as a whole number; the dialogs are scaled by exactly that.
int ChooseDesktopScale(Connection& x11, const GameTraits& game) {
  const ScaleSettings settings = ReadScaleSettings(x11, game.least_work_area_height);
  const ScaleChoice choice = ChooseScale(
      settings,
      LargestScale(settings.work_width, settings.work_height, game.bout_width, game.bout_height));
  if (!choice.note.empty()) std::fprintf(stderr, "%s\n", choice.note.c_str());
  return choice.scale;
}

// The executable's folder and name; from the command line where /proc cannot tell.
AppInfo ApplicationOf(const char* argv0) {
  if (auto running = posix::RunningExecutable()) return std::move(*running);
  const std::string path = argv0 != nullptr ? argv0 : "gorotta";
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

struct X11Backend::State {
  struct Modal {
    Form* form;  // null for a message box
    bool done;
  };

  std::unique_ptr<Connection> x11;   // our own, for the keys and the root's properties
  std::unique_ptr<Figures> figures;  // the borderless forms, on a connection of their own
  std::unique_ptr<x11::Keys> keys;
  std::unique_ptr<posix::EndSignals> end_signals;  // SIGTERM and the like, caught from the start
  std::unique_ptr<Dialogs> dialogs;                // from the first dialog on
  DialogHost host;
  std::unordered_set<Form*> figure_forms;
  std::map<Timer*, Clock::time_point> timers;
  std::deque<std::function<void()>> pending;  // input handed on from the figures
  std::vector<Modal*> modals;                 // dialogs and boxes, innermost last
  // The primary monitor as last read, and whether the desktop has changed since.
  std::optional<PrimaryMonitor> desktop;
  bool desktop_stale = true;
  std::unique_ptr<WorkspaceWatch> workspaces;  // i3's or sway's IPC, where there is one
  std::unique_ptr<SwayFocus> focus;            // sway's, where the figures take the keys so
  Session session = Session::kX11;
  int scale = 1;                   // device pixels to a game pixel, each way
  int least_work_area_height = 1;  // in game pixels
  Rect dialog_frame;               // in game pixels
  Backend* backend = nullptr;      // told of every change of the desktop
  // A box was answered since the last tick: the next one follows the user's own answer.
  bool box_answered = false;

  bool AcceptsInput(const Form& form) const {
    return modals.empty() || modals.back()->form == &form;
  }

  // Input of a figure runs from the event loop, not from inside the figures' event reading:
  // a press may open a popup menu with a loop of its own, or unload the form.
  void Later(Form& form, std::function<void(Form&)> action) {
    pending.push_back([this, &form, action = std::move(action)] {
      if (figure_forms.count(&form) && AcceptsInput(form)) action(form);
    });
  }

  void RunPending() {
    while (!pending.empty()) {
      const std::function<void()> action = std::move(pending.front());
      pending.pop_front();
      action();
    }
  }

  // Everything the figures owe the server, sent now, and what our own connection holds.
  void FlushFigures() {
    figures->SendChanges();
    figures->Flush();
    x11->Flush();
  }

  void FlushDisplays() {
    FlushFigures();
    if (dialogs) dialogs->Flush();
  }

  // Reads the desktop again if it changed, and tells the runtime.
  const PrimaryMonitor& Desktop() {
    if (!desktop_stale) return *desktop;
    const std::vector<Rect> none;
    PrimaryMonitor fresh = ReadPrimaryMonitor(*x11, workspaces ? workspaces->Rects() : none,
                                              least_work_area_height * scale);
    // Before the watch, which tells when a panel just read has gone already.
    desktop_stale = false;
    figures->WatchPanels(fresh.panels);
    // The figures' places are relative to the primary monitor's corner.
    if (desktop && (desktop->geometry.left != fresh.geometry.left ||
                    desktop->geometry.top != fresh.geometry.top)) {
      for (Form* form : figure_forms) figures->MarkChanged(*form, kGeometry);
    }
    desktop = std::move(fresh);
    PushScreen();
    return *desktop;
  }

  // The primary monitor in the game's pixels.
  ScaledScreen Scaled() const {
    const Rect& m = desktop->geometry;
    const Rect& w = desktop->work_area;
    return ScaleDown(scale, m.right - m.left, m.bottom - m.top,
                     {w.left - m.left, w.top - m.top, w.right - m.left, w.bottom - m.top});
  }

  // Neither Qt's work area nor the window manager's is right once there are several monitors:
  // the primary one's, in the game's own pixels whatever the scale.
  void PushScreen() {
    if (backend != nullptr && desktop) backend->ScreenChanged(ScreenInfoOf(Scaled(), dialog_frame));
  }

  // sway's bar is no X window and sway publishes no work area, nor does i3 for two monitors:
  // they are asked over their IPC, never waited for.
  void PollIpc() {
    const auto now = Clock::now();
    if (workspaces && workspaces->Poll(now)) desktop_stale = true;
    if (focus) focus->Poll();
  }

  // The sockets the loop waits on: the two X connections and the IPC's.
  std::vector<int> Fds() const {
    std::vector<int> fds = {x11->Fd(), figures->ConnectionFd()};
    if (end_signals) fds.push_back(end_signals->Fd());
    if (workspaces && workspaces->Fd() >= 0) fds.push_back(workspaces->Fd());
    if (focus && focus->Fd() >= 0) fds.push_back(focus->Fd());
    return fds;
  }

  // Reads what came on the sockets; input is handed on to run later.
  void ReadSockets(const std::vector<pollfd>& ready) {
    bool ipc = false;
    for (const pollfd& p : ready) {
      if (p.revents == 0) continue;
      if (p.fd == x11->Fd()) {
        keys->ReadSocket();
      } else if (p.fd == figures->ConnectionFd()) {
        figures->ProcessEvents();
      } else if (end_signals && p.fd == end_signals->Fd()) {
        // As 終了 does: between two steps of the game, never inside a store.
        if (end_signals->Take() != 0) EndApplication();
      } else {
        ipc = true;
      }
    }
    if (ipc) PollIpc();
  }

  // Inside a dialog's own loop: whichever socket has data is read.
  void ReadReadySockets() {
    std::vector<pollfd> fds;
    for (const int fd : Fds()) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), 0) > 0) ReadSockets(fds);
    RunPending();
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
      Desktop();
      box_answered = false;
      timer->Fire();
      PollIpc();
      RepaintChangedForms();
      figures->KeepOnTop();
    }
  }

  void RepaintChangedForms() {
    if (dialogs) dialogs->RepaintChanged();
    figures->SendChanges();
  }

  // How long the loop may wait: until the next timer, sooner while sway's answer is awaited,
  // for good when nothing is due.
  std::optional<Clock::duration> Wait() const {
    std::optional<Clock::duration> wait;
    if (!timers.empty()) {
      Clock::time_point next = Clock::time_point::max();
      for (const auto& [timer, when] : timers) next = std::min(next, when);
      wait = std::max(Clock::duration::zero(), next - Clock::now());
    }
    if (focus && focus->Waiting() && (!wait || *wait > kFocusPoll)) wait = kFocusPoll;
    // New windows once a compositing manager has settled.
    if (const auto at = figures->WakeAt()) {
      const Clock::duration left = std::max(Clock::duration::zero(), *at - Clock::now());
      if (!wait || *wait > left) wait = left;
    }
    return wait;
  }

  // One round: sends what the forms changed, waits for a socket or the next deadline, reads,
  // fires what is due, runs the input.
  void Turn() {
    FlushFigures();
    std::vector<pollfd> fds;
    for (const int fd : Fds()) fds.push_back({fd, POLLIN, 0});
    const std::optional<Clock::duration> wait = Wait();
    timespec timeout{};
    if (wait) {
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*wait).count();
      timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    const int ready = ppoll(fds.data(), fds.size(), wait ? &timeout : nullptr, nullptr);
    if (ready > 0) ReadSockets(fds);
    if (focus && focus->Waiting()) PollIpc();
    FireDueTimers();
    RunPending();
  }

  void Run(const bool* done) {
    RunPending();
    while (done == nullptr || !*done) Turn();
  }

  // The toolkit's dialogs, loaded now if they are not yet; a library that cannot be loaded
  // ends the game, since nothing it asks can be shown.
  Dialogs& ToolkitDialogs() {
    if (dialogs) return *dialogs;
    FlushFigures();
    std::string error;
    dialogs = LoadDialogs(backend->App().path, host, &error);
    if (!dialogs) {
      std::fprintf(stderr, "gorotta: cannot load %s: %s\n", kDialogsLibrary, error.c_str());
      std::fflush(nullptr);
      FlushFigures();
      std::_Exit(1);
    }
    return *dialogs;
  }

  void EndModals(const Form& form) {
    bool ended = false;
    for (Modal* modal : modals) {
      if (modal->form != &form) continue;
      modal->done = true;
      ended = true;
    }
    if (ended && dialogs) dialogs->Wake();
  }
};

std::unique_ptr<X11Backend> X11Backend::Create(int& argc, char** argv, const GameTraits& game,
                                               int& status) {
  status = kNoDisplayStatus;
  auto state = std::make_unique<State>();
  state->end_signals = posix::EndSignals::Catch();
  // The toolkit aborts on a display it cannot open; found out here and said in one line.
  state->x11 = Connection::Open();
  if (!state->x11) return nullptr;
  if (!ClaimDisplay(*state->x11)) {
    std::fprintf(stderr, "gorotta: already running on this display\n");
    status = kAlreadyRunningStatus;
    return nullptr;
  }
  state->scale = ChooseDesktopScale(*state->x11, game);
  state->least_work_area_height = game.least_work_area_height;
  State* s = state.get();
  FigureInput input;
  input.mouse_down = [s](Form& form, int button, int shift, int x, int y) {
    s->Later(form, [=](Form& f) { f.DispatchMouseDown(button, shift, x, y); });
  };
  input.close_box = [s](Form& form) { s->Later(form, [](Form& f) { f.DispatchCloseBox(); }); };
  input.origin = [s] {
    const Rect& monitor = s->Desktop().geometry;
    return ScreenPoint{monitor.left, monitor.top + s->Scaled().offset_y};
  };
  input.desktop_changed = [s] { s->desktop_stale = true; };
  input.focus_lost = [s] {
    if (s->dialogs) s->dialogs->CloseMenu();
  };
  const Session session = state->session = DetectSession(*state->x11);
  if (session != Session::kX11) std::fprintf(stderr, "%s\n", kFocusNote);
  bool visual_ok = true;
  FigureStyle style = FigureStyleFor(session);
  if (const std::string ipc = IpcSocketPath(*state->x11); !ipc.empty()) {
    state->workspaces = std::make_unique<WorkspaceWatch>(ipc);
    // Where the fighters first stand depends on it: the first answer is waited for, briefly.
    state->workspaces->AwaitFirst(WorkspaceWatch::kDeadline);
    if (style.focus_on_click == FigureStyle::Focus::kRemap) {
      state->focus = std::make_unique<SwayFocus>(ipc);
      state->focus->Connect(input);
      state->focus->focused_elsewhere = [s] {
        if (s->dialogs) s->dialogs->CloseMenu();
      };
    }
  }
  style.scale = state->scale;
  style.icon = game.icon;
  style.name = game.name;
  state->figures = Figures::Open(style, std::move(input), &visual_ok);
  if (!state->figures) return nullptr;
  if (state->focus) state->focus->Attach(*state->figures);
  state->keys = std::make_unique<x11::Keys>(state->x11->display());

  DialogHost& host = state->host;
  host.argc = &argc;
  host.argv = argv;
  host.scale = state->scale;
  host.x11 = state->x11.get();
  host.icon = game.icon;
  host.icon_x11 = state->figures->Icon();
  host.fds = [s] { return s->Fds(); };
  host.readable = [s] { s->ReadReadySockets(); };
  host.before_block = [s] { s->FlushFigures(); };
  // While a form runs modally, the mouse and close boxes of the others are ignored.
  host.accepts_input = [s](const Form& form) { return s->AcceptsInput(form); };
  host.own_client = [s](unsigned long base, unsigned long mask) {
    s->figures->SetOwnClient(base, mask);
  };
  host.frame_known = [s](const Rect& frame) {
    s->dialog_frame = frame;
    s->PushScreen();
  };
  auto backend = std::unique_ptr<X11Backend>(new X11Backend(std::move(state)));
  AppInfo app = ApplicationOf(argc > 0 ? argv[0] : nullptr);
  app.title = game.name;
  backend->SetApp(std::move(app));
  return backend;
}

X11Backend::X11Backend(std::unique_ptr<State> state) : state_(std::move(state)) {
  previous_ = SetBackend(this);
  state_->backend = this;
  state_->Desktop();
}

X11Backend::~X11Backend() {
  state_->timers.clear();
  state_->dialogs.reset();
  state_->figure_forms.clear();
  SetBackend(previous_);
}

void X11Backend::FormLoaded(Form& form) {
  if (form.Border == BorderStyle::None) {
    state_->figure_forms.insert(&form);
    state_->figures->Add(form);
    return;
  }
  state_->ToolkitDialogs().FormLoaded(form);
}

void X11Backend::FormUnloaded(Form& form) {
  if (state_->figure_forms.erase(&form)) state_->figures->Remove(form);
  if (state_->dialogs) state_->dialogs->FormUnloaded(form);
  state_->EndModals(form);
}

void X11Backend::FormChanged(Form& form, uint32_t changes) {
  if (state_->figure_forms.count(&form)) state_->figures->MarkChanged(form, changes);
  if (state_->dialogs) state_->dialogs->FormChanged(form, changes);
  if ((changes & kVisibility) && !form.Visible()) state_->EndModals(form);
}

void X11Backend::ArmTimer(Timer& timer, int interval_ms) {
  state_->timers[&timer] = Clock::now() + std::chrono::milliseconds(interval_ms);
}

void X11Backend::DisarmTimer(Timer& timer) {
  state_->timers.erase(&timer);
}

void X11Backend::DoEvents() {
  State& s = *state_;
  s.RepaintChangedForms();
  s.FlushFigures();
  s.ReadReadySockets();
  s.FireDueTimers();
  if (s.dialogs) s.dialogs->ProcessEvents();
  s.FlushDisplays();
}

void X11Backend::Sleep(int ms) {
  state_->FlushDisplays();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

MsgBoxResult X11Backend::ShowMessageBox(std::string_view text, std::string_view caption,
                                        MsgBoxStyle style) {
  State& s = *state_;
  Dialogs& dialogs = s.ToolkitDialogs();
  s.FlushDisplays();
  // The figures are plain X windows, which the toolkit's modality does not cover: while the
  // box is open, AcceptsInput turns their presses away.
  State::Modal box{nullptr, false};
  s.modals.push_back(&box);
  // A box that comes up of itself (a knock-out) takes the keyboard from no other program: what
  // is typed there would answer it. It may where the keys are the game's, or nobody's on X11
  // (XWayland's focus is on nothing too while a Wayland program has the keys), and after the
  // user's answer to the box before.
  const unsigned long focus = FocusedWindow(*s.x11);
  const bool nobodys = focus == 0 && s.session == Session::kX11;
  const bool activate = std::exchange(s.box_answered, false) || nobodys || s.figures->Owns(focus);
  const MsgBoxResult answer =
      dialogs.MessageBox(text, caption, style, s.Desktop().geometry, activate);
  s.modals.pop_back();
  s.box_answered = true;
  return answer;
}

MenuItem* X11Backend::PopupMenu(MenuItem& menu) {
  State& s = *state_;
  Dialogs& dialogs = s.ToolkitDialogs();
  s.figures->ReleaseFocus();
  if (s.focus) s.focus->BeforeMenu();
  s.FlushDisplays();
  MenuItem* chosen = dialogs.PopupMenu(menu);
  if (s.focus) s.focus->AfterMenu();
  return chosen;
}

void X11Backend::RunModal(Form& form) {
  State& s = *state_;
  State::Modal modal{&form, !(form.IsLoaded() && form.Visible())};
  s.modals.push_back(&modal);
  if (s.dialogs && s.dialogs->Holds(form)) {
    s.dialogs->RunUntil(modal.done);
  } else {
    s.Run(&modal.done);
  }
  s.modals.pop_back();
}

void X11Backend::RunEventLoop() {
  state_->Run(nullptr);
}

void X11Backend::EndProcess(int status) {
  std::fflush(nullptr);
  state_->FlushDisplays();
  std::_Exit(status);
}

KeySource& X11Backend::Keys() {
  return *state_->keys;
}

}  // namespace platform::x11
