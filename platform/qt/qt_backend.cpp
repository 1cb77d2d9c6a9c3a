#include "platform/qt/qt_backend.h"

#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/display_scale.h"
#include "platform/forms.h"
#include "platform/posix/executable.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/fonts.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_options.h"
#include "platform/x11/desktop.h"
#include "platform/x11/display.h"
#include "platform/x11/figures.h"
#include "platform/x11/i3_ipc.h"
#include "platform/x11/keys.h"
#include "platform/x11/scale_settings.h"
#include "platform/x11/session.h"

namespace platform::qt {

namespace {

// The menu's items as Qt's actions; `items` tells which item an action stands for.
void AddItems(QMenu& menu, const MenuItem& parent,
              std::unordered_map<const QAction*, MenuItem*>& items) {
  for (const auto& item : parent.Items()) {
    if (item->IsSeparator()) {
      menu.addSeparator();
    } else if (!item->Items().empty()) {
      AddItems(*menu.addMenu(QString::fromStdString(item->Caption)), *item, items);
    } else {
      items[menu.addAction(QString::fromStdString(item->Caption))] = item.get();
    }
  }
}

xcb_connection_t* QtConnection() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

// The desktop's density as a whole number; Qt is then told to scale by exactly that.
int ChooseDesktopScale(x11::Connection& x11, const GameTraits& game) {
  const x11::ScaleSettings settings = x11::ReadScaleSettings(x11);
  const x11::ScaleChoice choice = x11::ChooseScale(
      settings, LargestScale(settings.work_width, settings.work_height, game.largest_figure_width,
                             game.largest_figure_height));
  if (!choice.note.empty()) std::fprintf(stderr, "%s\n", choice.note.c_str());
  // Only the one factor, and fonts at 96 dpi under it: Xft.dpi would scale them once more.
  unsetenv("QT_SCREEN_SCALE_FACTORS");
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  setenv("QT_SCALE_FACTOR", std::to_string(choice.scale).c_str(), 1);
  setenv("QT_FONT_DPI", "96", 1);
  return choice.scale;
}

_XDisplay* QtDisplay() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->display() : nullptr;
}

}  // namespace

struct QtBackend::State {
  struct Modal {
    Form* form;  // null for a message box
    QEventLoop* loop;
    bool done;
  };

  std::unique_ptr<x11::Connection> x11;  // our own, for the keys and the root's properties
  x11::Session session = x11::Session::kX11;
  std::unique_ptr<x11::Figures> figures;  // the borderless forms, on a connection of their own
  std::unique_ptr<QApplication> app;
  std::unique_ptr<x11::Keys> keys;
  std::unique_ptr<QSocketNotifier> keys_notifier;
  std::unique_ptr<QSocketNotifier> figures_notifier;
  WindowContext context;
  std::unordered_map<Form*, std::unique_ptr<DialogWindow>> windows;  // forms with a border
  std::unordered_set<Form*> figure_forms;
  bool fonts_chosen = false;
  std::unordered_map<Timer*, std::unique_ptr<QTimer>> timers;
  std::vector<Modal*> modals;  // dialogs and message boxes, innermost last
  // The primary monitor as last read, and whether the desktop has changed since.
  std::optional<x11::PrimaryMonitor> desktop;
  bool desktop_stale = true;
  std::unique_ptr<x11::WorkspaceWatch> workspaces;  // i3's or sway's IPC, where there is one
  // sway keeps the keyboard on a figure that took it when another window is clicked; its IPC
  // tells of the click.
  std::unique_ptr<x11::FocusWatch> focus;
  Form* focus_wanted = nullptr;  // the figure clicked, until sway is ready for it to take the keys
  bool focus_moved = false;  // while the figures give back the keys because of a click elsewhere
  QTimer focus_poll;         // while it waits
  int scale = 1;             // device pixels to a game pixel, each way
  const Picture* icon = nullptr;          // the program's
  std::optional<WindowIcon> window_icon;  // the same, once the toolkit has started
  Rect dialog_frame;                      // in game pixels
  AppInfo app_info;
  int* argc = nullptr;  // main's, which QApplication holds on to
  char** argv = nullptr;
  // Forms with a border loaded before the toolkit started: their windows come with it.
  std::vector<Form*> waiting_windows;

  // Input of a figure runs from the event loop, not from inside the figures' event reading:
  // a press may open a popup menu with a loop of its own, or unload the form.
  void Later(Form& form, std::function<void(Form&)> action) {
    QMetaObject::invokeMethod(
        app.get(),
        [this, &form, action = std::move(action)] {
          if (figure_forms.count(&form) && context.accepts_input(form)) action(form);
        },
        Qt::QueuedConnection);
  }

  // Everything the figures owe the server, sent now.
  void FlushFigures() {
    figures->SendChanges();
    figures->Flush();
  }

