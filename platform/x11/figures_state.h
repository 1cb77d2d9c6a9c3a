#pragma once

// The figures' state, shared by the files of each concern: the windows and their pictures
// (figures.cpp), their stacking (stacking.cpp), compositor restarts (compositor.cpp), the
// desktop watch (desktop_watch.cpp) and the keyboard focus (focus.cpp). Xlib's own headers,
// so only for this folder's sources.

// clang-format off
// The forms first: Xlib's macros (None, Bool) would break them.
#include "platform/backend.h"
#include "platform/forms.h"
#include "platform/native/look.h"
#include "platform/x11/display.h"
#include "platform/x11/figures.h"
#include "platform/x11/quiet_time.h"
// clang-format on

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform::x11 {

// One colour channel of a TrueColor visual.
struct Channel {
  int shift = 0;
  int bits = 0;

  static Channel Of(unsigned long mask) {
    Channel c;
    if (mask == 0) return c;
    while (!(mask & 1)) mask >>= 1, ++c.shift;
    while (mask & 1) mask >>= 1, ++c.bits;
    return c;
  }
  unsigned long Place(int value) const {
    const int kept = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
    return static_cast<unsigned long>(kept) << shift;
  }
};

struct Figure {
  Form* form = nullptr;
  Window window = 0;
  Pixmap background = 0;      // the cached picture it shows, 0 for its background colour
  int width = 0, height = 0;  // the window's size in form pixels
  int x = 0, y = 0;
  bool mapped = false;
  bool outline_empty = false;
  uint32_t pending = 0;  // FormChange bits not yet sent
  RenderSignature picture;
};

// Pictures kept on the server: a pose shown again costs no upload.
constexpr std::size_t kCachedPictures = 64;

struct Figures::State {
  std::unique_ptr<Connection> connection;
  Display* display = nullptr;
  Window root = 0;
  Atoms atoms;
  Visual* visual = nullptr;
  int depth = 0;
  Colormap colormap = 0;     // of a translucent visual; the screen's default otherwise
  unsigned long opaque = 0;  // the alpha bits of a translucent visual
  GC gc = nullptr;
  Channel red, green, blue;
  std::unique_ptr<LookCache> pictures;
  Look look;  // the one being shown, kept for its buffer
  FigureStyle style;
  FigureInput input;
  std::vector<long> icon;  // _NET_WM_ICON of every figure

  std::unordered_map<Form*, std::unique_ptr<Figure>> figures;
  std::unordered_map<Window, Figure*> by_window;

  unsigned long client_mask = 0;
  std::vector<unsigned long> own_clients;  // resource id bases of this process's other connections
  std::unordered_set<Window> own_frames;   // window manager frames around our Qt windows

  bool covered = false;       // another window may have come over the figures
  Window active = 0;          // the active window, watched for full screen
  Window fullscreen_top = 0;  // its top-level window while it is full screen
  Rect fullscreen_area;       // where that window is, on the root
  int randr_event_base = -1;
  int xfixes_event_base = -1;  // for the compositing manager's selection
  // Its owner changes, until they stop: new windows each time would keep the figures unmapped.
  QuietTime compositor_settling{std::chrono::milliseconds(300)};
  std::unordered_set<Window> panels;
  Window focus_wanted = 0;         // the figure clicked to take the focus, until the focus comes
  Figure* focus_holder = nullptr;  // the figure mapped again to take the focus (kRemap)

  ~State();

  // figures.cpp: the windows, their outlines and pictures, and their input.
  // The figure's window, new and unmapped, with everything to send.
  void CreateWindow(Figure& figure);
  void Destroy(Figure& figure);
  void FreePicture(Pixmap pixmap);
  unsigned long PixelOf(Color color) const;
  // A 32-bit TrueColor visual with alpha, for figures transparent outside their outline.
  bool UseTranslucentVisual(int screen);
  void SetTitle(Figure& figure);
  void SetWindowType(Window window, FigureStyle::WindowType type);
  // What a managed figure asks of the window manager: no frame, our place, above other
  // windows, in no taskbar or pager, and not the focus when it appears (only the focus that
  // the figure takes itself: the globally active input model).
  void AskForFramelessPlace(Window window);
  void ApplyGeometry(Figure& figure);
  void ApplyShape(Figure& figure);
  // One device row of a look's row, each pixel `scale` times, in the image's own format.
  void PutRow(const XImage& image, const Color* row, int width, char* out) const;
  // A pixmap holding the look, each pixel a square of scale x scale device pixels, never
  // smoothed; 0 when there is no memory for it.
  Pixmap MakePicture(const Look& pixels);
  // The form's pixels become the window's background, which the server shows by itself. Each
  // distinct picture is uploaded once and kept; showing it again is a background swap.
  void ShowPicture(Figure& figure);
  void ApplyVisibility(Figure& figure);
  void SendChanges();
  void OnButtonPress(const XButtonEvent& press);
  void OnClientMessage(const XClientMessageEvent& message);
  void Handle(XEvent& event);

  // stacking.cpp: on top of other windows, below a full-screen one.
  bool Ours(Window window) const;
  // A compositor (xfwm4's) may paint the figures over a full-screen window even when they are
  // stacked below it: there they are withdrawn, and the game never knows.
  bool UnderFullScreen(const Figure& figure) const;
  // The full-screen window came, went or moved: the figures it covers step out, the others in.
  void FollowFullScreen();
  // Directly below the full-screen window, or on top of everything.
  void Raise(Figure& figure);
  // Raises the mapped ones of `some` in the order the game raised them, so that the last it
  // raised ends on top.
  void RaiseInStackOrder(std::vector<Figure*> some);
  void RestackAll();
  Window TopLevelOf(Window window);
  // Follows _NET_ACTIVE_WINDOW and whether it is full screen; asked only when either changes.
  void UpdateActive();
  // Another program's top-level window appeared, went, moved or was restacked.
  void OnRootChild(Window event_window, Window child, bool desktop_may_change);
  void OnReparent(const XReparentEvent& reparent);

  // compositor.cpp: the compositing manager's selection (XFixes).
  void WatchCompositor(int screen);
  bool HandleCompositorEvent(const XEvent& event);
  // A compositing manager came, went or was replaced. xfwm4 never draws the windows that were
  // there before it started, even mapped again: each figure gets a new window, sent whole with
  // the next changes. The pictures stay: they belong to the connection, not to a window.
  void OnCompositorChanged();

  // desktop_watch.cpp: the monitors (RandR), the work area and the panels' struts.
  void DesktopChanged();
  void WatchDesktop();
  bool HandleDesktopEvent(XEvent& event);
  void OnDestroy(const XDestroyWindowEvent& destroyed);
  void OnProperty(const XPropertyEvent& property);

  // focus.cpp: the keyboard focus a click gives a figure.
  // Asks the window manager to activate the figure, and takes the X focus, which is what a
  // globally active window does; the window manager then hands the keyboard to XWayland.
  void TakeFocus(Figure& figure, Time time);
  void Remap(Figure& figure);
  void ReleaseFocus();
  void OnKeyPress(XKeyEvent& key);
  // The focus went to another window; a grab (the popup menu's) moves it nowhere.
  void OnFocusOut(const XFocusChangeEvent& out);
};

}  // namespace platform::x11
