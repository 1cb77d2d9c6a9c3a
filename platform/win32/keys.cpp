#include <windows.h>

#include "platform/win32/keys.h"

namespace platform::win32 {

namespace {

constexpr USHORT kGenericDesktopPage = 0x01;
constexpr USHORT kKeyboardUsage = 0x06;

}  // namespace

Win32Keys::Win32Keys(HWND sink) : sink_(sink) {
  RAWINPUTDEVICE keyboard{kGenericDesktopPage, kKeyboardUsage, RIDEV_INPUTSINK, sink};
  RegisterRawInputDevices(&keyboard, 1, sizeof keyboard);
}

bool Win32Keys::IsDown(int vk) {
  return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

bool Win32Keys::TakePressed(int vk) {
  if (vk < 0 || vk >= static_cast<int>(latched_.size())) return false;
  DrainQueued();
  // The system's own report of a press since the last query as well: Wine has it, but hands a
  // window no raw keyboard input.
  const bool reported = (GetAsyncKeyState(vk) & 1) != 0;
  const bool pressed = latched_[static_cast<std::size_t>(vk)] || reported;
  latched_[static_cast<std::size_t>(vk)] = false;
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
  if (key.VKey < latched_.size() && !(key.Flags & RI_KEY_BREAK)) latched_[key.VKey] = true;
}

}  // namespace platform::win32
