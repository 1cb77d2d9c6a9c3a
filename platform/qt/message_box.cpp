#include "platform/qt/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QTranslator>
#include <QWindow>
#include <algorithm>

#include "platform/qt/dialog_window.h"
#include "platform/x11/desktop.h"

namespace platform::qt {

namespace {

// Qt's own texts for its standard buttons, in the desktop's language; loaded with the first box.
void LoadQtTranslations() {
  static bool tried = false;
  if (tried) return;
  tried = true;
  auto* translator = new QTranslator(qApp);
  if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

// "はい(&Y)" shows as "はい", "&Yes" as "Yes"; the key stays a shortcut.
void HideMnemonic(QAbstractButton& button) {
  const QKeySequence key = QKeySequence::mnemonic(button.text());
  QString text = button.text();
  text.remove(QRegularExpression(QStringLiteral("\\s*\\(&[^&]\\)")));
  text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
  button.setText(text);
  if (!key.isEmpty()) button.setShortcut(key);
}

// The box's buttons show no icon. Asked by the button box whether they have one, the desktop's
// style says yes, and each box then looked the icons up in every icon folder of the system:
// thousands of file probes, a third of what a knock-out cost. The buttons themselves still
// hear yes, and keep the size they always had.
class ButtonsWithoutIcons final : public QProxyStyle {
 public:
  // Of the same kind as the application's, so that the buttons look as they always did.
  ButtonsWithoutIcons() : QProxyStyle(QApplication::style()->name()) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons &&
        qobject_cast<const QDialogButtonBox*>(widget)) {
      return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }
};

class Box final : public QMessageBox {
 public:
  // `monitor` in Qt's coordinates; `frame` in the window manager's (device) pixels, `scale`
  // of them to one of Qt's.
  Box(bool must_answer, const QRect& monitor) : must_answer_(must_answer), monitor_(monitor) {}

  void SetFrame(const Rect& frame, int scale) {
    frame_ = {frame.left / scale, frame.top / scale, frame.right / scale, frame.bottom / scale};
    title_bar_ = std::max(20, frame.top) / scale;
  }

  // QMessageBox sizes itself anew on every layout pass; a spacer as wide as the caption needs
  // is what keeps the box that wide through all of them.
  void FitCaption() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (grid == nullptr) return;
    // The caption is bold, beside up to five square buttons: some window managers (openbox)
    // keep the window menu, minimise and maximise whatever the box asks for.
    QFont title = font();
    title.setBold(true);
    const int caption = QFontMetrics(title).horizontalAdvance(windowTitle()) + 5 * title_bar_ + 16;
    const QMargins margins = grid->contentsMargins();
    grid->addItem(new QSpacerItem(caption - margins.left() - margins.right(), 0, QSizePolicy::Fixed,
                                  QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }

 protected:
  // A press on a box shown without the focus: it takes the focus now, as any window would.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && watched == windowHandle() &&
        (windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus)) {
      windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
      activateWindow();
    }
    return QMessageBox::eventFilter(watched, event);
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (must_answer_ && event->matches(QKeySequence::Cancel)) return;
    QMessageBox::keyPressEvent(event);
  }

  void closeEvent(QCloseEvent* event) override {
    if (must_answer_) {
      event->ignore();
      return;
    }
    QMessageBox::closeEvent(event);
  }

  // QMessageBox sizes itself when shown and again on later layout passes: centred each time.
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    Centre();
  }

  void resizeEvent(QResizeEvent* event) override {
    QMessageBox::resizeEvent(event);
    Centre();
  }

 private:
  // By the frame Qt knows once the box is mapped, else by the one the window manager announced.
  void Centre() {
    const QRect frame = frameGeometry();
    const bool frame_known = frame.size() != size();
    const QSize outer = frame_known ? frame.size()
                                    : QSize(width() + frame_.left + frame_.right,
                                            height() + frame_.top + frame_.bottom);
    QPoint corner(monitor_.x() + (monitor_.width() - outer.width()) / 2,
                  monitor_.y() + (monitor_.height() - outer.height()) / 2);
    if (frame_known) {
      // Qt places the frame; asked once for each place, so a window manager that will not
      // have the box there cannot start a loop.
      if (corner == frame.topLeft() || corner == asked_) return;
      asked_ = corner;
    } else {
      // Qt places the client area, and the window manager puts the frame around it.
      corner += QPoint(frame_.left, frame_.top);
    }
    move(corner);
  }

  bool must_answer_;
  QRect monitor_;
  Rect frame_;
  int title_bar_ = 20;
  QPoint asked_;
};

}  // namespace

MsgBoxResult RunMessageBox(std::string_view text, std::string_view caption, MsgBoxStyle style,
                           const QRect& monitor, int scale, bool activate, x11::Connection& x11,
                           const WindowIcon* icon) {
  LoadQtTranslations();
  const bool question = style == MsgBoxStyle::YesNo;
  Box box(question, monitor);
  box.setIcon(QMessageBox::NoIcon);
  box.setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // The figures live in the always-on-top band; the box must not hide behind them.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint;
  if (!question) flags |= Qt::WindowCloseButtonHint;
  box.setWindowFlags(flags);
  static ButtonsWithoutIcons plain_buttons;
  if (auto* buttons = box.findChild<QDialogButtonBox*>()) buttons->setStyle(&plain_buttons);
  if (question) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
  }
  for (QAbstractButton* button : box.buttons()) {
    button->setIcon(QIcon());
    HideMnemonic(*button);
  }
  if (icon != nullptr) CarryIcon(box, *icon);
  // The buttons first: the frame announced depends on them (no resize, no resize handle).
  x11::SetDialogButtons(x11, box.winId(), question ? x11::Closable::No : x11::Closable::Yes);
  if (const auto frame = x11::RequestFrameExtents(x11, box.winId())) box.SetFrame(*frame, scale);
  box.FitCaption();
  if (!activate) {
    // Input hint off: no window manager gives it the focus as it maps (nor does Qt's request to
    // activate a modal window go through), and keys typed elsewhere never reach it. Qt's
    // WA_ShowWithoutActivating did not hold openbox back, modal or not: the box mapped with a
    // real _NET_WM_USER_TIME and the focus. A click on the box gives it the keys.
    box.windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    box.windowHandle()->installEventFilter(&box);
  }
  const int answer = box.exec();
  if (!question) return MsgBoxResult::Ok;
  return answer == QMessageBox::Yes ? MsgBoxResult::Yes : MsgBoxResult::No;
}

}  // namespace platform::qt
