#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "platform/win32/base_window.h"
#include "platform/win32/figures.h"
#include "platform/win32/pixels.h"

namespace platform {
class Form;
class Control;
}  // namespace platform

namespace platform::win32 {

// The native window of a form with a border (the version dialog): a captioned window owned by
// the backend's hidden window, drawing the form's pixels and controls, with real buttons.
class DialogWindow : public BaseWindow<DialogWindow> {
 public:
  static constexpr wchar_t kClassRole[] = L"Dialog";
  static constexpr bool kArrowCursor = true;

  DialogWindow(Form& form, HWND owner, std::function<bool(const Form&)> accepts_input);
  ~DialogWindow();

  // Notes what changed; SendChanges sends it with the figures' (one SetWindowPos for place,
  // size and stacking). Qt's dialog window mirrors at once, since Qt queues for itself.
  void MarkChanged(uint32_t changes) { pending_ |= changes; }
  void SetPlacement(const Placement& placement, int dpi);
  void SendChanges();
  // The form is going away: the window hides and never touches it again.
  void Detach();

 private:
  friend class BaseWindow<DialogWindow>;
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void Paint(HDC dc);
  void SyncButtons();
  void Command(int id);
  HFONT FontFor(const Control* control);
  void DropFonts();

  Form* form_;
  std::function<bool(const Form&)> accepts_input_;
  Placement placement_;
  int dpi_ = 96;
  uint32_t pending_ = ~0u;
  bool shown_ = false;
  FormPixels pixels_;
  HICON icon_ = nullptr;
  std::unordered_map<const Control*, HWND> buttons_;  // children, gone with the window
  std::unordered_map<const Control*, HFONT> fonts_;   // null key: the default face
};

}  // namespace platform::win32
