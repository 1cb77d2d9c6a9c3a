#pragma once

#include <array>

#include "platform/backend.h"

struct HWND__;
struct HRAWINPUT__;

namespace platform::win32 {

// What is down comes from GetAsyncKeyState; presses come from raw keyboard input, which the
// system delivers whichever window has the focus (RIDEV_INPUTSINK), and are latched until
// read, so a tap between two ticks is seen once; a key's repeat while it is held is no press.
// GetAsyncKeyState's own pressed-since report counts too.
class Keys final : public KeySource {
 public:
  // Raw input goes to `sink`, which hands each WM_INPUT to Input().
  explicit Keys(HWND__* sink);

  bool IsDown(int vk) override;
  bool TakePressed(int vk) override;
  void Input(HRAWINPUT__* input);

 private:
  // The raw input that came since the last message loop ran, read now.
  void DrainQueued();

  HWND__* sink_;
  std::array<bool, 256> latched_{};
  std::array<bool, 256> raw_down_{};   // as the raw input last said
  std::array<bool, 256> seen_down_{};  // as the last query found it
};

}  // namespace platform::win32
