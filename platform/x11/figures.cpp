// clang-format off
// The forms first: Xlib's macros (None, Bool) would break them.
#include "platform/x11/figures.h"
#include "platform/x11/figures_state.h"
// clang-format on

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/x11/desktop.h"

namespace platform::x11 {

namespace {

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

// Only Shift, Control and Mod1 are passed on; Caps Lock, Num Lock and held mouse buttons also sit
// in `state` and would otherwise change what a form receives.
int ShiftOf(unsigned int state) {
  return ShiftMaskOf(state & ShiftMask, state & ControlMask, state & Mod1Mask);
}

}  // namespace

Figures::State::~State() {
  // Everything here needs the display, which is still open: `connection` is declared first in
  // State and so is destroyed last. When Open gives up early, the members are still empty, null or
  // 0 and nothing is sent.
  for (auto& [form, figure] : figures) Destroy(*figure);
  if (pictures) pictures->Clear();
  if (gc != nullptr) XFreeGC(display, gc);
  if (colormap != 0) XFreeColormap(display, colormap);
}

// Expects the visual, depth, colormap and channels that Open has chosen. The window starts at 1 x
// 1, so the first ApplyGeometry of a larger form sees a new size and invalidates the picture,
// which makes ShowPicture set it on this window too.
void Figures::State::CreateWindow(Figure& figure) {
  XSetWindowAttributes attributes{};
  attributes.override_redirect = style.override_redirect ? True : False;
  // A translucent window starts as nothing at all, not as a box of the back colour.
  attributes.background_pixel = style.translucent ? 0 : PixelOf(figure.form->BackColor());
  // Must be set: a window whose depth differs from the root's cannot inherit the root's border,
  // and the server would refuse it with BadMatch.
  attributes.border_pixel = 0;
  attributes.colormap = colormap;
  using Focus = FigureStyle::Focus;
  attributes.event_mask = ButtonPressMask;
  // FocusIn tells that the wanted focus has come, and FocusOut that it went elsewhere. Key presses
  // are needed only for kRemap, whose figure gives the focus back on Escape.
  if (style.focus_on_click == Focus::kActivate) attributes.event_mask |= FocusChangeMask;
  if (style.focus_on_click == Focus::kRemap) attributes.event_mask |= KeyPressMask;
  // A visual other than the root's needs a colormap made for it. With the default visual
  // `colormap` is 0, its bit stays out of the mask, and the window inherits the root's.
  const unsigned long mask = CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask |
                             (colormap != 0 ? CWColormap : 0);
  figure.window =
      XCreateWindow(display, root, 0, 0, 1, 1, 0, depth, InputOutput, visual, mask, &attributes);
  figure.width = figure.height = 1;
  figure.x = figure.y = 0;
  figure.mapped = false;
  figure.background = 0;
  // wm_take_focus stands last so that a count of 1 leaves it out: only kActivate windows ask to be
  // offered the focus.
  Atom protocols[] = {atoms.wm_delete_window, atoms.wm_take_focus};
  XSetWMProtocols(display, figure.window, protocols,
                  style.focus_on_click == Focus::kActivate ? 2 : 1);
  std::string instance = style.name;
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can hold outside ASCII.
  std::transform(instance.begin(), instance.end(), instance.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  XClassHint class_hint{instance.data(), const_cast<char*>(style.name.c_str())};
  XSetClassHint(display, figure.window, &class_hint);
  SetWindowType(figure.window, style.window_type);
  if (!icon.empty()) {
    // Xlib takes format 32 data as an array of longs, even where a long has 64 bits, and the
    // length counts items, not bytes.
    XChangeProperty(display, figure.window, atoms.net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon.data()),
                    static_cast<int>(icon.size()));
  }
  // Set before the window is ever mapped, since a window manager reads these hints when it takes
  // the window over. It does not manage override-redirect windows, so those go without.
  if (!style.override_redirect) AskForFramelessPlace(figure.window);
  by_window[figure.window] = &figure;
  // Every change bit except kRaise: the next SendChanges sends title, geometry, shape and
  // visibility, but does not count the new figure among the raised ones.
  figure.pending = ~0u & ~kRaise;
}

// Destroys only the X window. The entry in `by_window` is the caller's to drop, and the background
// pixmap belongs to the picture cache.
void Figures::State::Destroy(Figure& figure) {
  XDestroyWindow(display, figure.window);
}

void Figures::State::FreePicture(Pixmap pixmap) {
  XFreePixmap(display, pixmap);
  // The server keeps showing it where it is a background, but its id may come back.
  for (auto& [form, figure] : figures) {
    // If the id were kept and the server gave it to a later pixmap, ShowPicture would take that
    // new picture for the one already shown and skip the swap.
    if (figure->background == pixmap) figure->background = 0;
  }
}

unsigned long Figures::State::PixelOf(Color color) const {
  // Each channel is cut or widened to its mask. With a red mask of 0xF800 (shift 11, 5 bits) a red
  // of 255 becomes 31 << 11 = 0xF800. With 8-bit channels at 16, 8 and 0 and `opaque` 0xFF000000,
  // red 0x12, green 0x34, blue 0x56 gives 0xFF123456.
  return opaque | red.Place(RedOf(color)) | green.Place(GreenOf(color)) | blue.Place(BlueOf(color));
}

// Changes nothing when it returns false, so the default visual and depth stay in use. It must run
// before Open derives the channels from the visual's masks.
bool Figures::State::UseTranslucentVisual(int screen) {
  XVisualInfo info{};
  if (!XMatchVisualInfo(display, screen, 32, TrueColor, &info)) return false;
  visual = info.visual;
  depth = info.depth;
  colormap = XCreateColormap(display, root, visual, AllocNone);
  // The bits that no colour mask covers: masks 0xFF0000, 0xFF00 and 0xFF leave 0xFF000000. PixelOf
  // sets them in each pixel, without which the figure would be see-through.
  opaque = 0xFFFFFFFFul & ~(info.red_mask | info.green_mask | info.blue_mask);
  return true;
}

void Figures::State::SetTitle(Figure& figure) {
  const std::string& caption = figure.form->Caption();
  const auto* text = reinterpret_cast<const unsigned char*>(caption.c_str());
  const int length = static_cast<int>(caption.size());
  // WM_NAME serves programs that know only the old property; it is typed as Latin-1 text, so the
  // caption goes out again below as UTF-8, which window managers prefer.
  XStoreName(display, figure.window, caption.c_str());
  XChangeProperty(display, figure.window, atoms.net_wm_name, atoms.utf8_string, 8, PropModeReplace,
                  text, length);
}

// Sizes are recorded in form pixels, positions in device pixels. At scale 2 with the origin at
// (100, 50), a 30 x 20 form at (10, 5) gets a 60 x 40 window at (120, 60), recorded as 30 x 20 at
// (120, 60).
void Figures::State::ApplyGeometry(Figure& figure) {
  const Form& form = *figure.form;
  const ScreenPoint origin = input.origin ? input.origin() : ScreenPoint{};
  const int scale = style.scale;
  // X has no empty windows; an empty form stays unmapped.
  const int width = std::max(1, form.ClientWidthPx());
  const int height = std::max(1, form.ClientHeightPx());
  const int x = origin.x + form.LeftPx() * scale, y = origin.y + form.TopPx() * scale;
  if (width != figure.width || height != figure.height) {
    // One request for both, so the window is never seen at its new place with its old size.
    XMoveResizeWindow(display, figure.window, x, y, static_cast<unsigned>(width * scale),
                      static_cast<unsigned>(height * scale));
    figure.width = width, figure.height = height;
    // The background pixmap was made for the old size, and X tiles a background that is smaller
    // than its window, so ShowPicture must render again. A plain move keeps the picture.
    figure.picture.Invalidate();
  } else if (x != figure.x || y != figure.y) {
    XMoveWindow(display, figure.window, x, y);
  }
  figure.x = x, figure.y = y;
}

// Clips to `figure.width` and `figure.height`, so it has to run after ApplyGeometry and again
// after each resize.
void Figures::State::ApplyShape(Figure& figure) {
  const auto& region = figure.form->WindowRegion();
  if (!region) {
    figure.outline_empty = false;
    // A mask of 0 (None) with ShapeSet removes any earlier shape, making the window a full
    // rectangle again.
    XShapeCombineMask(display, figure.window, ShapeBounding, 0, 0, 0, ShapeSet);
    return;
  }
  std::vector<XRectangle> rects;
  rects.reserve(region->Rects().size());
  for (const Rect& r : region->Rects()) {
    // For a 30 pixel wide figure, a rectangle from -4 to 10 is cut to 0 to 10 and, at scale 2,
    // sent with x 0 and width 20.
    const int left = std::max(0, r.left), top = std::max(0, r.top);
    const int right = std::min(figure.width, r.right), bottom = std::min(figure.height, r.bottom);
    // Beyond saving requests, this keeps a negative width or height from wrapping to a huge one in
    // the unsigned casts below.
    if (right <= left || bottom <= top) continue;
    const int scale = style.scale;
    rects.push_back({static_cast<short>(left * scale), static_cast<short>(top * scale),
                     static_cast<unsigned short>((right - left) * scale),
                     static_cast<unsigned short>((bottom - top) * scale)});
  }
  // An empty outline shows nothing: the window stays unmapped rather than shaped to nothing.
  figure.outline_empty = rects.empty();
  if (!figure.outline_empty) {
    // Unsorted makes no promise about the order of the region's rectangles; the server may reject
    // or misread a list that breaks a promised order.
    XShapeCombineRectangles(display, figure.window, ShapeBounding, 0, 0, rects.data(),
                            static_cast<int>(rects.size()), ShapeSet, Unsorted);
  }
}

// `out` needs room for width * scale * bytes; padding at the end of the line is left alone. A
// see-through pixel is written as 0, alpha included.
void Figures::State::PutRow(const XImage& image, const Color* row, int width, char* out) const {
  const int bytes = image.bits_per_pixel / 8;
  const bool msb_first = image.byte_order == MSBFirst;
  for (int x = 0; x < width; ++x) {
    const unsigned long value = row[x] == kSeeThrough ? 0 : PixelOf(row[x]);
    for (int copy = 0; copy < style.scale; ++copy) {
      for (int b = 0; b < bytes; ++b) {
        // Bytes go out in the image's order, not this machine's: 0x123456 in 4 bytes is 56 34 12
        // 00 for LSBFirst and 00 12 34 56 for MSBFirst.
        const int shift = 8 * (msb_first ? bytes - 1 - b : b);
        *out++ = static_cast<char>((value >> shift) & 0xFF);
      }
    }
  }
}

// The caller owns the returned pixmap; ShowPicture hands it to the cache, which frees it through
// FreePicture.
Pixmap Figures::State::MakePicture(const Look& pixels) {
  const int scale = style.scale;
  const auto width = static_cast<unsigned>(pixels.width * scale);
  const auto height = static_cast<unsigned>(pixels.height * scale);
  // Created without data and with 0 bytes per line, so that Xlib works out the line length, padded
  // to 32 bits, from which the buffer is then sized.
  XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               width, height, 32, 0);
  if (image == nullptr) return 0;
  const auto line = static_cast<std::size_t>(image->bytes_per_line);
  // Has to come from malloc, because XDestroyImage frees the data along with the image.
  image->data = static_cast<char*>(std::malloc(line * height));
  // PutRow writes whole bytes, so formats that pack pixels into parts of a byte are turned down.
  if (image->data == nullptr || image->bits_per_pixel % 8 != 0) {
    XDestroyImage(image);
    return 0;
  }
  for (int y = 0; y < pixels.height; ++y) {
    char* first = image->data + line * static_cast<std::size_t>(y * scale);
    PutRow(*image, pixels.pixels.data() + static_cast<std::size_t>(y) * pixels.width, pixels.width,
           first);
    // The first device row is copied for the others instead of being converted again: at scale 2,
    // row 3 of the look fills device rows 6 and 7.
    for (int copy = 1; copy < scale; ++copy) std::memcpy(first + line * copy, first, line);
  }
  const Pixmap pixmap = XCreatePixmap(display, root, width, height, static_cast<unsigned>(depth));
  // A GC works only with drawables of the depth it was made for, and the root's may differ from a
  // translucent figure's. All pictures share one depth, so one GC made from the first pixmap
  // serves them all.
  if (gc == nullptr) gc = XCreateGC(display, pixmap, 0, nullptr);
  XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, width, height);
  XDestroyImage(image);
  return pixmap;
}

