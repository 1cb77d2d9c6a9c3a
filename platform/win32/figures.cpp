/*
 * Shows forms as native popup windows and carries clicks on them back to the backend. Changes
 * gather as bits in each figure's pending mask until SendChanges applies them window by window,
 * then does the raises, then the paints. Input runs the other way: the window procedure queues a
 * record and posts a message to the mailbox, and DeliverInput later takes one record per call and
 * looks its window up again. figures_ owns the figures and by_window_ points into it, so both must
 * change together.
 */
#include "platform/win32/figures.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/backend.h"
#include "platform/forms.h"
#include "platform/win32/base_window.h"
#include "platform/win32/pixels.h"
#include "platform/win32/utf16.h"

namespace platform::win32 {

namespace {

// Mouse messages carry Shift and Control in their wparam but not Alt, which is read from the key
// state instead; its high bit means down.
int ShiftState(WPARAM keys) {
  return ShiftMaskOf(keys & MK_SHIFT, keys & MK_CONTROL, GetKeyState(VK_MENU) & 0x8000);
}

}  // namespace

struct Figures::Figure : BaseWindow<Figure> {
  static constexpr wchar_t kClassRole[] = L"Figure";
  static constexpr bool kArrowCursor = true;

  Figure(Figures& all, Form& shown) : figures(&all), form(&shown) {}

  Figures* figures;
  Form* form;
  FormPixels pixels;
  uint32_t pending = 0;  // FormChange bits not yet sent
  bool shown = false;

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    const int scale = figures->placement_.scale;
    // The two words are signed, hence the casts. Dividing turns device pixels into the form's own:
    // at scale 3, a click at 7 falls in pixel 2.
    const int x = static_cast<short>(LOWORD(lparam)) / scale;
    const int y = static_cast<short>(HIWORD(lparam)) / scale;
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(Window(), &paint);
        pixels.CopyTo(dc);
        EndPaint(Window(), &paint);
        return 0;
      }
      case WM_ERASEBKGND:
        return 1;  // the pixels cover the whole window
      case WM_MOUSEACTIVATE:
        // Refuses the activation only; the click itself still arrives as a button message.
        return MA_NOACTIVATE;
      case WM_LBUTTONDOWN:
        figures->Post({Window(), false, kLeftButton, ShiftState(wparam), x, y});
        return 0;
      case WM_RBUTTONDOWN:
        figures->Post({Window(), false, kRightButton, ShiftState(wparam), x, y});
        return 0;
      case WM_MBUTTONDOWN:
        figures->Post({Window(), false, kMiddleButton, ShiftState(wparam), x, y});
        return 0;
      case WM_CLOSE:
        // DefWindowProcW would destroy the window here. Queuing the close leaves the window alone
        // until the backend has been asked.
        figures->Post({Window(), true, 0, 0, 0, 0});
        return 0;
      default:
        return DefWindowProcW(Window(), message, wparam, lparam);
    }
  }
};

Figures::Figures(FigureInput input) : input_(std::move(input)) {}

Figures::~Figures() = default;

void Figures::Add(Form& form) {
  auto figure = std::make_unique<Figure>(*this, form);
  // Top-most, never activated, no taskbar entry; under Wine an unmanaged X window.
  if (!figure->Create(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                      ShownText(form.Caption()).c_str(), WS_POPUP, 0, 0, 0, 0, nullptr)) {
    return;
  }
  // SetEnabled only reaches figures that already exist, so one added while input is off has to be
  // disabled here.
  if (!enabled_) EnableWindow(figure->Window(), FALSE);
  // The window was created with no size and no place, so everything is due at the first send,
  // except a raise, which must be asked for.
  figure->pending = ~0u & ~kRaise;
  by_window_[figure->Window()] = figure.get();
  figures_[&form] = std::move(figure);
}

void Figures::Remove(Form& form) {
  auto it = figures_.find(&form);
  if (it == figures_.end()) return;
  // Must come before the next erase, which destroys the figure this key is read from. Input still
  // queued for the window then finds no entry and is dropped.
  by_window_.erase(it->second->Window());
  figures_.erase(it);
}

void Figures::MarkChanged(Form& form, uint32_t changes) {
  auto it = figures_.find(&form);
  if (it != figures_.end()) it->second->pending |= changes;
}

void Figures::SetPlacement(const Placement& placement) {
  if (placement == placement_) return;
  placement_ = placement;
  // Outline and pixels are both multiplied by the scale, so a move alone would not do when it
  // changes.
  for (auto& [form, figure] : figures_) figure->pending |= kGeometry | kShape | kPixels;
}