  // The toolkit starts when the game first needs it (its timer, a dialog, a box, the event
  // loop), after the figures of the first bout are on the screen: those need none of it.
  void StartToolkit() {
    if (app) return;
    FlushFigures();
    QCoreApplication::setApplicationName(QStringLiteral("Gorotta"));
    app = std::make_unique<QApplication>(*argc, argv);
    // Qt's xcb plugin has just put its own Xlib error handler in place of ours.
    x11::InstallErrorHandler();
    // Windows come and go; the game alone decides when the process ends.
    app->setQuitOnLastWindowClosed(false);
    // The message boxes' and every other window's, instead of a stock picture.
    // The figures have the X11 form of it made already.
    if (icon != nullptr) {
      QApplication::setWindowIcon(
          window_icon.emplace(WindowIcon{IconOf(*icon), figures->Icon()}).qt);
    }
    if (xcb_connection_t* qt = QtConnection()) {
      const xcb_setup_t* setup = xcb_get_setup(qt);
      figures->SetOwnClient(setup->resource_id_base, setup->resource_id_mask);
    }
    // Both connections are read when the server has sent something, and never waited on.
    keys_notifier = std::make_unique<QSocketNotifier>(x11->Fd(), QSocketNotifier::Read);
    QObject::connect(keys_notifier.get(), &QSocketNotifier::activated,
                     [this] { keys->ReadSocket(); });
    figures_notifier =
        std::make_unique<QSocketNotifier>(figures->ConnectionFd(), QSocketNotifier::Read);
    QObject::connect(figures_notifier.get(), &QSocketNotifier::activated,
                     [this] { figures->ProcessEvents(); });
    // A message box must not appear before the last pose has reached the server.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [this] { FlushFigures(); });
    for (Form* form : std::exchange(waiting_windows, {})) MakeWindow(*form);
  }

  void MakeWindow(Form& form) {
    BeforeFirstText();
    auto window = std::make_unique<DialogWindow>(form, context);
    // The game centres a dialog by its outer size before it is shown: the frame must be known.
    if (const auto frame = x11::RequestFrameExtents(*x11, window->winId())) {
      dialog_frame = {frame->left / scale, frame->top / scale, frame->right / scale,
                      frame->bottom / scale};
      PushScreen();
    }
    windows[&form] = std::move(window);
  }

