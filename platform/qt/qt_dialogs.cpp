#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMenu>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backend.h"
#include "platform/forms.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/fonts.h"
#include "platform/qt/message_box.h"
#include "platform/x11/desktop.h"
#include "platform/x11/dialogs.h"
#include "platform/x11/display.h"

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

// Qt scales its windows by exactly the figures' whole number, and its fonts at 96 dpi under it:
// Xft.dpi would scale them once more. Shaped windows, stacking and the keys are X11's; Wayland
// sessions go through XWayland.
void ChooseToolkitSettings(int scale) {
  unsetenv("QT_SCREEN_SCALE_FACTORS");
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  setenv("QT_SCALE_FACTOR", std::to_string(scale).c_str(), 1);
  setenv("QT_FONT_DPI", "96", 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
}

class QtDialogs final : public x11::Dialogs {
 public:
  explicit QtDialogs(const x11::DialogHost& host) : host_(host) {
    ChooseToolkitSettings(host_.scale);
    QCoreApplication::setApplicationName(QString::fromStdString(CurrentBackend().App().title));
    app_ = std::make_unique<QApplication>(*host_.argc, host_.argv);
    // Qt's xcb plugin has just put its own Xlib error handler in place of ours.
    x11::InstallErrorHandler();
    // Windows come and go; the game alone decides when the process ends.
    app_->setQuitOnLastWindowClosed(false);
    // The toolkit lists the fonts when it first draws text: the faces are chosen before.
    OfferOnlyDialogFaces();
    // The message boxes' and every other window's, instead of a stock picture.
    if (host_.icon != nullptr) {
      icon_.emplace(WindowIcon{IconOf(*host_.icon),
                               std::vector<long>(host_.icon_x11.begin(), host_.icon_x11.end())});
      QApplication::setWindowIcon(icon_->qt);
    }
    auto* native = app_->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* qt = native != nullptr ? native->connection() : nullptr) {
      const xcb_setup_t* setup = xcb_get_setup(qt);
      host_.own_client(setup->resource_id_base, setup->resource_id_mask);
    }
    // A message box must not appear before the last pose has reached the server.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [this] { host_.before_block(); });
    context_.x11 = host_.x11;
    context_.accepts_input = host_.accepts_input;
  }

  ~QtDialogs() override { windows_.clear(); }

  MsgBoxResult MessageBox(std::string_view text, std::string_view caption, MsgBoxStyle style,
                          const Rect& m, bool activate) override {
    WatchHostSockets();
    // In Qt's coordinates, which are the device's divided by the scale.
    const int n = host_.scale;
    return RunMessageBox(
        text, caption, style,
        QRect(m.left / n, m.top / n, (m.right - m.left) / n, (m.bottom - m.top) / n), n, activate,
        *host_.x11, icon_ ? &*icon_ : nullptr);
  }

  MenuItem* PopupMenu(MenuItem& menu) override {
    WatchHostSockets();
    QMenu popup;
    std::unordered_map<const QAction*, MenuItem*> items;
    AddItems(popup, menu, items);
    menu_ = &popup;
    QAction* chosen = popup.exec(QCursor::pos());
    menu_ = nullptr;
    const auto it = items.find(chosen);
    return it != items.end() ? it->second : nullptr;
  }

  void CloseMenu() override {
    if (menu_ != nullptr) menu_->close();
  }

  void FormLoaded(Form& form) override {
    auto window = std::make_unique<DialogWindow>(form, context_);
    // The game centres a dialog by its outer size before it is shown: the frame must be known.
    if (const auto frame = x11::RequestFrameExtents(*host_.x11, window->winId())) {
      const int n = host_.scale;
      host_.frame_known(Rect{frame->left / n, frame->top / n, frame->right / n, frame->bottom / n});
    }
    windows_[&form] = std::move(window);
  }

  void FormUnloaded(Form& form) override {
    auto it = windows_.find(&form);
    if (it == windows_.end()) return;
    DialogWindow* window = it->second.release();
    windows_.erase(it);
    window->Detach();
    // Later, not now: we may be inside one of this window's own event handlers.
    window->deleteLater();
  }

  void FormChanged(Form& form, uint32_t changes) override {
    auto it = windows_.find(&form);
    if (it != windows_.end()) it->second->Mirror(changes);
  }

  bool Holds(const Form& form) const override {
    return windows_.count(const_cast<Form*>(&form)) > 0;
  }

  void RepaintChanged() override {
    for (const auto& [form, window] : windows_) window->RepaintIfChanged();
  }

  void RunUntil(const bool& done) override {
    WatchHostSockets();
    QEventLoop loop;
    loops_.push_back(&loop);
    while (!done) loop.exec();
    loops_.pop_back();
  }

  void Wake() override {
    for (QEventLoop* loop : loops_) loop->quit();
  }

  void ProcessEvents() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }

  void Flush() override {
    auto* native = app_->nativeInterface<QNativeInterface::QX11Application>();
    if (native != nullptr) x11::Flush(native->display());
  }

 private:
  // A notifier for each of the backend's sockets, read inside the dialog's loop.
  void WatchHostSockets() {
    const std::vector<int> fds = host_.fds();
    std::erase_if(notifiers_, [&fds](std::unique_ptr<QSocketNotifier>& notifier) {
      if (std::find(fds.begin(), fds.end(), notifier->socket()) != fds.end()) return false;
      // A socket closed: its notifier may be the one calling now.
      notifier->setEnabled(false);
      notifier.release()->deleteLater();
      return true;
    });
    for (const int fd : fds) {
      const bool watched = std::any_of(
          notifiers_.begin(), notifiers_.end(),
          [fd](const std::unique_ptr<QSocketNotifier>& n) { return n->socket() == fd; });
      if (watched || fd < 0) continue;
      auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
      QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] {
        host_.readable();
        WatchHostSockets();
      });
      notifiers_.push_back(std::move(notifier));
    }
  }

  x11::DialogHost host_;
  std::unique_ptr<QApplication> app_;
  std::optional<WindowIcon> icon_;
  WindowContext context_;
  std::unordered_map<Form*, std::unique_ptr<DialogWindow>> windows_;
  std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
  std::vector<QEventLoop*> loops_;  // RunUntil's, innermost last
  // The popup menu while it is open. Under XWayland an X popup never hears a click on a
  // Wayland window: it closes when the game loses the keyboard.
  QMenu* menu_ = nullptr;
};

}  // namespace

}  // namespace platform::qt

extern "C" __attribute__((visibility("default"))) platform::x11::Dialogs* gorotta_make_dialogs(
    const platform::x11::DialogHost& host) {
  return new platform::qt::QtDialogs(host);
}