void Figures::State::ShowPicture(Figure& figure) {
  // Nothing is rendered while the form's picture is unchanged, which makes it cheap to call this
  // for each mapped figure on each SendChanges.
  if (!figure.picture.Changed(*figure.form)) return;
  figure.picture.Accept();
  const Form& form = *figure.form;
  // A translucent picture carries the outline in its alpha.
  MakeLook(form, figure.width, figure.height,
           style.translucent ? Outside::kSeeThrough : Outside::kBackColor, look);
  // 0 stands for a picture not in the cache, and below also for one that could not be made.
  Pixmap pixmap = pictures->Find(look);
  if (pixmap == 0 && (pixmap = MakePicture(look)) != 0) pictures->Add(look, pixmap);
  if (pixmap != 0 && pixmap == figure.background) return;
  if (pixmap != 0) {
    XSetWindowBackgroundPixmap(display, figure.window, pixmap);
  } else {
    // No memory for the picture: the back colour at least.
    XSetWindowBackground(display, figure.window, style.translucent ? 0 : PixelOf(form.BackColor()));
  }
  figure.background = pixmap;
  // A new background does not repaint what is already on screen; clearing the window does.
  XClearWindow(display, figure.window);
}

void Figures::State::ApplyVisibility(Figure& figure) {
  const Form& form = *figure.form;
  // Asks the form for its size, not the figure, whose recorded size is at least 1 even for an
  // empty form. `outline_empty` must be up to date, so ApplyShape comes first.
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
  // Before the map, so that the window appears with its current picture and not with the one it
  // had when it was hidden.
  ShowPicture(figure);
  XMapWindow(display, figure.window);
}

