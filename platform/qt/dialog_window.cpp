/*
 * Shows a bordered form as a native Qt window. State flows from the form through Mirror into the
 * title, icon, geometry and child widgets, while mouse presses, the close box and Enter flow back
 * to the form or its buttons. Labels and command buttons become child widgets; images and lines
 * are painted over the form's rendered pixels. Mirror invalidates the render signature,
 * RepaintIfChanged compares it, and paintEvent rebuilds the image before accepting it. Detach
 * clears the form pointer, which the event handlers test before they use it.
 */
#include "platform/qt/dialog_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "platform/backend.h"
#include "platform/native/icon_sizes.h"
#include "platform/qt/fonts.h"
#include "platform/x11/desktop.h"
#include "platform/x11/display.h"

namespace platform::qt {

namespace {

QRgb ToQRgb(Color color) {
  return qRgb(RedOf(color), GreenOf(color), BlueOf(color));
}

// Keeps the family of `base` when no face is found. At 15 twips a pixel, 9 points are 180 twips
// and so 12 pixels; the floor of 1 is there because Qt refuses a pixel size of 0.
QFont ToQFont(const platform::Font& font, QFont base) {
  const QString face = QString::fromStdString(DialogFace(font.name, font.japanese));
  if (!face.isEmpty()) base.setFamily(face);
  // Points at the 96 pixels per inch that the fixed twips-per-pixel factor stands for.
  base.setPixelSize(
      std::max(1, static_cast<int>(std::lround(font.points * 1440.0 / 72.0 /
                                               CurrentBackend().Screen().twips_per_pixel_y))));
  base.setBold(font.bold);
  return base;
}

}  // namespace

QImage ToQImage(const Picture& picture) {
  QImage image(picture.width, picture.height, QImage::Format_RGB32);
  for (int y = 0; y < picture.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < picture.width; ++x) line[x] = ToQRgb(picture.At(x, y));
  }
  return image;
}

QIcon IconOf(const Picture& picture) {
  QIcon icon;
  for (const int size : kIconSizes) {
    const std::vector<uint32_t> pixels = IconArgbAtSize(picture, size);
    // A size without pixels is left out of the icon, and Qt picks among those that were added.
    if (pixels.empty()) continue;
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < size; ++x) line[x] = pixels[static_cast<std::size_t>(y) * size + x];
    }
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

void CarryIcon(QWidget& window, const WindowIcon& icon) {
  window.setWindowIcon(icon.qt);
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  // The interface is null when Qt runs on a platform other than X11; the window then has just Qt's
  // icon. winId() creates the native window if there is none yet.
  if (x11 != nullptr) x11::SetIcon(x11->display(), window.winId(), icon.x11);
}

// Holds `context` by reference and `form` by pointer: the context must outlive the window, the
// form must last until Detach.
DialogWindow::DialogWindow(Form& form, const WindowContext& context)
    : form_(&form), context_(context) {
  // Qt erases nothing before a paint with these two set, so paintEvent has to cover the whole
  // window itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // A close box but no minimise or maximise button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // The default face of controls without their own: a compact one, so that one line of text
  // fits a box sized for the classic 9-point dialog font. Japanese falls back to Noto CJK.
  setFont(ToQFont(platform::Font{"Arial", 9.0, false, false}, QApplication::font()));
  winId();  // the native window now, so that its state can be set before it is mapped
  // Everything except the raise; a form that is already visible gets its window mapped here.
  Mirror(~0u & ~kRaise);
}

void DialogWindow::Detach() {
  form_ = nullptr;
  hide();
}

void DialogWindow::Mirror(uint32_t changes) {
  if (form_ == nullptr) return;
  if (changes & kCaption) setWindowTitle(QString::fromStdString(form_->Caption()));
  // Compared by address and whatever `changes` holds, so the costly conversion to each icon size
  // runs just when the form points to another picture.
  if (form_->Icon != icon_) {
    icon_ = form_->Icon;
    if (icon_ != nullptr) {
      CarryIcon(*this, WindowIcon{IconOf(*icon_), x11::IconProperty(*icon_)});
    } else {
      setWindowIcon(QIcon());
    }
  }
  // Geometry goes first because a new size needs a new image even without kPixels. A move alone
  // repaints nothing.
  const bool resized = (changes & kGeometry) && ApplyGeometry();
  if ((changes & kPixels) || resized) {
    signature_.Invalidate();
    SyncControls();
    update();
  }
  // Geometry counts here too: a visible form that grows from zero width has to be mapped, and one
  // that shrinks to zero unmapped.
  if (changes & (kVisibility | kGeometry)) ApplyVisibility();
  if (changes & kRaise) raise();
}

