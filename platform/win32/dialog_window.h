#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "platform/win32/figures.h"
#include "platform/win32/pixels.h"

struct HWND__;
struct HFONT__;
struct HICON__;

namespace platform {
class Form;
class Control;
}  // namespace platform

namespace platform::win32 {

// The native window of a form with a border (the version dialog): a captioned window owned by
// the backend's hidden window, drawing the form's pixels and controls, with real buttons.
class DialogWindow {
 public:
  DialogWindow(Form& form, HWND__* owner, std::function<bool(const Form&)> accepts_input);
  ~DialogWindow();
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  HWND__* Window() const { return window_; }
  void MarkChanged(uint32_t changes) { pending_ |= changes; }
  void SetPlacement(const Placement& placement, int dpi);
  void SendChanges();
  // The form is going away: the window hides and never touches it again.
  void Detach();

 private:
  friend struct DialogProc;
  void Paint(HDC__* dc);
  void SyncButtons();
  void Command(int id);
  HFONT__* FontFor(const Control* control);
  void DropFonts();

  Form* form_;
  HWND__* window_ = nullptr;
  std::function<bool(const Form&)> accepts_input_;
  Placement placement_;
  int dpi_ = 96;
  uint32_t pending_ = ~0u;
  bool shown_ = false;
  FormPixels pixels_;
  HICON__* icon_ = nullptr;
  std::unordered_map<const Control*, HWND__*> buttons_;  // children, gone with the window
  std::unordered_map<const Control*, HFONT__*> fonts_;   // null key: the default face
};

}  // namespace platform::win32
