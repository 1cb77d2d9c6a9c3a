/*
 * Runs the system's modal message boxes and can answer them from the same thread while they are
 * open. RunMessageBox blocks inside MessageBoxW, whose own loop keeps dispatching messages; code
 * reached from that loop can call CloseMessageBoxes, which posts a button command so that the box
 * ends as if clicked.
 */
#include "platform/win32/message_box.h"

#include <windows.h>

#include <utility>

#include "platform/win32/utf16.h"

namespace platform::win32 {

namespace {

bool AnotherProgramInForeground() {
  HWND foreground = GetForegroundWindow();
  DWORD process = 0;
  if (foreground != nullptr) GetWindowThreadProcessId(foreground, &process);
  return foreground != nullptr && process != GetCurrentProcessId();
}

// Keeps this thread's windows from being activated but by a click.
LRESULT CALLBACK ActivatedOnlyByClicks(int code, WPARAM wparam, LPARAM lparam) {
  // A nonzero return from a CBT hook refuses the activation.
  if (code == HCBT_ACTIVATE && !reinterpret_cast<const CBTACTIVATESTRUCT*>(lparam)->fMouse) {
    return 1;
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

MsgBoxResult RunMessageBox(std::string_view text, std::string_view caption, MsgBoxStyle style,
                           HWND owner) {
  const UINT type = (style == MsgBoxStyle::YesNo ? MB_YESNO | MB_DEFBUTTON1 : MB_OK) | MB_TOPMOST;
  HHOOK unfocused = nullptr;
  // The hook covers this thread alone and is removed as soon as the box returns.
  if (AnotherProgramInForeground()) {
    unfocused = SetWindowsHookExW(WH_CBT, ActivatedOnlyByClicks, nullptr, GetCurrentThreadId());
  }
  const int answer = MessageBoxW(owner, ShownText(text).c_str(), ShownText(caption).c_str(), type);
  if (unfocused != nullptr) UnhookWindowsHookEx(unfocused);
  switch (answer) {
    case IDYES:
      return MsgBoxResult::Yes;
    case IDNO:
      return MsgBoxResult::No;
    default:
      // Also reached when MessageBoxW fails and returns 0, so a question that could not be shown
      // counts as No.
      return style == MsgBoxStyle::YesNo ? MsgBoxResult::No : MsgBoxResult::Ok;
  }
}

void CloseMessageBoxes(HWND owner, MsgBoxStyle style) {
  // The style must be the one the box was opened with, since the command has to name a button it
  // has.
  std::pair<HWND, WPARAM> request{owner, style == MsgBoxStyle::YesNo ? IDNO : IDOK};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        const auto* request = reinterpret_cast<const std::pair<HWND, WPARAM>*>(data);
        wchar_t name[8] = {};
        // A message box is a dialog (#32770).
        if (GetWindow(window, GW_OWNER) == request->first && GetClassNameW(window, name, 8) > 0 &&
            std::wstring_view(name) == L"#32770") {
          PostMessageW(window, WM_COMMAND, request->second, 0);
        }
        // TRUE continues the enumeration, so further boxes of this owner are answered too.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&request));
}

}  // namespace platform::win32