void DialogWindow::RepaintIfChanged() {
  // Leaves the signature unaccepted; paintEvent does that once the image is rebuilt. Calls before
  // then merely repeat update(), which Qt merges into one paint.
  if (form_ != nullptr && isVisible() && signature_.Changed(*form_)) update();
}

bool DialogWindow::ApplyGeometry() {
  const QSize client(form_->ClientWidthPx(), form_->ClientHeightPx());
  // client_ starts at -1 by -1, so the first call sets the size even for a form of 0 by 0.
  const bool resized = client != client_;
  if (resized) {
    client_ = client;
    // X has no empty windows; an empty form stays unmapped.
    setFixedSize(std::max(1, client.width()), std::max(1, client.height()));
  }
  // The form's place is relative to the primary screen; Qt's is on the virtual desktop.
  const QScreen* primary = QGuiApplication::primaryScreen();
  QPoint corner = (primary ? primary->geometry().topLeft() : QPoint()) +
                  QPoint(form_->LeftPx(), form_->TopPx());
  // It is the frame's corner. Until the window is mapped Qt knows no frame and places the
  // client area there, and the window manager puts the frame around it.
  if (!isVisible()) {
    const Rect frame = CurrentBackend().Screen().dialog_frame;
    corner += QPoint(frame.left, frame.top);
  }
  // With the primary screen at (1920, 0), the form at (100, 50) and a frame 4 wide at the left and
  // 24 high at the top, an unmapped window moves to (2024, 74), a mapped one to (2020, 50).
  move(corner);
  return resized;
}

void DialogWindow::ApplyVisibility() {
  const bool shown = form_->Visible() && form_->ClientWidthPx() > 0 && form_->ClientHeightPx() > 0;
  // Without this, each geometry change of a shown form would activate the window again and pull
  // the keyboard focus to it.
  if (shown == isVisible()) return;
  if (!shown) {
    hide();
    return;
  }
  // Controls may have changed while the window was hidden, so the children are brought up to date
  // before it appears.
  SyncControls();
  // A window manager drops the state of a withdrawn window, so it is set before every map.
  if (!form_->ShowInTaskbar) x11::AddSkipTaskbarState(*context_.x11, winId());
  show();
  activateWindow();
}

void DialogWindow::SyncControls() {
  const ScreenInfo& screen = CurrentBackend().Screen();
  const int tx = screen.twips_per_pixel_x, ty = screen.twips_per_pixel_y;
  for (const auto& control : form_->Controls()) {
    const ControlKind kind = control->Kind();
    if (kind != ControlKind::Label && kind != ControlKind::CommandButton) continue;
    // A control seen for the first time gets a null entry, which the branches below fill through
    // this reference. Later passes reuse the widget, and their casts rely on the control's kind
    // staying the same.
    QWidget*& child = children_[control.get()];
    if (kind == ControlKind::Label) {
      const auto& label = static_cast<const platform::Label&>(*control);
      if (child == nullptr) {
        auto* widget = new QLabel(this);
        // Otherwise QLabel would guess, and show a caption that looks like markup as rich text.
        widget->setTextFormat(Qt::PlainText);
        widget->setWordWrap(true);
        child = widget;
      }
      auto* widget = static_cast<QLabel*>(child);
      widget->setText(QString::fromStdString(label.Caption));
      widget->setFont(ToQFont(label.LabelFont, font()));
      widget->setAlignment((label.Align == Alignment::Center ? Qt::AlignHCenter : Qt::AlignLeft) |
                           Qt::AlignTop);
    } else {
      auto* command = static_cast<CommandButton*>(control.get());
      if (child == nullptr) {
        auto* button = new QPushButton(this);
        // Connected once, when the button is made. The test of form_ comes before `command` is
        // touched, since the control may be gone after Detach.
        connect(button, &QPushButton::clicked, this, [this, command] {
          if (form_ != nullptr) command->Click();
        });
        child = button;
      }
      auto* button = static_cast<QPushButton*>(child);
      button->setText(QString::fromStdString(command->Caption));
      // Qt acts on a default button only inside a QDialog, which this window is not; keyPressEvent
      // therefore finds the button for Enter itself.
      button->setAutoDefault(command->Default);
      button->setDefault(command->Default);
    }
    child->setGeometry(TwipsToPixels(control->Left, tx), TwipsToPixels(control->Top, ty),
                       TwipsToPixels(control->Width, tx), TwipsToPixels(control->Height, ty));
    child->setVisible(control->Visible());
  }
}

