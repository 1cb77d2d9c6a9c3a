#include "platform/x11/figures.h"

// clang-format off
// The forms first: Xlib's macros (None, Bool) would break them.
#include "platform/backend.h"
#include "platform/forms.h"
#include "platform/render_signature.h"
#include "platform/x11/desktop.h"
#include "platform/x11/display.h"
// clang-format on

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform::x11 {

namespace {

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

// The window type a figure asks for.
Atom TypeAtom(const Atoms& atoms, FigureStyle::WindowType type) {
  return type == FigureStyle::WindowType::kNormal ? atoms.net_wm_window_type_normal
                                                  : atoms.net_wm_window_type_utility;
}

// A press as the forms see it: their button number (0 for one they have none for) and shift keys.
int ButtonOf(unsigned int button) {
  switch (button) {
    case Button1:
      return kLeftButton;
    case Button3:
      return kRightButton;
    case Button2:
      return kMiddleButton;
    default:
      return 0;
  }
}

int ShiftOf(unsigned int state) {
  return ShiftMaskOf(state & ShiftMask, state & ControlMask, state & Mod1Mask);
}

}  // namespace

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
  std::unordered_set<Window> panels;
  Window focus_wanted = 0;         // the figure clicked to take the focus, until the focus comes
  Figure* focus_holder = nullptr;  // the figure mapped again to take the focus (kRemap)

  void DesktopChanged() {
    if (input.desktop_changed) input.desktop_changed();
  }

  ~State() {
    for (auto& [form, figure] : figures) Destroy(*figure);
    if (pictures) pictures->Clear();
    if (gc != nullptr) XFreeGC(display, gc);
    if (colormap != 0) XFreeColormap(display, colormap);
  }

  // The figure's window, new and unmapped, with everything to send.
  void CreateWindow(Figure& figure) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = style.override_redirect ? True : False;
    // A translucent window starts as nothing at all, not as a box of the back colour.
    attributes.background_pixel = style.translucent ? 0 : PixelOf(figure.form->BackColor());
    attributes.border_pixel = 0;
    attributes.colormap = colormap;
    using Focus = FigureStyle::Focus;
    attributes.event_mask = ButtonPressMask;
    if (style.focus_on_click == Focus::kActivate) attributes.event_mask |= FocusChangeMask;
    if (style.focus_on_click == Focus::kRemap) attributes.event_mask |= KeyPressMask;
    const unsigned long mask = CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask |
                               (colormap != 0 ? CWColormap : 0);
    figure.window =
        XCreateWindow(display, root, 0, 0, 1, 1, 0, depth, InputOutput, visual, mask, &attributes);
    figure.width = figure.height = 1;
    figure.x = figure.y = 0;
    figure.mapped = false;
    figure.background = 0;
    Atom protocols[] = {atoms.wm_delete_window, atoms.wm_take_focus};
    XSetWMProtocols(display, figure.window, protocols,
                    style.focus_on_click == Focus::kActivate ? 2 : 1);
    XClassHint class_hint{const_cast<char*>("gorotta"), const_cast<char*>("Gorotta")};
    XSetClassHint(display, figure.window, &class_hint);
    SetWindowType(figure.window, style.window_type);
    if (!icon.empty()) {
      XChangeProperty(display, figure.window, atoms.net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(icon.data()),
                      static_cast<int>(icon.size()));
    }
    if (!style.override_redirect) AskForFramelessPlace(figure.window);
    by_window[figure.window] = &figure;
    figure.pending = ~0u & ~kRaise;
  }

  void Destroy(Figure& figure) { XDestroyWindow(display, figure.window); }

  void FreePicture(Pixmap pixmap) {
    XFreePixmap(display, pixmap);
    // The server keeps showing it where it is a background, but its id may come back.
    for (auto& [form, figure] : figures) {
      if (figure->background == pixmap) figure->background = 0;
    }
  }

  bool Ours(Window window) const {
    if (by_window.count(window) || own_frames.count(window)) return true;
    if (client_mask == 0) return false;
    const unsigned long base = window & ~client_mask;
    return std::find(own_clients.begin(), own_clients.end(), base) != own_clients.end();
  }

  unsigned long PixelOf(Color color) const {
    return opaque | red.Place(RedOf(color)) | green.Place(GreenOf(color)) |
           blue.Place(BlueOf(color));
  }

  // A 32-bit TrueColor visual with alpha, for figures transparent outside their outline.
  bool UseTranslucentVisual(int screen) {
    XVisualInfo info{};
    if (!XMatchVisualInfo(display, screen, 32, TrueColor, &info)) return false;
    visual = info.visual;
    depth = info.depth;
    colormap = XCreateColormap(display, root, visual, AllocNone);
    opaque = 0xFFFFFFFFul & ~(info.red_mask | info.green_mask | info.blue_mask);
    return true;
  }

  void SetTitle(Figure& figure) {
    const std::string& caption = figure.form->Caption();
    const auto* text = reinterpret_cast<const unsigned char*>(caption.c_str());
    const int length = static_cast<int>(caption.size());
    XStoreName(display, figure.window, caption.c_str());
    XChangeProperty(display, figure.window, atoms.net_wm_name, atoms.utf8_string, 8,
                    PropModeReplace, text, length);
  }

  void ApplyGeometry(Figure& figure) {
    const Form& form = *figure.form;
    const ScreenPoint origin = input.origin ? input.origin() : ScreenPoint{};
    const int scale = style.scale;
    // X has no empty windows; an empty form stays unmapped.
    const int width = std::max(1, form.ClientWidthPx());
    const int height = std::max(1, form.ClientHeightPx());
    const int x = origin.x + form.LeftPx() * scale, y = origin.y + form.TopPx() * scale;
    if (width != figure.width || height != figure.height) {
      XMoveResizeWindow(display, figure.window, x, y, static_cast<unsigned>(width * scale),
                        static_cast<unsigned>(height * scale));
      figure.width = width, figure.height = height;
      figure.picture.Invalidate();
    } else if (x != figure.x || y != figure.y) {
      XMoveWindow(display, figure.window, x, y);
    }
    figure.x = x, figure.y = y;
  }

  void ApplyShape(Figure& figure) {
    const auto& region = figure.form->WindowRegion();
    if (!region) {
      figure.outline_empty = false;
      XShapeCombineMask(display, figure.window, ShapeBounding, 0, 0, 0, ShapeSet);
      return;
    }
    std::vector<XRectangle> rects;
    rects.reserve(region->Rects().size());
    for (const Rect& r : region->Rects()) {
      const int left = std::max(0, r.left), top = std::max(0, r.top);
      const int right = std::min(figure.width, r.right), bottom = std::min(figure.height, r.bottom);
      if (right <= left || bottom <= top) continue;
      const int scale = style.scale;
      rects.push_back({static_cast<short>(left * scale), static_cast<short>(top * scale),
                       static_cast<unsigned short>((right - left) * scale),
                       static_cast<unsigned short>((bottom - top) * scale)});
    }
    // An empty outline shows nothing: the window stays unmapped rather than shaped to nothing.
    figure.outline_empty = rects.empty();
    if (!figure.outline_empty) {
      XShapeCombineRectangles(display, figure.window, ShapeBounding, 0, 0, rects.data(),
                              static_cast<int>(rects.size()), ShapeSet, Unsorted);
    }
  }

  // One device row of a look's row, each pixel `scale` times, in the image's own format.
  void PutRow(const XImage& image, const Color* row, int width, char* out) const {
    const int bytes = image.bits_per_pixel / 8;
    const bool msb_first = image.byte_order == MSBFirst;
    for (int x = 0; x < width; ++x) {
      const unsigned long value = row[x] == kSeeThrough ? 0 : PixelOf(row[x]);
      for (int copy = 0; copy < style.scale; ++copy) {
        for (int b = 0; b < bytes; ++b) {
          const int shift = 8 * (msb_first ? bytes - 1 - b : b);
          *out++ = static_cast<char>((value >> shift) & 0xFF);
        }
      }
    }
  }

  // A pixmap holding the look, each pixel a square of scale x scale device pixels, never
  // smoothed; 0 when there is no memory for it.
  Pixmap MakePicture(const Look& pixels) {
    const int scale = style.scale;
    const auto width = static_cast<unsigned>(pixels.width * scale);
    const auto height = static_cast<unsigned>(pixels.height * scale);
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 width, height, 32, 0);
    if (image == nullptr) return 0;
    const auto line = static_cast<std::size_t>(image->bytes_per_line);
    image->data = static_cast<char*>(std::malloc(line * height));
    if (image->data == nullptr || image->bits_per_pixel % 8 != 0) {
      XDestroyImage(image);
      return 0;
    }
    for (int y = 0; y < pixels.height; ++y) {
      char* first = image->data + line * static_cast<std::size_t>(y * scale);
      PutRow(*image, pixels.pixels.data() + static_cast<std::size_t>(y) * pixels.width,
             pixels.width, first);
      for (int copy = 1; copy < scale; ++copy) std::memcpy(first + line * copy, first, line);
    }
    const Pixmap pixmap = XCreatePixmap(display, root, width, height, static_cast<unsigned>(depth));
    if (gc == nullptr) gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, width, height);
    XDestroyImage(image);
    return pixmap;
  }

  // The form's pixels become the window's background, which the server shows by itself. Each
  // distinct picture is uploaded once and kept; showing it again is a background swap.
  void ShowPicture(Figure& figure) {
    if (!figure.picture.Changed(*figure.form)) return;
    figure.picture.Accept();
    const Form& form = *figure.form;
    // A translucent picture carries the outline in its alpha.
    MakeLook(form, figure.width, figure.height,
             style.translucent ? Outside::kSeeThrough : Outside::kBackColor, look);
    Pixmap pixmap = pictures->Find(look);
    if (pixmap == 0 && (pixmap = MakePicture(look)) != 0) pictures->Add(look, pixmap);
    if (pixmap != 0 && pixmap == figure.background) return;
    if (pixmap != 0) {
      XSetWindowBackgroundPixmap(display, figure.window, pixmap);
    } else {
      // No memory for the picture: the back colour at least.
      XSetWindowBackground(display, figure.window,
                           style.translucent ? 0 : PixelOf(form.BackColor()));
    }
    figure.background = pixmap;
    XClearWindow(display, figure.window);
  }

  void ApplyVisibility(Figure& figure) {
    const Form& form = *figure.form;
    const bool shown = form.Visible() && form.ClientWidthPx() > 0 && form.ClientHeightPx() > 0 &&
                       !figure.outline_empty && !UnderFullScreen(figure);
    if (shown == figure.mapped) return;
    figure.mapped = shown;
    if (!shown) {
      // Hidden, it gives the focus back by itself; shown again, it must not take it.
      if (focus_holder == &figure) ReleaseFocus();
      XUnmapWindow(display, figure.window);
      return;
    }
    ShowPicture(figure);
    XMapWindow(display, figure.window);
  }

  // A compositor (xfwm4's) may paint the figures over a full-screen window even when they are
  // stacked below it: there they are withdrawn, and the game never knows.
  bool UnderFullScreen(const Figure& figure) const {
    if (fullscreen_top == 0) return false;
    const Rect& a = fullscreen_area;
    return figure.x < a.right && figure.x + figure.width * style.scale > a.left &&
           figure.y < a.bottom && figure.y + figure.height * style.scale > a.top;
  }

  // The full-screen window came, went or moved: the figures it covers step out, the others in.
  void FollowFullScreen() {
    fullscreen_area = {};
    if (fullscreen_top != 0) {
      ErrorTrap trap(display);
      Window root_return = 0;
      int x = 0, y = 0;
      unsigned width = 0, height = 0, border = 0, depth_return = 0;
      if (XGetGeometry(display, fullscreen_top, &root_return, &x, &y, &width, &height, &border,
                       &depth_return)) {
        fullscreen_area = {x, y, x + static_cast<int>(width + 2 * border),
                           y + static_cast<int>(height + 2 * border)};
      }
    }
    // With the next changes, once the figures' places are sent.
    for (auto& [form, figure] : figures) figure->pending |= kVisibility;
  }

  // Directly below the full-screen window, or on top of everything.
  void Raise(Figure& figure) {
    if (fullscreen_top == 0) {
      XRaiseWindow(display, figure.window);
      return;
    }
    XWindowChanges below{};
    below.sibling = fullscreen_top;
    below.stack_mode = Below;
    XConfigureWindow(display, figure.window, CWSibling | CWStackMode, &below);
  }

  // Raises the mapped ones of `some` in the order the game raised them, so that the last it
  // raised ends on top.
  void RaiseInStackOrder(std::vector<Figure*> some) {
    std::sort(some.begin(), some.end(), [](const Figure* a, const Figure* b) {
      return a->form->StackOrder() < b->form->StackOrder();
    });
    for (Figure* figure : some) {
      if (figure->mapped) Raise(*figure);
    }
  }

  void RestackAll() {
    std::vector<Figure*> all;
    for (auto& [form, figure] : figures) all.push_back(figure.get());
    RaiseInStackOrder(std::move(all));
  }

  void SendChanges() {
    std::vector<Figure*> raised;
    for (auto& [form, owned] : figures) {
      Figure& figure = *owned;
      const uint32_t changes = std::exchange(figure.pending, 0);
      if (changes & kCaption) SetTitle(figure);
      const int width = figure.width, height = figure.height;
      if (changes & kGeometry) ApplyGeometry(figure);
      const bool resized = width != figure.width || height != figure.height;
      if ((changes & kShape) || resized) {
        ApplyShape(figure);
        if (style.translucent) figure.picture.Invalidate();
      }
      if (changes & (kVisibility | kShape | kGeometry)) ApplyVisibility(figure);
      if (figure.mapped) ShowPicture(figure);
      if (changes & kRaise) raised.push_back(&figure);
    }
    RaiseInStackOrder(std::move(raised));
  }

  Window TopLevelOf(Window window) {
    for (;;) {
      Window root_return = 0, parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(display, window, &root_return, &parent, &children, &count)) return 0;
      if (children != nullptr) XFree(children);
      if (parent == root || parent == 0) return window;
      window = parent;
    }
  }

  // What a managed figure asks of the window manager: no frame, our place, above other
  // windows, in no taskbar or pager, and not the focus when it appears (only the focus that
  // the figure takes itself: the globally active input model).
  void AskForFramelessPlace(Window window) {
    SetMotifHints(*connection, window, 0, 0);
    const unsigned long states[] = {atoms.net_wm_state_above, atoms.net_wm_state_skip_taskbar,
                                    atoms.net_wm_state_skip_pager};
    AddStates(*connection, window, states);
    const long never = 0;
    XChangeProperty(display, window, atoms.net_wm_user_time, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&never), 1);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(display, window, &hints);
    XSizeHints size{};
    size.flags = USPosition | PPosition;
    XSetWMNormalHints(display, window, &size);
  }

  // Asks the window manager to activate the figure, and takes the X focus, which is what a
  // globally active window does; the window manager then hands the keyboard to XWayland.
  void TakeFocus(Figure& figure, Time time) {
    if (style.focus_on_click == FigureStyle::Focus::kRemap) {
      if (focus_holder == &figure) return;
      ReleaseFocus();
      SetWindowType(figure.window, FigureStyle::WindowType::kNormal);
      Remap(figure);
      focus_holder = &figure;
      return;
    }
    const Window window = figure.window;
    focus_wanted = window;
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = atoms.net_active_window;
    message.xclient.format = 32;
    message.xclient.data.l[0] = 1;  // from an application
    message.xclient.data.l[1] = static_cast<long>(time);
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XSetInputFocus(display, window, RevertToParent, time);
  }

  void SetWindowType(Window window, FigureStyle::WindowType type) {
    const Atom atom = TypeAtom(atoms, type);
    XChangeProperty(display, window, atoms.net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atom), 1);
  }

  void Remap(Figure& figure) {
    XUnmapWindow(display, figure.window);
    XMapWindow(display, figure.window);
  }

  void ReleaseFocus() {
    Figure* holder = std::exchange(focus_holder, nullptr);
    if (holder == nullptr) return;
    SetWindowType(holder->window, style.window_type);
    if (holder->mapped) Remap(*holder);
    if (input.focus_released) input.focus_released();
  }

  // Follows _NET_ACTIVE_WINDOW and whether it is full screen; asked only when either changes.
  void UpdateActive() {
    Window top = 0;
    {
      // Other programs' windows, which may be gone by now: the one that was active most often
      // is, when closing it is what made another one active.
      ErrorTrap trap(display);
      const Window now = static_cast<Window>(
          Property(display, root, atoms.net_active_window, XA_WINDOW, 32, 1).First().value_or(0));
      const auto watched = [this](Window window) { return window != 0 && !Ours(window); };
      if (now != active) {
        const long panel = StructureNotifyMask | PropertyChangeMask;
        if (watched(active))
          XSelectInput(display, active, panels.count(active) ? panel : NoEventMask);
        active = now;
        if (watched(active)) {
          XSelectInput(display, active, panels.count(active) ? panel : PropertyChangeMask);
        }
      }
      if (watched(active)) {
        const Property states(display, active, atoms.net_wm_state, XA_ATOM, 32, 64);
        if (Holds(states.Longs(), atoms.net_wm_state_fullscreen)) top = TopLevelOf(active);
      }
    }
    if (top == fullscreen_top) return;
    fullscreen_top = top;
    if (fullscreen_top != 0) {
      RestackAll();
    } else {
      covered = true;  // back on top at the next tick
    }
    FollowFullScreen();
  }

  void OnButtonPress(const XButtonEvent& press) {
    const auto it = by_window.find(press.window);
    if (it == by_window.end()) return;
    // The press grabbed the pointer for this connection; a popup menu needs it.
    XUngrabPointer(display, CurrentTime);
    if (style.focus_on_click != FigureStyle::Focus::kNever && press.button == Button1) {
      if (style.focus_on_click == FigureStyle::Focus::kRemap && input.wants_focus) {
        input.wants_focus(*it->second->form);
      } else {
        TakeFocus(*it->second, press.time);
      }
    }
    XFlush(display);
    const int button = ButtonOf(press.button);
    if (button == 0 || !input.mouse_down) return;
    input.mouse_down(*it->second->form, button, ShiftOf(press.state), press.x / style.scale,
                     press.y / style.scale);
  }

  void OnClientMessage(const XClientMessageEvent& message) {
    const auto it = by_window.find(message.window);
    if (it == by_window.end() || message.message_type != atoms.wm_protocols) return;
    const auto protocol = static_cast<Atom>(message.data.l[0]);
    if (protocol == atoms.wm_take_focus) {
      // The window manager offers the focus on every click and map; only a left click on a
      // figure wants it.
      if (message.window == focus_wanted) {
        XSetInputFocus(display, focus_wanted, RevertToParent, static_cast<Time>(message.data.l[1]));
      }
    } else if (protocol == atoms.wm_delete_window && input.close_box) {
      input.close_box(*it->second->form);
    }
  }

  void OnKeyPress(XKeyEvent& key) {
    if (focus_holder != nullptr && key.window == focus_holder->window &&
        XLookupKeysym(&key, 0) == XK_Escape) {
      ReleaseFocus();
    }
  }

  // Another program's top-level window appeared, went, moved or was restacked.
  void OnRootChild(Window event_window, Window child, bool desktop_may_change) {
    if (event_window != root || Ours(child)) return;
    covered = true;
    // Without a window manager's client list, a new panel shows only this way.
    if (desktop_may_change) DesktopChanged();
  }

  void OnReparent(const XReparentEvent& reparent) {
    // A window manager frames our dialogs; their frames are ours too.
    if (Ours(reparent.window) && reparent.parent != root) own_frames.insert(reparent.parent);
  }

  void OnDestroy(const XDestroyWindowEvent& destroyed) {
    own_frames.erase(destroyed.window);
    if (panels.erase(destroyed.window)) DesktopChanged();
  }

  void OnProperty(const XPropertyEvent& property) {
    const Window window = property.window;
    const Atom atom = property.atom;
    if ((window == root && atom == atoms.net_active_window) ||
        (window == active && atom == atoms.net_wm_state)) {
      UpdateActive();
    }
    if ((window == root && (atom == atoms.net_workarea || atom == atoms.net_client_list)) ||
        (panels.count(window) &&
         (atom == atoms.net_wm_strut || atom == atoms.net_wm_strut_partial))) {
      DesktopChanged();
    }
  }

  // A compositing manager came, went or was replaced. xfwm4 never draws the windows that were
  // there before it started, even mapped again: each figure gets a new window, sent whole with
  // the next changes. The pictures stay: they belong to the connection, not to a window.
  void OnCompositorChanged() {
    for (auto& [form, figure] : figures) {
      if (focus_holder == figure.get()) focus_holder = nullptr;
      by_window.erase(figure->window);
      Destroy(*figure);
      figure->picture.Invalidate();
      CreateWindow(*figure);
    }
    covered = true;
  }

  void OnRandr(XEvent& event) {
    XRRUpdateConfiguration(&event);
    DesktopChanged();
  }

  void Handle(XEvent& event) {
    switch (event.type) {
      case ButtonPress:
        return OnButtonPress(event.xbutton);
      case ClientMessage:
        return OnClientMessage(event.xclient);
      case KeyPress:
        return OnKeyPress(event.xkey);
      case FocusIn:
        if (by_window.count(event.xfocus.window)) focus_wanted = 0;
        return;
      case MapNotify:
        return OnRootChild(event.xmap.event, event.xmap.window, true);
      case UnmapNotify:
        // An unmapped window covers nothing, but a panel may have gone with it.
        if (event.xunmap.event == root && !Ours(event.xunmap.window)) DesktopChanged();
        return;
      case ConfigureNotify:
        if (event.xconfigure.window == fullscreen_top && fullscreen_top != 0) FollowFullScreen();
        return OnRootChild(event.xconfigure.event, event.xconfigure.window, false);
      case CirculateNotify:
        return OnRootChild(event.xcirculate.event, event.xcirculate.window, false);
      case ReparentNotify:
        return OnReparent(event.xreparent);
      case DestroyNotify:
        return OnDestroy(event.xdestroywindow);
      case PropertyNotify:
        return OnProperty(event.xproperty);
      default:
        if (randr_event_base >= 0 && (event.type == randr_event_base + RRScreenChangeNotify ||
                                      event.type == randr_event_base + RRNotify)) {
          OnRandr(event);
        }
        if (xfixes_event_base >= 0 && event.type == xfixes_event_base + XFixesSelectionNotify) {
          OnCompositorChanged();
        }
        return;
    }
  }
};