  const x11::PrimaryMonitor& Desktop() {
    PollIpc();
    if (!desktop_stale) return *desktop;
    const std::vector<Rect> none;
    x11::PrimaryMonitor fresh = x11::ReadPrimaryMonitor(
        *x11, workspaces ? workspaces->Rects() : none, kLeastWorkAreaHeight * scale);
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

  // The runtime's copy of the desktop, in the game's own pixels whatever the scale.
  void PushScreen() {
    const ScaledScreen screen = Scaled();
    ScreenInfo info;
    // 15 twips a pixel on both axes, the classic 96-dpi factor, whatever the monitor's
    // density: the game's distances and pictures are made in pixels at that factor.
    info.twips_per_pixel_x = 15;
    info.twips_per_pixel_y = 15;
    info.width_px = screen.width;
    info.height_px = screen.height;
    info.work_area = screen.work_area;
    info.dialog_frame = dialog_frame;
    if (HasBackend()) CurrentBackend().ScreenChanged(info);
  }

  // sway's bar is no X window and sway publishes no work area, nor does i3 for two monitors:
  // they are asked over their IPC, never waited for.
  void PollIpc() {
    const auto now = std::chrono::steady_clock::now();
    if (workspaces && workspaces->Poll(now)) desktop_stale = true;
    if (!focus || !figures) return;
    HandleFocusEvents(focus->Poll(now));
  }

  void HandleFocusEvents(const x11::FocusWatch::Events& events) {
    if (events.focused_elsewhere) {
      // sway's focus is where the user put it.
      focus_moved = true;
      figures->ReleaseFocus();
      focus_moved = false;
    }
    if (events.ready_for_figure && focus_wanted != nullptr) {
      if (figure_forms.count(focus_wanted)) figures->TakeFocus(*focus_wanted);
      focus_wanted = nullptr;
      figures->SendChanges();
      figures->Flush();
    }
    if (focus_wanted == nullptr) focus_poll.stop();
  }

  // The popup menu takes the keyboard when sway shows it. sway must be done moving its own
  // focus back by then (a click's `focus parent` still pending, the `focus child` of the
  // figure's release), or its focus lands on the window left behind, under the open menu.
  void GiveKeysBackBeforeMenu() {
    figures->ReleaseFocus();
    if (!focus) return;
    if (focus_wanted != nullptr) {
      focus_wanted = nullptr;
      focus->Refocus(std::chrono::steady_clock::now());
    }
    FlushFigures();
    HandleFocusEvents(focus->AwaitAnswers(x11::WorkspaceWatch::kDeadline));
  }

  // The toolkit lists the fonts when it first draws text: a dialog, a box or the menu. None
  // of that may be needed for a long time, so the faces are chosen then, not at start.
  void BeforeFirstText() {
    if (fonts_chosen) return;
    fonts_chosen = true;
    OfferOnlyDialogFaces();
  }

  // The primary monitor in the game's pixels.
  ScaledScreen Scaled() {
    const x11::PrimaryMonitor& primary = *desktop;
    const Rect& m = primary.geometry;
    const Rect& w = primary.work_area;
    return ScaleDown(scale, m.right - m.left, m.bottom - m.top,
                     {w.left - m.left, w.top - m.top, w.right - m.left, w.bottom - m.top});
  }

  void EndModals(const Form& form) {
    for (Modal* modal : modals) {
      if (modal->form != &form) continue;
      modal->done = true;
      modal->loop->quit();
    }
  }
};

std::unique_ptr<QtBackend> QtBackend::Create(int& argc, char** argv, const GameTraits& game) {
  UseDisplayOption(argc, argv);
  // Shaped windows, stacking and the key reading are X11's; Wayland sessions go via XWayland.
  setenv("QT_QPA_PLATFORM", "xcb", 1);

  auto state = std::make_unique<State>();
  // QApplication aborts on a display it cannot open; find out first and say it in one line.
  state->x11 = x11::Connection::Open();
  if (!state->x11) return nullptr;
  state->scale = ChooseDesktopScale(*state->x11, game);
  State* s = state.get();
  x11::FigureInput input;
  input.mouse_down = [s](Form& form, int button, int shift, int x, int y) {
    s->Later(form, [=](Form& f) { f.DispatchMouseDown(button, shift, x, y); });
  };
  input.close_box = [s](Form& form) { s->Later(form, [](Form& f) { f.DispatchCloseBox(); }); };
  input.origin = [s] {
    const Rect& monitor = s->Desktop().geometry;
    return x11::ScreenPoint{monitor.left, monitor.top + s->Scaled().offset_y};
  };
  input.desktop_changed = [s] { s->desktop_stale = true; };
  state->session = x11::DetectSession(*state->x11);
  if (state->session != x11::Session::kX11) std::fprintf(stderr, "%s\n", x11::kFocusNote);
  bool visual_ok = true;
  x11::FigureStyle style = x11::FigureStyleFor(state->session);
  if (const std::string ipc = x11::IpcSocketPath(*state->x11); !ipc.empty()) {
    state->workspaces = std::make_unique<x11::WorkspaceWatch>(ipc);
    // Where the fighters first stand depends on it: the first answer is waited for, briefly.
    state->workspaces->AwaitFirst(x11::WorkspaceWatch::kDeadline);
    if (style.focus_on_click == x11::FigureStyle::Focus::kRemap) {
      state->focus = std::make_unique<x11::FocusWatch>(ipc);
      input.wants_focus = [s](Form& form) {
        s->focus_wanted = &form;
        s->focus->Unfocus(std::chrono::steady_clock::now());
        s->focus_poll.start();
      };
      input.focus_released = [s] {
        if (!s->focus_moved) s->focus->Refocus(std::chrono::steady_clock::now());
      };
    }
  }
  style.scale = state->scale;
  style.icon = game.icon;
  state->icon = game.icon;
  state->figures = x11::Figures::Open(style, std::move(input), &visual_ok);
  if (!state->figures) return nullptr;

  state->focus_poll.setInterval(10);
  QObject::connect(&state->focus_poll, &QTimer::timeout, [s] { s->PollIpc(); });
  state->keys = std::make_unique<x11::Keys>(state->x11->display());
  state->context.x11 = state->x11.get();
  state->argc = &argc;
  state->argv = argv;
  if (auto running = posix::RunningExecutable()) {
    state->app_info = std::move(*running);
  } else {
    state->StartToolkit();
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    state->app_info.path = QFile::encodeName(exe.absolutePath()).toStdString();
    state->app_info.exe_name = QFile::encodeName(exe.completeBaseName()).toStdString();
  }
  return std::unique_ptr<QtBackend>(new QtBackend(std::move(state)));
}

QtBackend::QtBackend(std::unique_ptr<State> state) : state_(std::move(state)) {
  State* s = state_.get();
  // While a form runs modally, the mouse and close boxes of the others are ignored.
  s->context.accepts_input = [s](const Form& form) {
    return s->modals.empty() || s->modals.back()->form == &form;
  };
  previous_ = SetBackend(this);
  s->Desktop();
  s->PushScreen();
}

QtBackend::~QtBackend() {
  state_->timers.clear();
  state_->windows.clear();
  state_->figure_forms.clear();
  SetBackend(previous_);
}

void QtBackend::FormLoaded(Form& form) {
  if (form.Border == BorderStyle::None) {
    state_->figure_forms.insert(&form);
    state_->figures->Add(form);
    return;
  }
  if (state_->app) {
    state_->MakeWindow(form);
  } else {
    state_->waiting_windows.push_back(&form);
  }
}

void QtBackend::FormUnloaded(Form& form) {
  std::erase(state_->waiting_windows, &form);
  if (state_->figure_forms.erase(&form)) state_->figures->Remove(form);
  auto it = state_->windows.find(&form);
  if (it != state_->windows.end()) {
    DialogWindow* window = it->second.release();
    state_->windows.erase(it);
    window->Detach();
    // Later, not now: we may be inside one of this window's own event handlers.
    window->deleteLater();
  }
  state_->EndModals(form);
}

void QtBackend::FormChanged(Form& form, uint32_t changes) {
  if (state_->figure_forms.count(&form)) state_->figures->MarkChanged(form, changes);
  auto it = state_->windows.find(&form);
  if (it != state_->windows.end()) it->second->Mirror(changes);
  if ((changes & kVisibility) && !form.Visible()) state_->EndModals(form);
}

void QtBackend::ArmTimer(Timer& timer, int interval_ms) {
  state_->StartToolkit();
  std::unique_ptr<QTimer>& native = state_->timers[&timer];
  if (!native) {
    native = std::make_unique<QTimer>();
    native->setSingleShot(true);
    // A coarse timer may fire 5 % off; the game's pace is its 150 ms.
    native->setTimerType(Qt::PreciseTimer);
    QObject::connect(native.get(), &QTimer::timeout, [this, &timer] {
      state_->Desktop();
      timer.Fire();
      state_->PollIpc();
      RepaintChangedForms();
      state_->figures->KeepOnTop();
    });
  }
  native->start(interval_ms);
}

void QtBackend::DisarmTimer(Timer& timer) {
  auto it = state_->timers.find(&timer);
  // Stopped, not deleted: this may run inside that QTimer's own timeout.
  if (it != state_->timers.end()) it->second->stop();
}

void QtBackend::RepaintChangedForms() {
  for (const auto& [form, window] : state_->windows) window->RepaintIfChanged();
  state_->figures->SendChanges();
}

void QtBackend::FlushDisplay() {
  state_->FlushFigures();
  if (state_->app) x11::Flush(QtDisplay());
}

void QtBackend::DoEvents() {
  state_->StartToolkit();
  RepaintChangedForms();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  FlushDisplay();
}

void QtBackend::Sleep(int ms) {
  FlushDisplay();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

MsgBoxResult QtBackend::ShowMessageBox(std::string_view text, std::string_view caption,
                                       MsgBoxStyle style) {
  state_->StartToolkit();
  state_->BeforeFirstText();
  FlushDisplay();
  // In Qt's coordinates, which are the device's divided by the scale.
  const Rect& m = state_->Desktop().geometry;
  const int n = state_->scale;
  // The figures are plain X windows, which Qt's modality does not cover: while the box is
  // open, accepts_input turns their presses away.
  State::Modal box{nullptr, nullptr, false};
  state_->modals.push_back(&box);
  const MsgBoxResult answer =
      RunMessageBox(text, caption, style,
                    QRect(m.left / n, m.top / n, (m.right - m.left) / n, (m.bottom - m.top) / n), n,
                    *state_->x11, state_->window_icon ? &*state_->window_icon : nullptr);
  state_->modals.pop_back();
  return answer;
}

MenuItem* QtBackend::PopupMenu(MenuItem& menu) {
  state_->StartToolkit();
  state_->GiveKeysBackBeforeMenu();
  state_->BeforeFirstText();
  FlushDisplay();
  QMenu popup;
  std::unordered_map<const QAction*, MenuItem*> items;
  AddItems(popup, menu, items);
  QAction* chosen = popup.exec(QCursor::pos());
  const auto it = items.find(chosen);
  return it != items.end() ? it->second : nullptr;
}

void QtBackend::RunModal(Form& form) {
  state_->StartToolkit();
  QEventLoop loop;
  State::Modal modal{&form, &loop, !(form.IsLoaded() && form.Visible())};
  state_->modals.push_back(&modal);
  while (!modal.done) loop.exec();
  state_->modals.pop_back();
}

void QtBackend::RunEventLoop() {
  state_->StartToolkit();
  state_->app->exec();
}

void QtBackend::EndProcess(int status) {
  std::fflush(nullptr);
  FlushDisplay();
  std::_Exit(status);
}

AppInfo QtBackend::App() {
  return state_->app_info;
}

KeySource& QtBackend::Keys() {
  return *state_->keys;
}

}  // namespace platform::qt