void Figures::State::SendChanges() {
  // Comes before the loop, which then sends the new windows whole in this same call.
  if (compositor_settling.Take(QuietTime::Clock::now())) OnCompositorChanged();
  std::vector<Figure*> raised;
  for (auto& [form, owned] : figures) {
    Figure& figure = *owned;
    // Cleared before the work, so that a bit set while it runs is kept for the next call.
    const uint32_t changes = std::exchange(figure.pending, 0);
    if (changes & kCaption) SetTitle(figure);
    // Taken before ApplyGeometry overwrites them: a resize needs the outline clipped anew even
    // when the form did not mark its shape as changed.
    const int width = figure.width, height = figure.height;
    if (changes & kGeometry) ApplyGeometry(figure);
    const bool resized = width != figure.width || height != figure.height;
    if ((changes & kShape) || resized) {
      ApplyShape(figure);
      // The outline is part of a translucent picture's alpha, so a new outline needs a new picture
      // even if the form's own pixels are the same.
      if (style.translucent) figure.picture.Invalidate();
    }
    // All three bits matter, since a figure is also hidden when its outline or its size is empty.
    if (changes & (kVisibility | kShape | kGeometry)) ApplyVisibility(figure);
    if (figure.mapped) ShowPicture(figure);
    // Only collected here: the map of figures has no useful order, so the raising waits until all
    // of them are known and is then done in the game's order.
    if (changes & kRaise) raised.push_back(&figure);
  }
  RaiseInStackOrder(std::move(raised));
}