std::unique_ptr<Figures> Figures::Open(const FigureStyle& style, FigureInput input,
                                       bool* visual_ok) {
  *visual_ok = true;
  auto state = std::make_unique<State>();
  state->connection = Connection::Open();
  if (!state->connection) return nullptr;
  Display* display = state->display = state->connection->display();
  state->atoms = state->connection->atoms();
  const int screen = DefaultScreen(display);
  state->root = RootWindow(display, screen);
  state->visual = DefaultVisual(display, screen);
  state->depth = DefaultDepth(display, screen);
  state->style = style;
  if (state->style.icon != nullptr) state->icon = IconProperty(*state->style.icon);
  if (state->style.translucent && !state->UseTranslucentVisual(screen)) {
    std::fprintf(stderr, "gorotta: no 32-bit visual; the figures may show as boxes\n");
    state->style.translucent = false;
  }
  if (state->visual->c_class != TrueColor || state->depth < 15) {
    std::fprintf(stderr,
                 "gorotta: the X screen's visual (depth %d, class %d) is not supported; a "
                 "TrueColor screen of 16 or 24 bits is needed\n",
                 state->depth, state->visual->c_class);
    *visual_ok = false;
    return nullptr;
  }
  state->red = Channel::Of(state->visual->red_mask);
  state->green = Channel::Of(state->visual->green_mask);
  state->blue = Channel::Of(state->visual->blue_mask);
  State* s = state.get();
  state->pictures = std::make_unique<LookCache>(
      kCachedPictures, [s](LookCache::Handle pixmap) { s->FreePicture(pixmap); });
  state->input = std::move(input);
  // Every other top-level window's maps and restacking, and which window is active.
  XSelectInput(display, state->root, SubstructureNotifyMask | PropertyChangeMask);
  int randr_error_base = 0;
  if (XRRQueryExtension(display, &state->randr_event_base, &randr_error_base)) {
    XRRSelectInput(display, state->root,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  } else {
    state->randr_event_base = -1;
  }
  int xfixes_error_base = 0;
  if (XFixesQueryExtension(display, &state->xfixes_event_base, &xfixes_error_base)) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    XFixesSelectSelectionInput(display, state->root, XInternAtom(display, name.c_str(), False),
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  } else {
    state->xfixes_event_base = -1;
  }
  state->UpdateActive();
  return std::unique_ptr<Figures>(new Figures(std::move(state)));
}

Figures::Figures(std::unique_ptr<State> state) : state_(std::move(state)) {}

Figures::~Figures() = default;

int Figures::ConnectionFd() const {
  return ConnectionNumber(state_->display);
}

const std::vector<long>& Figures::Icon() const {
  return state_->icon;
}

void Figures::SetOwnClient(unsigned long resource_base, unsigned long resource_mask) {
  state_->client_mask = resource_mask;
  state_->own_clients.push_back(resource_base & ~resource_mask);
}

void Figures::Add(Form& form) {
  State& s = *state_;
  auto figure = std::make_unique<Figure>();
  figure->form = &form;
  s.CreateWindow(*figure);
  s.figures[&form] = std::move(figure);
  // The title now: tests and the user's tools find the windows by it from the start.
  s.SendChanges();
}

void Figures::Remove(Form& form) {
  State& s = *state_;
  const auto it = s.figures.find(&form);
  if (it == s.figures.end()) return;
  if (s.focus_holder == it->second.get()) s.focus_holder = nullptr;
  s.by_window.erase(it->second->window);
  s.Destroy(*it->second);
  s.figures.erase(it);
}

void Figures::MarkChanged(Form& form, uint32_t changes) {
  const auto it = state_->figures.find(&form);
  if (it != state_->figures.end()) it->second->pending |= changes;
}

void Figures::SendChanges() {
  state_->SendChanges();
}

void Figures::KeepOnTop() {
  State& s = *state_;
  if (!s.covered) return;
  s.covered = false;
  if (s.fullscreen_top == 0) s.RestackAll();
}

void Figures::TakeFocus(Form& form) {
  const auto it = state_->figures.find(&form);
  if (it != state_->figures.end() && it->second->mapped)
    state_->TakeFocus(*it->second, CurrentTime);
}

void Figures::ReleaseFocus() {
  state_->ReleaseFocus();
}

void Figures::WatchPanels(const std::vector<unsigned long>& windows) {
  State& s = *state_;
  for (Window window : windows) {
    if (!s.panels.insert(window).second) continue;
    // Another program's window, read on another connection: it may be gone by now (tint2 makes
    // its panel again for a new screen). Then there is nothing to watch, its number may come
    // back on a new window, and the desktop just read may still count it.
    ErrorTrap trap(s.display);
    XSelectInput(s.display, window, PropertyChangeMask | StructureNotifyMask);
    if (trap.Failed()) {
      s.panels.erase(window);
      s.DesktopChanged();
    }
  }
}

void Figures::ProcessEvents() {
  while (XPending(state_->display) > 0) {
    XEvent event;
    XNextEvent(state_->display, &event);
    state_->Handle(event);
  }
}

void Figures::Flush() {
  XFlush(state_->display);
  // Only what is already read: no system call.
  while (XEventsQueued(state_->display, QueuedAlready) > 0) {
    XEvent event;
    XNextEvent(state_->display, &event);
    state_->Handle(event);
  }
}

}  // namespace platform::x11
