// The toolkit's floor, measured beside the game: two frameless, shaped, always-on-top windows
// and a 150 ms single-shot precise timer re-armed after each tick, as the game's backend runs
// it. With --walk each tick also moves one window a pixel, as the player's walk does.
#include <QApplication>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool walk = argc > 1 && std::strcmp(argv[1], "--walk") == 0;
  QWidget windows[2];
  for (int i = 0; i < 2; ++i) {
    QWidget& w = windows[i];
    w.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                     Qt::WindowDoesNotAcceptFocus);
    w.setAttribute(Qt::WA_ShowWithoutActivating);
    w.setWindowTitle(QStringLiteral("Floor%1").arg(i + 1));
    w.setFixedSize(32, 60);
    w.setMask(QRegion(8, 0, 16, 60) + QRegion(0, 20, 32, 20));
    w.setStyleSheet(QStringLiteral("background: black"));
    w.move(482 + 60 * i, 728 - 60);
    w.show();
  }
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  int step = 1;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (walk) {
      if (windows[0].x() > 520 || windows[0].x() < 440) step = -step;
      windows[0].move(windows[0].x() + step, windows[0].y());
    }
    timer.start(150);
  });
  timer.start(150);
  return app.exec();
}