// Limited to the smaller of client area and surface; paintEvent's background fill shows wherever
// the image does not reach.
void DialogWindow::RebuildImage() {
  const int width = std::min(form_->ClientWidthPx(), form_->surface().Width());
  const int height = std::min(form_->ClientHeightPx(), form_->surface().Height());
  if (image_.width() != width || image_.height() != height) {
    image_ = QImage(width, height, QImage::Format_RGB32);
  }
  form_->Render(pixels_);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
    // The form's pixels are read as rows of exactly `width` with no padding: at width 200, pixel
    // (5, 3) is entry 605.
    for (int x = 0; x < width; ++x)
      line[x] = ToQRgb(pixels_[static_cast<std::size_t>(y) * width + x]);
  }
}

void DialogWindow::paintEvent(QPaintEvent*) {
  if (form_ == nullptr) return;
  if (signature_.Changed(*form_)) {
    RebuildImage();
    signature_.Accept();
  }
  QPainter painter(this);
  painter.fillRect(rect(), QColor(ToQRgb(form_->BackColor())));
  painter.drawImage(0, 0, image_);
  PaintDialogControls(painter);
}

// Paints in the order of the form's list, so a later image or line covers an earlier one. Labels
// and buttons are skipped, being child widgets that Qt draws on top.
void DialogWindow::PaintDialogControls(QPainter& painter) {
  const ScreenInfo& screen = CurrentBackend().Screen();
  const int tx = screen.twips_per_pixel_x, ty = screen.twips_per_pixel_y;
  for (const auto& control : form_->Controls()) {
    if (!control->Visible()) continue;
    if (control->Kind() == ControlKind::Image) {
      const auto& image = static_cast<const platform::Image&>(*control);
      if (image.Source != nullptr) {
        painter.drawImage(TwipsToPixels(image.Left, tx), TwipsToPixels(image.Top, ty),
                          ToQImage(*image.Source));
      }
    } else if (control->Kind() == ControlKind::Line) {
      const auto& line = static_cast<const platform::Line&>(*control);
      // The window text colour is taken from the desktop's palette instead of being converted to
      // RGB.
      QPen pen{line.BorderColor == kWindowTextColor ? palette().color(QPalette::WindowText)
                                                    : QColor(ToQRgb(line.BorderColor))};
      pen.setWidth(std::max(1, line.BorderWidth));
      // Qt's default square cap would lengthen the line by half its width at both ends.
      pen.setCapStyle(Qt::FlatCap);
      painter.setPen(pen);
      painter.drawLine(TwipsToPixels(line.X1, tx), TwipsToPixels(line.Y1, ty),
                       TwipsToPixels(line.X2, tx), TwipsToPixels(line.Y2, ty));
    }
  }
}

void DialogWindow::mousePressEvent(QMouseEvent* event) {
  // An unset accepts_input lets each form take input; it is tested first because calling an empty
  // std::function throws.
  if (form_ == nullptr || (context_.accepts_input && !context_.accepts_input(*form_))) return;
  int button = 0;
  switch (event->button()) {
    case Qt::LeftButton:
      button = kLeftButton;
      break;
    case Qt::RightButton:
      button = kRightButton;
      break;
    case Qt::MiddleButton:
      button = kMiddleButton;
      break;
    default:
      return;
  }
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const int shift = ShiftMaskOf(modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier,
                                modifiers & Qt::AltModifier);
  const QPoint at = event->position().toPoint();
  // May run nested loops (a popup menu) and unload the form: nothing of `this` after it.
  form_->DispatchMouseDown(button, shift, at.x(), at.y());
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  // The runtime decides: it unloads the form, which takes this window away.
  event->ignore();
  // While another form is modal the request is dropped and the window stays open.
  if (form_ != nullptr && (!context_.accepts_input || context_.accepts_input(*form_))) {
    form_->DispatchCloseBox();
  }
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
  if (form_ == nullptr) return;
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    for (const auto& control : form_->Controls()) {
      if (control->Kind() != ControlKind::CommandButton || !control->Visible()) continue;
      auto* command = static_cast<CommandButton*>(control.get());
      if (command->Default) {
        // Returns straight after the click, which may unload the form and with it the list being
        // walked. The first visible default button wins.
        command->Click();
        return;
      }
    }
  }
  // There is no cancel button: Esc, like every other key, does nothing here.
  event->accept();
}

}  // namespace platform::qt
