#include "platform/x11/keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <cstdio>

namespace platform::x11 {

namespace {

bool SelectRawKeys(Display* display, int* opcode) {
  int event = 0, error = 0;
  if (!XQueryExtension(display, "XInputExtension", opcode, &event, &error)) return false;
  // 2.2 or later, or the server stops sending raw events while another client (our own popup
  // menu) holds a grab.
  int major = 2, minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2 ||
      (major == 2 && minor < 2)) {
    return false;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XFlush(display);
  return true;
}

// NumLock as the server has it, then told of every change of the locked modifiers.
bool WatchNumLock(Display* display, int* event_type) {
  int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, event_type, &error, &major, &minor)) return false;
  return XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbModifierLockMask,
                               XkbModifierLockMask);
}

}  // namespace

Keys::Keys(_XDisplay* display) : display_(display) {
  if (WatchNumLock(display_, &xkb_event_)) {
    XkbStateRec state{};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) == Success) locked_mods_ = state.locked_mods;
  } else {
    xkb_event_ = -1;
  }
  ReadKeycodes();
  if (!SelectRawKeys(display_, &xi_opcode_)) {
    xi_opcode_ = -1;
    std::fprintf(stderr,
                 "gorotta: the X server has no XInput 2.2; keys are polled, short taps may be "
                 "missed\n");
  }
}

std::array<uint8_t, 2> Keys::KeycodesOf(int vk) const {
  if (vk < kKeyLeft || vk > kKeyDown) return {};
  return keycodes_[static_cast<std::size_t>(vk - kKeyLeft)];
}

// Whatever the keyboard layout, the arrows are found by their symbols; a new keymap (a layout
// switch, another keyboard) may move them, and the server then says so with MappingNotify.
// The keypad's arrows are the same keys to the game while NumLock is off, as on the platform it
// was made for; with NumLock on they are digits.
void Keys::ReadKeycodes() {
  constexpr KeySym kArrows[][2] = {
      {XK_Left, XK_KP_Left}, {XK_Up, XK_KP_Up}, {XK_Right, XK_KP_Right}, {XK_Down, XK_KP_Down}};
  for (std::size_t i = 0; i < keycodes_.size(); ++i) {
    for (std::size_t k = 0; k < 2; ++k) keycodes_[i][k] = XKeysymToKeycode(display_, kArrows[i][k]);
  }
  num_lock_ = XkbKeysymToModifiers(display_, XK_Num_Lock);
}

bool Keys::Counts(std::size_t index) const {
  return index == 0 || (locked_mods_ & num_lock_) == 0;
}

void Keys::Handle(XEvent& event) {
  if (xkb_event_ >= 0 && event.type == xkb_event_) {
    const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
    if (xkb.any.xkb_type == XkbStateNotify) locked_mods_ = xkb.state.locked_mods;
    return;
  }
  if (event.type == MappingNotify) {
    XRefreshKeyboardMapping(&event.xmapping);
    if (event.xmapping.request == MappingKeyboard) ReadKeycodes();
    return;
  }
  XGenericEventCookie& cookie = event.xcookie;
  if (cookie.type != GenericEvent || cookie.extension != xi_opcode_) return;
  if (!XGetEventData(display_, &cookie)) return;
  if (cookie.evtype == XI_RawKeyPress || cookie.evtype == XI_RawKeyRelease) keymap_stale_ = true;
  if (cookie.evtype == XI_RawKeyPress) {
    const int keycode = static_cast<const XIRawEvent*>(cookie.data)->detail;
    // A keypad digit (NumLock on as it went down) is no arrow, even once NumLock is off.
    const bool digit = !Counts(1) && IsKeypadArrow(keycode);
    if (keycode >= 0 && keycode < static_cast<int>(latched_.size()) && !digit)
      latched_[keycode] = true;
  }
  XFreeEventData(display_, &cookie);
}

void Keys::ReadSocket() {
  // One read: whatever comes later, the socket tells of again.
  XEventsQueued(display_, QueuedAfterReading);
  Drain();
}

// Only what Xlib has read already (a reply may bring events along): no system call.
void Keys::Drain() {
  while (XEventsQueued(display_, QueuedAlready) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    Handle(event);
  }
}

bool Keys::IsDown(int vk) {
  const std::array<uint8_t, 2> keycodes = KeycodesOf(vk);
  if (keycodes[0] == 0 && keycodes[1] == 0) return false;
  Drain();
  // A tick asks some forty times; the keymap is a round trip to the server, and it can only
  // have changed when a key event came in since the last one. Without raw events, ask always.
  if (keymap_stale_ || xi_opcode_ < 0) {
    XQueryKeymap(display_, keymap_.data());
    keymap_stale_ = false;
  }
  bool down = false;
  for (std::size_t k = 0; k < keycodes.size(); ++k) {
    const uint8_t keycode = keycodes[k];
    if (keycode != 0 && Counts(k)) down |= (keymap_[keycode / 8] >> (keycode % 8)) & 1;
  }
  return down;
}

bool Keys::IsKeypadArrow(int keycode) const {
  for (const auto& keys : keycodes_) {
    if (keycode != 0 && keys[1] == keycode && keys[0] != keycode) return true;
  }
  return false;
}

bool Keys::TakePressed(int vk) {
  const std::array<uint8_t, 2> keycodes = KeycodesOf(vk);
  if (keycodes[0] == 0 && keycodes[1] == 0) return false;
  Drain();
  bool pressed = false;
  for (const uint8_t keycode : keycodes) {
    if (keycode == 0) continue;
    pressed |= latched_[keycode];
    latched_[keycode] = false;
  }
  return pressed;
}

}  // namespace platform::x11
