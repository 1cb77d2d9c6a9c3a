/* The least a program doing the game's job can cost, measured beside it: two override-redirect
 * windows cut with XShape, each picture the window's background pixmap, a 150 ms tick re-armed
 * after each tick on one poll loop, no toolkit. With --walk each tick also moves one window a
 * pixel and gives it the other stride's outline, as the player's walk does. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <string.h>
#include <time.h>

enum { W = 32, H = 60, TICK_MS = 150 };

static long long now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

/* A silhouette: head, body, arms and two legs, the legs apart or together. */
static void outline(Display* d, Window w, int stride) {
  XRectangle r[] = {{10, 0, 12, 12},
                    {6, 12, 20, 24},
                    {0, 14, 32, 6},
                    {(short)(8 - stride), 36, 6, 24},
                    {(short)(18 + stride), 36, 6, 24}};
  XShapeCombineRectangles(d, w, ShapeBounding, 0, 0, r, 5, ShapeSet, Unsorted);
}

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d) return 1;
  const int walk = argc > 1 && strcmp(argv[1], "--walk") == 0;
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  Window w[2];
  XSetWindowAttributes a = {0};
  a.override_redirect = True;
  for (int i = 0; i < 2; ++i) {
    char title[] = "Floor1";
    title[5] = (char)('1' + i);
    w[i] = XCreateWindow(d, root, 482 + 60 * i, 668, W, H, 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWOverrideRedirect, &a);
    XStoreName(d, w[i], title);
    /* The picture: a black figure, the other one red, with a white belt. */
    Pixmap p = XCreatePixmap(d, w[i], W, H, (unsigned)DefaultDepth(d, screen));
    GC gc = XCreateGC(d, p, 0, NULL);
    XSetForeground(d, gc, i ? 0xC00000 : BlackPixel(d, screen));
    XFillRectangle(d, p, gc, 0, 0, W, H);
    XSetForeground(d, gc, WhitePixel(d, screen));
    XFillRectangle(d, p, gc, 6, 32, 20, 4);
    XFreeGC(d, gc);
    XSetWindowBackgroundPixmap(d, w[i], p);
    outline(d, w[i], 0);
    XMapWindow(d, w[i]);
  }
  int x = 482, step = 1, stride = 0;
  long long next = now_ms() + TICK_MS;
  struct pollfd fd = {ConnectionNumber(d), POLLIN, 0};
  for (;;) {
    XFlush(d);
    const long long left = next - now_ms();
    if (left > 0 && poll(&fd, 1, (int)left) > 0) {
      while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
      }
      continue;
    }
    if (walk) {
      if (x > 520 || x < 440) step = -step;
      x += step;
      stride = !stride;
      XMoveWindow(d, w[0], x, 668);
      outline(d, w[0], stride * 3);
    }
    next = now_ms() + TICK_MS;
  }
}
