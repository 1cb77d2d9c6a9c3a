/*
 * Shows one form as a native dialog window, whose command buttons are real child windows while
 * labels, images and lines are drawn in Paint. Changes gather as bits in pending_, and SendChanges
 * applies them to the window in one go. Input runs the other way: clicks and the close box first
 * ask accepts_input_, then go to the form's own handlers, which may unload it. After Detach the
 * form is no longer touched and messages get the system's default handling.
 */
#include "platform/win32/dialog_window.h"

#include <windows.h>

#include <cmath>

#include "platform/backend.h"
#include "platform/forms.h"
#include "platform/win32/desktop.h"
#include "platform/win32/utf16.h"

namespace platform::win32 {

namespace {

// A button's id is this plus its index among the form's controls, so index 3 gets 103. Starting at
// 100 keeps the ids clear of IDOK (1) and IDCANCEL (2).
constexpr int kFirstButtonId = 100;
// The face of controls without one of their own; Windows maps it to its dialog font.
constexpr wchar_t kDefaultFace[] = L"MS Shell Dlg 2";

// kWindowTextColor is a marker, resolved to the system's text colour at the time of the call.
// Other colours are rebuilt channel by channel into the byte order of COLORREF.
COLORREF ToColorRef(Color color) {
  return color == kWindowTextColor
             ? GetSysColor(COLOR_WINDOWTEXT)
             : static_cast<COLORREF>(RGB(RedOf(color), GreenOf(color), BlueOf(color)));
}

}  // namespace

LRESULT DialogWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (form_ == nullptr) return DefWindowProcW(Window(), message, wparam, lparam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(Window(), &paint);
      Paint(dc);
      EndPaint(Window(), &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      // Reports the background as erased: Paint fills the whole client area itself, and a separate
      // erase before it would flicker.
      return 1;
    case WM_COMMAND:
      // BN_CLICKED is 0, so a plain IDOK command from the keyboard passes this test too.
      if (HIWORD(wparam) == BN_CLICKED) Command(LOWORD(wparam));
      return 0;
    case WM_CLOSE:
      // The runtime decides: it unloads the form, which takes this window away.
      if (!accepts_input_ || accepts_input_(*form_)) form_->DispatchCloseBox();
      // The message must not reach DefWindowProcW, which would destroy the window whatever the
      // form decided.
      return 0;
    default:
      return DefWindowProcW(Window(), message, wparam, lparam);
  }
}

DialogWindow::DialogWindow(Form& form, HWND owner, std::function<bool(const Form&)> accepts_input)
    : form_(&form), accepts_input_(std::move(accepts_input)) {
  const DWORD ex_style = DialogExStyle() | (form.ShowInTaskbar ? WS_EX_APPWINDOW : 0);
  // Created with zero size and without WS_VISIBLE; SendChanges later gives it its place and shows
  // it.
  if (Create(ex_style, ShownText(form.Caption()).c_str(), DialogStyle(), 0, 0, 0, 0, owner) &&
      form.Icon != nullptr) {
    icon_ = IconFromPicture(*form.Icon);
    if (icon_ != nullptr) {
      // WM_SETICON does not take the icon over, so icon_ keeps it until the destructor frees it,
      // after the window is gone.
      SendMessageW(Window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
      SendMessageW(Window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    }
  }
}

DialogWindow::~DialogWindow() {
  Destroy();  // before the fonts its buttons use
  DropFonts();
  if (icon_ != nullptr) DestroyIcon(icon_);
}

void DialogWindow::Detach() {
  // Cleared before the window is hidden, as ShowWindow sends messages at once and they must no
  // longer reach the form.
  form_ = nullptr;
  if (Window() != nullptr) ShowWindow(Window(), SW_HIDE);
}

void DialogWindow::SetPlacement(const Placement& placement, int dpi) {
  if (placement == placement_ && dpi == dpi_) return;
  // Of the placement only the scale enters the font size, so a mere move keeps the cached fonts.
  if (placement.scale != placement_.scale) DropFonts();
  placement_ = placement;
  dpi_ = dpi;
  // These bits also make SendChanges run SyncButtons, which hands the buttons new fonts after
  // DropFonts has deleted theirs.
  pending_ |= kGeometry | kPixels;
}

void DialogWindow::DropFonts() {
  for (auto& [control, font] : fonts_) DeleteObject(font);
  fonts_.clear();
}

// Makes a font on first use and caches it by control until DropFonts. The null key stands for the
// font that all buttons share.
HFONT DialogWindow::FontFor(const Control* control) {
  auto it = fonts_.find(control);
  if (it != fonts_.end()) return it->second;
  platform::Font font;
  if (control != nullptr && control->Kind() == ControlKind::Label) {
    font = static_cast<const Label*>(control)->LabelFont;
  }
  // Points at the 96 pixels per inch that the fixed twips-per-pixel factor stands for.
  const int pixels =
      std::max(1, static_cast<int>(std::lround(font.points * 1440.0 / 72.0 /
                                               CurrentBackend().Screen().twips_per_pixel_y)) *
                      placement_.scale);
  const std::wstring face = font.name.empty() ? kDefaultFace : ShownText(font.name);
  // A negative height means the height of the characters themselves, without the leading above
  // them. For 9 points at 15 twips per pixel, 9 * 1440 / 72 / 15 is 12 pixels, and a scale of 2
  // makes it 24.
  HFONT handle = CreateFontW(-pixels, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                             font.japanese ? SHIFTJIS_CHARSET : DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             face.c_str());
  fonts_[control] = handle;
  return handle;
}

void DialogWindow::SendChanges() {
  if (form_ == nullptr || Window() == nullptr || pending_ == 0) return;
  const uint32_t changes = pending_;
  // Cleared before the work starts, so that a bit set while it runs stays for the next call.
  pending_ = 0;
  const int s = placement_.scale;
  if (changes & kCaption) SetWindowTextW(Window(), ShownText(form_->Caption()).c_str());
  if (changes & kGeometry) {
    // The frame is already in device pixels and is added unscaled: a client width of 200 at scale
    // 2 with borders of 3 gives 400 + 3 + 3 = 406.
    const Rect frame = DialogFrame(dpi_);
    // The form's place is its frame's corner; its size is the client area's.
    SetWindowPos(
        Window(), nullptr, placement_.x + form_->LeftPx() * s, placement_.y + form_->TopPx() * s,
        form_->ClientWidthPx() * s + frame.left + frame.right,
        form_->ClientHeightPx() * s + frame.top + frame.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (changes & (kPixels | kGeometry)) {
    SyncButtons();
    pixels_.Update(*form_, s);
    InvalidateRect(Window(), nullptr, FALSE);
  }
  if (changes & (kVisibility | kGeometry)) {
    // A visible form with an empty client area stays hidden, which is why a geometry change can
    // also show or hide the window.
    const bool show = form_->Visible() && form_->ClientWidthPx() > 0 && form_->ClientHeightPx() > 0;
    // Acts only when the state flips, so that later changes do not activate the window again.
    if (show != shown_) {
      shown_ = show;
      // Shown with activation, which the system grants as the user's choice in the menu
      // opened it; nothing here forces the foreground.
      ShowWindow(Window(), show ? SW_SHOW : SW_HIDE);
      if (show) {
        for (const auto& [control, button] : buttons_) {
          // SyncButtons enters only command buttons into buttons_, so the cast holds.
          if (static_cast<const CommandButton*>(control)->Default) SetFocus(button);
        }
      }
    }
  }
  if (changes & kRaise) SetWindowPos(Window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Paints at once through HandleMessage instead of waiting until the message queue is otherwise
  // empty.
  UpdateWindow(Window());
}

void DialogWindow::SyncButtons() {
  const ScreenInfo& screen = CurrentBackend().Screen();
  const int tx = screen.twips_per_pixel_x, ty = screen.twips_per_pixel_y, s = placement_.scale;
  const auto& controls = form_->Controls();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (controls[i]->Kind() != ControlKind::CommandButton) continue;
    const auto& command = static_cast<const CommandButton&>(*controls[i]);
    // A button seen for the first time gets a null entry here, which is the cue to create its
    // window below.
    HWND& button = buttons_[&command];
    const DWORD style =
        WS_CHILD | WS_TABSTOP | (command.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if (button == nullptr) {
      // For a child window the menu argument carries the id, which WM_COMMAND reports back to
      // Command.
      button = CreateWindowExW(0, L"BUTTON", L"", style, 0, 0, 0, 0, Window(),
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstButtonId + i)),
                               GetModuleHandleW(nullptr), nullptr);
    }
    SetWindowTextW(button, ShownText(command.Caption).c_str());
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(nullptr)), FALSE);
    // Twips become form pixels first and are then scaled: 150 twips at 15 per pixel and scale 2
    // give 20.
    SetWindowPos(button, nullptr, TwipsToPixels(command.Left, tx) * s,
                 TwipsToPixels(command.Top, ty) * s, TwipsToPixels(command.Width, tx) * s,
                 TwipsToPixels(command.Height, ty) * s, SWP_NOZORDER | SWP_NOACTIVATE);
    // SW_SHOWNA shows the button without activating it.
    ShowWindow(button, command.Visible() ? SW_SHOWNA : SW_HIDE);
  }
}

// Finds the control by the id that SyncButtons gave it. form_ is set here, as HandleMessage
// returns early once it is null.
void DialogWindow::Command(int id) {
  if (accepts_input_ && !accepts_input_(*form_)) return;
  const auto& controls = form_->Controls();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    // Hidden buttons are passed over, so Enter cannot press a default button that is not shown.
    if (controls[i]->Kind() != ControlKind::CommandButton || !controls[i]->Visible()) continue;
    auto* command = static_cast<CommandButton*>(controls[i].get());
    // Enter comes as IDOK and presses the default button; Esc (IDCANCEL) presses nothing.
    if (id == kFirstButtonId + static_cast<int>(i) || (id == IDOK && command->Default)) {
      command->Click();  // may unload the form: nothing of this object after it
      return;
    }
  }
}

// Draws from back to front: background, the pixels held by pixels_, then the controls in list
// order, so a later control covers an earlier one.
void DialogWindow::Paint(HDC dc) {
  const ScreenInfo& screen = CurrentBackend().Screen();
  const int tx = screen.twips_per_pixel_x, ty = screen.twips_per_pixel_y, s = placement_.scale;
  RECT client;
  GetClientRect(Window(), &client);
  HBRUSH back = CreateSolidBrush(ToColorRef(form_->BackColor()));
  FillRect(dc, &client, back);
  DeleteObject(back);
  pixels_.CopyTo(dc);
  // Keeps what lies behind a label visible between its letters.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  for (const auto& control : form_->Controls()) {
    if (!control->Visible()) continue;
    const int left = TwipsToPixels(control->Left, tx) * s,
              top = TwipsToPixels(control->Top, ty) * s;
    switch (control->Kind()) {
      case ControlKind::Label: {
        const auto& label = static_cast<const Label&>(*control);
        RECT box{left, top, left + TwipsToPixels(label.Width, tx) * s,
                 top + TwipsToPixels(label.Height, ty) * s};
        HGDIOBJ old = SelectObject(dc, FontFor(&label));
        const std::wstring text = ShownText(label.Caption);
        // DT_NOPREFIX shows an ampersand as it is; without it, the ampersand would vanish and
        // underline the next letter.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
                  DT_WORDBREAK | DT_NOPREFIX | (label.Align == Alignment::Center ? DT_CENTER : 0));
        // A font cannot be deleted properly while selected into a device context, so the cached
        // one is taken out again.
        SelectObject(dc, old);
        break;
      }
      case ControlKind::Image: {
        const auto& image = static_cast<const Image&>(*control);
        if (image.Source != nullptr) DrawPicture(dc, *image.Source, left, top, s);
        break;
      }
      case ControlKind::Line: {
        const auto& line = static_cast<const Line&>(*control);
        LOGBRUSH brush{BS_SOLID, ToColorRef(line.BorderColor), 0};
        // Only a geometric pen can be wider than one pixel. Flat caps end the line at its end
        // points instead of half a width beyond. A BorderWidth of 0 counts as 1, so at scale 3 the
        // line is 3 pixels wide.
        HPEN pen =
            ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT,
                         static_cast<DWORD>(std::max(1, line.BorderWidth)) * static_cast<DWORD>(s),
                         &brush, 0, nullptr);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, TwipsToPixels(line.X1, tx) * s, TwipsToPixels(line.Y1, ty) * s, nullptr);
        LineTo(dc, TwipsToPixels(line.X2, tx) * s, TwipsToPixels(line.Y2, ty) * s);
        // The pen must be out of the device context before it is deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
        break;
      }
      // Command buttons end up here, as their child windows draw themselves.
      default:
        break;
    }
  }
}

}  // namespace platform::win32