void Figures::ApplyShape(Figure& figure) {
  const std::optional<Region>& outline = figure.form->WindowRegion();
  if (!outline) {
    // A null region removes the outline, so the full rectangle shows again.
    SetWindowRgn(figure.Window(), nullptr, FALSE);
    return;
  }
  const int s = placement_.scale;
  const std::vector<Rect>& rects = outline->Rects();
  // Laid out as RGNDATA: the header, then the rectangles back to back. Two rectangles take 32 + 2
  // * 16 = 64 bytes.
  std::vector<char> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
  header->dwSize = sizeof(RGNDATAHEADER);
  header->iType = RDH_RECTANGLES;
  header->nCount = static_cast<DWORD>(rects.size());
  header->nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  const Rect bounds = outline->Bounds();
  header->rcBound = {bounds.left * s, bounds.top * s, bounds.right * s, bounds.bottom * s};
  auto* out = reinterpret_cast<RECT*>(data.data() + sizeof(RGNDATAHEADER));
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const Rect& r = rects[i];
    out[i] = {r.left * s, r.top * s, r.right * s, r.bottom * s};
  }
  HRGN region = ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()),
                                reinterpret_cast<const RGNDATA*>(data.data()));
  if (region == nullptr) region = CreateRectRgn(0, 0, 0, 0);  // nothing shown rather than a box
  // On success the window owns the region. No redraw: the new pixels are painted once, after the
  // move (a redraw here costs Wine a second pass over the window: a shape and a move took 7 ms a
  // tick with it, 4 without).
  if (region != nullptr && !SetWindowRgn(figure.Window(), region, FALSE)) DeleteObject(region);
}

void Figures::Apply(Figure& figure, bool& raised, bool& repaint) {
  // Taken and cleared before any window call, so a change marked during those calls stays pending
  // for the next send.
  const uint32_t changes = figure.pending;
  figure.pending = 0;
  const Form& form = *figure.form;
  const int s = placement_.scale;
  const int width = form.ClientWidthPx() * s, height = form.ClientHeightPx() * s;
  if (changes & kCaption) SetWindowTextW(figure.Window(), ShownText(form.Caption()).c_str());
  if (changes & kShape) ApplyShape(figure);
  if (changes & kGeometry) {
    SetWindowPos(figure.Window(), nullptr, placement_.x + form.LeftPx() * s,
                 placement_.y + form.TopPx() * s, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  }
  // A geometry change renders again too, as the form's size may differ; Update then tells whether
  // anything looks different.
  const bool new_pixels = (changes & (kPixels | kGeometry)) && figure.pixels.Update(form, s);
  // A new outline may show parts of the window that were cut away: painted too.
  if (new_pixels || (changes & kShape)) {
    InvalidateRect(figure.Window(), nullptr, FALSE);
    repaint = true;
  }
  if (changes & (kVisibility | kGeometry)) {
    // A visible form with no width or height stays hidden. That is why a geometry change is
    // checked here as well: gaining a size can show the window.
    const bool show = form.Visible() && width > 0 && height > 0;
    if (show != figure.shown) {
      figure.shown = show;
      ShowWindow(figure.Window(), show ? SW_SHOWNOACTIVATE : SW_HIDE);
    }
  }
  // Only reported here. SendChanges raises after every figure has been applied, because the order
  // among the raised ones matters.
  raised = (changes & kRaise) != 0;
}

void Figures::SendChanges() {
  std::vector<Figure*> raised, repainted;
  for (auto& [form, figure] : figures_) {
    if (figure->pending == 0) continue;
    bool raise = false, repaint = false;
    Apply(*figure, raise, repaint);
    if (raise) raised.push_back(figure.get());
    if (repaint) repainted.push_back(figure.get());
  }
  // Each raise puts its window on top: the one the game raised last ends up highest.
  std::sort(raised.begin(), raised.end(), [](const Figure* a, const Figure* b) {
    return a->form->StackOrder() < b->form->StackOrder();
  });
  for (Figure* figure : raised) {
    // A hidden figure is restacked without being shown.
    SetWindowPos(figure->Window(), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | (figure->shown ? SWP_SHOWWINDOW : 0));
  }
  // UpdateWindow paints at once instead of waiting for the message queue to run empty. Coming
  // last, it paints windows already in their final place and order.
  for (Figure* figure : repainted) UpdateWindow(figure->Window());
}

void Figures::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  for (auto& [form, figure] : figures_) EnableWindow(figure->Window(), enabled ? TRUE : FALSE);
}

void Figures::Post(const Input& input) {
  // Each record gets one message, and DeliverInput takes one record per message, so the two stay
  // in step.
  queued_.push_back(input);
  PostMessageW(input_.mailbox, kInputMessage, 0, 0);
}

void Figures::DeliverInput() {
  if (queued_.empty()) return;
  // Copied and removed before any callback runs: a callback with a message loop of its own may
  // come back into DeliverInput, which must then find the next record.
  const Input input = queued_.front();
  queued_.pop_front();
  auto it = by_window_.find(input.window);
  if (it == by_window_.end()) return;  // the form went meanwhile
  Form& form = *it->second->form;
  if (!enabled_) return;
  // Without an accepts_input callback every form takes input. A refused click is reported through
  // refused_click, a refused close is dropped silently.
  if (input_.accepts_input && !input_.accepts_input(form)) {
    if (!input.close && input_.refused_click) input_.refused_click();
    return;
  }
  // Either callback may unload the form, so neither it nor the iterator is used afterwards.
  if (input.close) {
    input_.close_box(form);
  } else {
    input_.mouse_down(form, input.button, input.shift, input.x, input.y);
  }
}

}  // namespace platform::win32
