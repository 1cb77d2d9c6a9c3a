#pragma once

#include <windows.h>

#include <string>

namespace platform::win32 {

// The game's name, which every window class of the process starts with; set before the first
// window is made. The installer finds a running game by its owner's class, name + "Owner".
inline std::wstring& ClassPrefix() {
  static std::wstring prefix;
  return prefix;
}

// A window whose messages go to the object that made it. T derives from BaseWindow<T> and
// names its class after the game's name (kClassRole, kArrowCursor); its LRESULT
// HandleMessage(UINT, WPARAM, LPARAM) answers every message from WM_NCCREATE on, Window() being
// the window by then. The class is registered the first time a window of it is made.
template <typename T>
class BaseWindow {
 public:
  BaseWindow(const BaseWindow&) = delete;
  BaseWindow& operator=(const BaseWindow&) = delete;

  HWND Window() const { return window_; }

  // False when the class or the window could not be made.
  bool Create(DWORD ex_style, const wchar_t* title, DWORD style, int x, int y, int width,
              int height, HWND owner) {
    if (!Register()) return false;
    window_ = CreateWindowExW(ex_style, ClassName(), title, style, x, y, width, height, owner,
                              nullptr, GetModuleHandleW(nullptr), static_cast<T*>(this));
    return window_ != nullptr;
  }

 protected:
  BaseWindow() = default;
  ~BaseWindow() { Destroy(); }

  // The window goes without reaching the object again. T calls it first in its destructor
  // where its members must outlive the window.
  void Destroy() {
    if (window_ == nullptr) return;
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    window_ = nullptr;
  }

 private:
  static const wchar_t* ClassName() {
    static const std::wstring name = ClassPrefix() + T::kClassRole;
    return name.c_str();
  }

  static bool Register() {
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = Procedure;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.hCursor = T::kArrowCursor ? LoadCursorW(nullptr, IDC_ARROW) : nullptr;
      wc.lpszClassName = ClassName();
      return RegisterClassExW(&wc) != 0;
    }();
    return registered;
  }

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    T* self = nullptr;
    if (message == WM_NCCREATE) {
      self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      if (self != nullptr) self->window_ = window;
    } else {
      self = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    const LRESULT result = self->HandleMessage(message, wparam, lparam);
    // Gone with its owner, say: the object must not destroy it again.
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      self->window_ = nullptr;
    }
    return result;
  }

  HWND window_ = nullptr;
};

}  // namespace platform::win32