void Figures::State::AskForFramelessPlace(Window window) {
  SetMotifHints(*connection, window, 0, 0);
  const unsigned long states[] = {atoms.net_wm_state_above, atoms.net_wm_state_skip_taskbar,
                                  atoms.net_wm_state_skip_pager};
  AddStates(*connection, window, states);
  // A user time of 0 asks the window manager not to focus the window when it is mapped.
  const long never = 0;
  XChangeProperty(display, window, atoms.net_wm_user_time, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&never), 1);
  XWMHints hints{};
  hints.flags = InputHint;
  // Tells the window manager not to set the focus itself. Together with WM_TAKE_FOCUS, which only
  // kActivate windows list, this makes them globally active; the others ask for no focus at all.
  hints.input = False;
  XSetWMHints(display, window, &hints);
  XSizeHints size{};
  // The flags alone matter: they have the window manager keep the position the window already has
  // instead of choosing one.
  size.flags = USPosition | PPosition;
  XSetWMNormalHints(display, window, &size);
}

void Figures::State::SetWindowType(Window window, FigureStyle::WindowType type) {
  const Atom atom = TypeAtom(atoms, type);
  XChangeProperty(display, window, atoms.net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&atom), 1);
}

void Figures::State::OnButtonPress(const XButtonEvent& press) {
  const auto it = by_window.find(press.window);
  if (it == by_window.end()) return;
  // The press grabbed the pointer for this connection; a popup menu needs it.
  XUngrabPointer(display, CurrentTime);
  // A right click takes the keyboard too where the popup menu it opens hears keys only so.
  const bool takes_focus =
      press.button == Button1 ||
      (press.button == Button3 && style.focus_on_click == FigureStyle::Focus::kActivate);
  if (style.focus_on_click != FigureStyle::Focus::kNever && takes_focus) {
    // With kRemap the backend decides when to give the focus, through Figures::TakeFocus; without
    // its callback the figure takes it right here.
    if (style.focus_on_click == FigureStyle::Focus::kRemap && input.wants_focus) {
      input.wants_focus(*it->second->form);
    } else {
      TakeFocus(*it->second, press.time);
    }
  }
  // The ungrab must reach the server before mouse_down is called: a popup menu grabs the pointer
  // from another connection, which does not flush this one.
  XFlush(display);
  const int button = ButtonOf(press.button);
  // Wheel and extra buttons end here, after the grab has been released for them as well.
  if (button == 0 || !input.mouse_down) return;
  // Device pixels back to form pixels, rounding down: at scale 2 a press at (61, 40) reaches the
  // form as (30, 20).
  input.mouse_down(*it->second->form, button, ShiftOf(press.state), press.x / style.scale,
                   press.y / style.scale);
}

