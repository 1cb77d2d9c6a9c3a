#pragma once

#include <array>
#include <cstdint>

#include "platform/backend.h"

struct _XDisplay;
union _XEvent;

namespace platform::x11 {

// The arrow keys whichever window has the focus: XInput2 raw key events on the root window
// latch every press (so a tap between two queries is seen), XQueryKeymap tells what is down,
// XKB's state events tell NumLock, which makes the keypad's arrows digits.
// Uses its own X connection, which it does not own. A query never waits for the server: the
// event loop calls ReadSocket when the connection has data, and a query only looks at what is
// already read.
class Keys final : public KeySource {
 public:
  explicit Keys(_XDisplay* display);

  bool IsDown(int vk) override;
  bool TakePressed(int vk) override;

  // Reads everything the server has sent; for when the connection's socket has data.
  void ReadSocket();

 private:
  void ReadKeycodes();
  void Handle(_XEvent& event);
  void Drain();
  // The keys that count as `vk`: its own and the keypad's; 0 where the keymap has none.
  std::array<uint8_t, 2> KeycodesOf(int vk) const;
  // Whether the key at `index` of KeycodesOf counts now: the arrow always, the keypad's while
  // NumLock is off.
  bool Counts(std::size_t index) const;
  bool IsKeypadArrow(int keycode) const;

  _XDisplay* display_;
  int xi_opcode_ = -1;  // -1 when the server has no XInput 2.2: the keymap alone then
  std::array<std::array<uint8_t, 2>, 4> keycodes_{};  // kKeyLeft, kKeyUp, kKeyRight, kKeyDown
  std::array<bool, 256> latched_{};
  std::array<char, 32> keymap_{};
  bool keymap_stale_ = true;  // a key event came in since the keymap was read
  int xkb_event_ = -1;        // the XKB extension's event type; -1 without it (NumLock off then)
  unsigned locked_mods_ = 0;  // as the server last told
  unsigned num_lock_ = 0;     // NumLock's modifier bit, 0 where the keymap has none
};

}  // namespace platform::x11
