#pragma once

#include <QIcon>
#include <QImage>
#include <QWidget>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/forms.h"
#include "platform/native/look.h"

namespace platform::x11 {
class Connection;
}

namespace platform::qt {

// What every form window needs from the backend.
struct WindowContext {
  x11::Connection* x11 = nullptr;  // the backend's own X connection
  // False for a form that must ignore the mouse while another form is shown modally.
  std::function<bool(const Form&)> accepts_input;
};

// The native window of a form with a border (a dialog). The Form holds the state; this mirrors
// it and feeds the mouse and the close box back. Borderless forms are x11::Figures.
class DialogWindow final : public QWidget {
 public:
  DialogWindow(Form& form, const WindowContext& context);

  // Mirrors the parts of the form named by `changes` (a set of FormChange bits) at once. Not
  // noted for a later SendChanges as the figures and the Win32 dialog window are: Qt queues
  // the window's requests and its repaint itself.
  void Mirror(uint32_t changes);
  // Schedules a repaint when the form's pixels changed without telling us.
  void RepaintIfChanged();
  // The form is going away: from now on this window never touches it.
  void Detach();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool ApplyGeometry();  // true when the size changed
  void ApplyVisibility();
  void SyncControls();
  void RebuildImage();
  void PaintDialogControls(QPainter& painter);

  Form* form_;
  const WindowContext& context_;
  const Picture* icon_ = nullptr;
  QSize client_{-1, -1};  // the form's client size last mirrored
  QImage image_;
  RenderSignature signature_;  // what the image was built from
  std::vector<Color> pixels_;  // the form's pixels, reused from one repaint to the next
  std::unordered_map<const Control*, QWidget*> children_;  // owned by this widget
};

QImage ToQImage(const Picture& picture);
// `picture` at each of the icon sizes, as every window of the game carries the program's icon.
QIcon IconOf(const Picture& picture);
// A picture as every window of the game carries it: Qt's icon (IconOf), and the exact
// _NET_WM_ICON (x11::IconProperty) written after Qt's own, since Qt scales a window icon by its
// device pixel ratio and resamples it. Made once for the program's icon: each message box would
// otherwise build both again.
struct WindowIcon {
  QIcon qt;
  std::vector<long> x11;
};
// Gives the native `window` `icon` at each of the icon sizes, pixel for pixel.
void CarryIcon(QWidget& window, const WindowIcon& icon);

}  // namespace platform::qt
