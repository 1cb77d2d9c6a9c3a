#include "platform/win32/keys.h"

#include <windows.h>

namespace platform::win32 {

namespace {

constexpr USHORT kGenericDesktopPage = 0x01;
constexpr USHORT kKeyboardUsage = 0x06;

}  // namespace

Win32Keys::Win32Keys(HWND sink) : sink_(sink) {
  RAWINPUTDEVICE keyboard{kGenericDesktopPage, kKeyboardUsage, RIDEV_INPUTSINK, sink};
  RegisterRawInputDevices(&keyboard, 1, sizeof keyboard);
}

namespace {

bool Known(int vk) {
  return vk >= 0 && vk < 256;
}

// Raw input names the keypad's 4, 8, 6 and 2 by the arrows they are with NumLock off, whatever
// NumLock says; the arrow keys themselves come with the E0 prefix. With NumLock on they are
// digits, as the system's own key state has them.
bool KeypadDigit(const RAWKEYBOARD& key) {
  const bool arrow = key.VKey >= VK_LEFT && key.VKey <= VK_DOWN;
  return arrow && !(key.Flags & RI_KEY_E0) && (GetKeyState(VK_NUMLOCK) & 1) != 0;
}

}  // namespace

bool Win32Keys::IsDown(int vk) {
  const bool down = (GetAsyncKeyState(vk) & 0x8000) != 0;
  if (Known(vk)) seen_down_[static_cast<std::size_t>(vk)] = down;
  return down;
}

bool Win32Keys::TakePressed(int vk) {
  if (!Known(vk)) return false;
  const auto key = static_cast<std::size_t>(vk);
  DrainQueued();
  // The system's own report of a press since the last query counts as well (Wine has it, but
  // hands a window no raw keyboard input), except where the key was down at the last query: then
  // it may come from the key's repeat while held, and would step once more after the release.
  const SHORT state = GetAsyncKeyState(vk);
  const bool reported = (state & 1) != 0 && !seen_down_[key];
  seen_down_[key] = (state & 0x8000) != 0;
  const bool pressed = latched_[key] || reported;
  latched_[key] = false;
  return pressed;
}

void Win32Keys::DrainQueued() {
  MSG msg;
  while (PeekMessageW(&msg, sink_, WM_INPUT, WM_INPUT, PM_REMOVE)) DispatchMessageW(&msg);
}

void Win32Keys::Input(HRAWINPUT input) {
  RAWINPUT raw;
  UINT size = sizeof raw;
  if (GetRawInputData(input, RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER)) == UINT(-1)) return;
  if (raw.header.dwType != RIM_TYPEKEYBOARD) return;
  const RAWKEYBOARD& key = raw.data.keyboard;
  if (key.VKey >= latched_.size() || KeypadDigit(key)) return;
  const bool down = !(key.Flags & RI_KEY_BREAK);
  // A key held down repeats its press; only the first one is a press.
  if (down && !raw_down_[key.VKey]) latched_[key.VKey] = true;
  raw_down_[key.VKey] = down;
}

}  // namespace platform::win32
