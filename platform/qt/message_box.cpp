#include "platform/qt/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTranslator>
#include <algorithm>

#include "platform/qt/x11_desktop.h"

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

class Box final : public QMessageBox {
 public:
  Box(bool must_answer, const QRect& monitor) : must_answer_(must_answer), monitor_(monitor) {}

  void SetFrame(const Rect& frame) { frame_ = frame; }

 protected:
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

  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // gives the box its size
    // The title bar holds the icon and the close box beside the caption, in a bold face.
    QFont title = font();
    title.setBold(true);
    const int title_bar = std::max(20, frame_.top);
    const int caption = QFontMetrics(title).horizontalAdvance(windowTitle()) + 3 * title_bar + 24;
    if (width() < caption) setFixedWidth(caption);
    const int outer_width = width() + frame_.left + frame_.right;
    const int outer_height = height() + frame_.top + frame_.bottom;
    move(monitor_.x() + (monitor_.width() - outer_width) / 2,
         monitor_.y() + (monitor_.height() - outer_height) / 2);
  }

 private:
  bool must_answer_;
  QRect monitor_;
  Rect frame_;
};

}  // namespace

MsgBoxResult RunMessageBox(std::string_view text, std::string_view caption, MsgBoxStyle style,
                           const QRect& monitor, _XDisplay* display) {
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
  if (const auto frame = x11::RequestFrameExtents(display, box.winId())) box.SetFrame(*frame);
  const int answer = box.exec();
  if (!question) return MsgBoxResult::Ok;
  return answer == QMessageBox::Yes ? MsgBoxResult::Yes : MsgBoxResult::No;
}

}  // namespace platform::qt