void Figures::State::OnClientMessage(const XClientMessageEvent& message) {
  const auto it = by_window.find(message.window);
  if (it == by_window.end() || message.message_type != atoms.wm_protocols) return;
  const auto protocol = static_cast<Atom>(message.data.l[0]);
  if (protocol == atoms.wm_take_focus) {
    // The window manager offers the focus on every click and map; only a click that took it
    // wants it.
    if (message.window == focus_wanted) {
      // The second item is the time of the message; the focus is taken with it rather than with
      // CurrentTime, so that a late answer cannot override a newer focus change.
      XSetInputFocus(display, focus_wanted, RevertToParent, static_cast<Time>(message.data.l[1]));
    }
  } else if (protocol == atoms.wm_delete_window && input.close_box) {
    // The window stays: closing is left to the backend.
    input.close_box(*it->second->form);
  }
}

void Figures::State::Handle(XEvent& event) {
  switch (event.type) {
    case ButtonPress:
      return OnButtonPress(event.xbutton);
    case ClientMessage:
      return OnClientMessage(event.xclient);
    case KeyPress:
      return OnKeyPress(event.xkey);
    case FocusIn:
      // The focus a click asked for has come, so later offers from the window manager are declined
      // again.
      if (by_window.count(event.xfocus.window)) focus_wanted = 0;
      return;
    case FocusOut:
      return OnFocusOut(event.xfocus);
    case MapNotify:
      // The last argument says whether the desktop may have changed: a newly mapped window can be
      // a panel, while one that was only moved or restacked below is not taken for a new one.
      return OnRootChild(event.xmap.event, event.xmap.window, true);
    case UnmapNotify:
      // An unmapped window covers nothing, but a panel may have gone with it.
      if (event.xunmap.event == root && !Ours(event.xunmap.window)) DesktopChanged();
      return;
    case ConfigureNotify:
      // 0 means that there is no full-screen window, hence the second test.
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
      // RandR and XFixes events are numbered from bases known only at run time, so they cannot be
      // case labels.
      if (!HandleDesktopEvent(event)) HandleCompositorEvent(event);
      return;
  }
}

std::unique_ptr<Figures> Figures::Open(const FigureStyle& style, FigureInput input,
                                       bool* visual_ok) {
  *visual_ok = true;
  auto state = std::make_unique<State>();
  state->connection = Connection::Open();
  // `visual_ok` is still true here, which tells the caller that the connection failed and not the
  // visual.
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
    // The rest of the code goes by this flag, so from here on the figures are drawn as ordinary
    // opaque ones on the default visual.
    state->style.translucent = false;
  }
  // PixelOf composes pixel values from channel masks, which only works where a pixel holds its
  // colour directly.
  if (state->visual->c_class != TrueColor || state->depth < 15) {
    std::fprintf(stderr,
                 "gorotta: the X screen's visual (depth %d, class %d) is not supported; a "
                 "TrueColor screen of 16 or 24 bits is needed\n",
                 state->depth, state->visual->c_class);
    *visual_ok = false;
    return nullptr;
  }
  // Read only now that the visual is final; the translucent one may have other masks than the
  // default.
  state->red = Channel::Of(state->visual->red_mask);
  state->green = Channel::Of(state->visual->green_mask);
  state->blue = Channel::Of(state->visual->blue_mask);
  // The callback may hold a plain pointer: the State stays at its heap address when its owner
  // moves into Figures, and the cache is a member of it.
  State* s = state.get();
  state->pictures = std::make_unique<LookCache>(
      kCachedPictures, [s](LookCache::Handle pixmap) { s->FreePicture(pixmap); });
  state->input = std::move(input);
  // Every other top-level window's maps and restacking, and which window is active.
  XSelectInput(display, state->root, SubstructureNotifyMask | PropertyChangeMask);
  state->WatchDesktop();
  state->WatchCompositor(screen);
  // A window may already be active and full screen, with no event to come about it. Asked after
  // selecting the root's events, so that a change in between is still reported.
  state->UpdateActive();
  return std::unique_ptr<Figures>(new Figures(std::move(state)));
}

Figures::Figures(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here, where State is a complete type, as the unique_ptr needs for deleting it.
Figures::~Figures() = default;

int Figures::ConnectionFd() const {
  return ConnectionNumber(state_->display);
}

const std::vector<long>& Figures::Icon() const {
  return state_->icon;
}

void Figures::Add(Form& form) {
  State& s = *state_;
  auto figure = std::make_unique<Figure>();
  // A plain pointer, also used as the key: the form must stay alive and in place until Remove.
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
  // `focus_holder` and `by_window` point at the Figure without owning it, so both let go before
  // the erase at the end frees it. Events still queued for the window then find no entry and are
  // dropped.
  if (s.focus_holder == it->second.get()) s.focus_holder = nullptr;
  s.by_window.erase(it->second->window);
  s.Destroy(*it->second);
  s.figures.erase(it);
}

void Figures::MarkChanged(Form& form, uint32_t changes) {
  const auto it = state_->figures.find(&form);
  // Bits add up until SendChanges, so several moves between two calls cost one request. A form
  // without a figure is ignored.
  if (it != state_->figures.end()) it->second->pending |= changes;
}

void Figures::SendChanges() {
  state_->SendChanges();
}

std::optional<std::chrono::steady_clock::time_point> Figures::WakeAt() const {
  return state_->compositor_settling.Due();
}

void Figures::ProcessEvents() {
  // One read: whatever comes later, the socket tells of again.
  XEventsQueued(state_->display, QueuedAfterReading);
  // XNextEvent blocks on an empty queue, so the count is checked before each call.
  while (XEventsQueued(state_->display, QueuedAlready) > 0) {
    XEvent event;
    XNextEvent(state_->display, &event);
    state_->Handle(event);
  }
}

void Figures::Flush() {
  // Xlib may read events into its queue while it writes, so the queue is emptied after the flush,
  // not before.
  XFlush(state_->display);
  // Only what is already read: no system call.
  while (XEventsQueued(state_->display, QueuedAlready) > 0) {
    XEvent event;
    XNextEvent(state_->display, &event);
    state_->Handle(event);
  }
}

}  // namespace platform::x11
