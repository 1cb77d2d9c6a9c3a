/*
 * Keeps the state of forms, controls, timers and menus in memory and tells the current backend
 * what to mirror. A form takes its position and size in twips but stores whole pixels. Painting
 * goes into the surface of a form or of a picture box, and Render later lays the boxes over the
 * form. Setters on a form that is not loaded mostly just store; Load introduces it to the backend,
 * and from then on Changed passes each reported change along. Input and time come back through the
 * Dispatch methods and Timer::Fire, which run the game's handlers.
 */
#include "platform/forms.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/backend.h"
#include "platform/runtime.h"

namespace platform {

// Under the default rounding mode an exact half goes to the even pixel: at 15 twips per pixel,
// 22.5 twips (1.5) and 37.5 twips (2.5) both give 2.
int TwipsToPixels(float twips, int twips_per_pixel) {
  return static_cast<int>(std::nearbyint(static_cast<double>(twips) / twips_per_pixel));
}

namespace {

// Maps handles to live objects without owning them; an object adds itself when constructed and is
// erased by its destructor.
template <typename T>
struct Registry {
  std::unordered_map<uint32_t, T*> items;
  uint32_t next = 1;

  // Handle 0 is never given out, so it can stand for none. Should the counter wrap around, handles
  // still in use are skipped.
  uint32_t Add(T* item) {
    while (next == 0 || items.count(next)) ++next;
    items[next] = item;
    return next++;
  }
  T* Find(uint32_t handle) const {
    auto it = items.find(handle);
    return it == items.end() ? nullptr : it->second;
  }
};

// A static inside the function exists from the first call, so objects in static storage can
// register whatever their order of construction, and the registry is destroyed after them.
Registry<Surface>& Surfaces() {
  static Registry<Surface> registry;
  return registry;
}

Registry<Form>& Forms() {
  static Registry<Form> registry;
  return registry;
}

uint64_t next_load_order = 1;
uint64_t next_stack_order = 1;

}  // namespace

// --- Surface ---

Surface::Surface() : hdc_(Surfaces().Add(this)) {}

Surface::~Surface() {
  Surfaces().items.erase(hdc_);
}

// Null once the surface is destroyed, so a stale handle is not followed to freed memory.
Surface* Surface::FromHandle(SurfaceHandle dc) {
  return Surfaces().Find(dc);
}

// Keeps the overlap at the top left and fills the rest: going from 4x4 to 6x3 keeps columns 0 to 3
// of three rows and fills columns 4 and 5. At an unchanged size `fill` is not used.
void Surface::Resize(int width, int height, Color fill) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  std::vector<Color> pixels(static_cast<std::size_t>(width) * height, fill);
  for (int y = 0; y < std::min(height, height_); ++y) {
    for (int x = 0; x < std::min(width, width_); ++x) {
      pixels[static_cast<std::size_t>(y) * width + x] = At(x, y);
    }
  }
  // Only now may the old pixels and size go, since the copy above still reads them.
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
  ++version_;
}

// Ignores the clip, unlike FillBox and Draw. An empty surface counts as filled already, so its
// version stays.
void Surface::Fill(Color color) {
  // Clearing to the colour already there changes nothing a backend must repaint.
  if (std::all_of(pixels_.begin(), pixels_.end(), [color](Color c) { return c == color; })) return;
  std::fill(pixels_.begin(), pixels_.end(), color);
  ++version_;
}

bool Surface::Writable(int x, int y) const {
  return x >= 0 && y >= 0 && x < width_ && y < height_ && (!clip_ || clip_->Contains(x, y));
}

// Both corners are included and may come in either order: x from 2 to 0 fills three columns. The
// version rises even if the clip or the edges leave nothing to write.
void Surface::FillBox(int x1, int y1, int x2, int y2, Color color) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  for (int y = std::max(y1, 0); y <= std::min(y2, height_ - 1); ++y) {
    for (int x = std::max(x1, 0); x <= std::min(x2, width_ - 1); ++x) {
      if (Writable(x, y)) pixels_[static_cast<std::size_t>(y) * width_ + x] = color;
    }
  }
  ++version_;
}

void Surface::Draw(const Picture& picture, int x0, int y0) {
  // The part of the picture that falls on the surface. With x0 = -5 it starts at surface column 0,
  // which reads picture column 5; a picture wholly outside gives an empty area and the loops do
  // not run.
  const Rect area{std::max(x0, 0), std::max(y0, 0), std::min(x0 + picture.width, width_),
                  std::min(y0 + picture.height, height_)};
  auto copy = [&](const Rect& r) {
    for (int y = std::max(r.top, area.top); y < std::min(r.bottom, area.bottom); ++y) {
      for (int x = std::max(r.left, area.left); x < std::min(r.right, area.right); ++x) {
        pixels_[static_cast<std::size_t>(y) * width_ + x] = picture.At(x - x0, y - y0);
      }
    }
  };
  // Rectangle by rectangle of the clip: testing each pixel against the whole clip made painting
  // the banner cost a third of a millisecond. The clip's rectangles never overlap.
  if (clip_) {
    for (const Rect& r : clip_->Rects()) copy(r);
  } else {
    copy(area);
  }
  ++version_;
}

// --- Controls ---

Control::Control(Form& parent, ControlKind kind, std::string name)
    : parent_(parent), kind_(kind), name_(std::move(name)) {}

void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Changed();
}

// The backend hears of forms, not of single controls, so a control's change is reported as new
// pixels of its form.
void Control::Changed() {
  parent_.Changed(kPixels);
}

PictureBox::PictureBox(Form& parent, std::string name, float left, float top, float width,
                       float height)
    : Control(parent, ControlKind::PictureBox, std::move(name)) {
  Left = left;
  Top = top;
  Width = width;
  Height = height;
  surface_.Resize(TwipsToPixels(width, TwipsPerPixelX()), TwipsToPixels(height, TwipsPerPixelY()),
                  MakeColor(240, 240, 240));
}

// Worked out from Left at each call, so Render, PixelAt and the mouse test agree on where the box
// is.
int PictureBox::LeftPx() const {
  return TwipsToPixels(Left, TwipsPerPixelX());
}
int PictureBox::TopPx() const {
  return TwipsToPixels(Top, TwipsPerPixelY());
}

// Both corners are included after rounding: at 15 twips per pixel, x from 0 to 150 fills pixels 0
// to 10, which is eleven columns.
void PictureBox::FillBox(float x1, float y1, float x2, float y2, Color color) {
  const int tx = TwipsPerPixelX(), ty = TwipsPerPixelY();
  surface_.FillBox(TwipsToPixels(x1, tx), TwipsToPixels(y1, ty), TwipsToPixels(x2, tx),
                   TwipsToPixels(y2, ty), color);
  Changed();
}

Label::Label(Form& parent, std::string name, std::string caption, Font font, Alignment alignment)
    : Control(parent, ControlKind::Label, std::move(name)),
      Caption(std::move(caption)),
      LabelFont(std::move(font)),
      Align(alignment) {}

Image::Image(Form& parent, std::string name, const platform::Picture* picture)
    : Control(parent, ControlKind::Image, std::move(name)), Source(picture) {}

CommandButton::CommandButton(Form& parent, std::string name, std::string caption, bool is_default,
                             std::function<void()> on_click)
    : Control(parent, ControlKind::CommandButton, std::move(name)),
      Caption(std::move(caption)),
      Default(is_default),
      OnClick(std::move(on_click)) {}

void CommandButton::Click() {
  if (OnClick) OnClick();
}

Line::Line(Form& parent, std::string name, float x1, float y1, float x2, float y2, Color color,
           int width_px)
    : Control(parent, ControlKind::Line, std::move(name)),
      X1(x1),
      Y1(y1),
      X2(x2),
      Y2(y2),
      BorderColor(color),
      BorderWidth(width_px) {}

// --- Form ---

Form::Form(std::string name) : name_(std::move(name)), caption_(name_), hwnd_(Forms().Add(this)) {}

// Form_QueryUnload is not asked here, so destruction cannot be cancelled. The handle is erased
// last, so it still resolves while the backend lets go of the form.
Form::~Form() {
  if (loaded_ && HasBackend()) CurrentBackend().FormUnloaded(*this);
  Forms().items.erase(hwnd_);
}

Form* Form::FromHandle(WindowHandle window) {
  return Forms().Find(window);
}

std::vector<Form*> Form::LoadedForms() {
  std::vector<Form*> loaded;
  for (const auto& [handle, form] : Forms().items) {
    if (form->loaded_) loaded.push_back(form);
  }
  // The registry's map has no useful order, so the forms are sorted by when they were loaded.
  std::sort(loaded.begin(), loaded.end(),
            [](const Form* a, const Form* b) { return a->load_order_ < b->load_order_; });
  return loaded;
}

void Form::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  Changed(kCaption);
}

// The frame rectangle holds a width for each side, not coordinates, so the sides are added: 8 and
// 8 give 16.
int Form::FrameWidthPx() const {
  return Border == BorderStyle::None ? 0
                                     : CurrentBackend().Screen().dialog_frame.left +
                                           CurrentBackend().Screen().dialog_frame.right;
}

int Form::FrameHeightPx() const {
  return Border == BorderStyle::None ? 0
                                     : CurrentBackend().Screen().dialog_frame.top +
                                           CurrentBackend().Screen().dialog_frame.bottom;
}

// Reads back the rounded pixel, not the twips that were set: at 15 twips per pixel, SetLeft(100)
// lands on pixel 7 and Left() gives 105.
float Form::Left() const {
  return static_cast<float>(left_px_ * TwipsPerPixelX());
}
float Form::Top() const {
  return static_cast<float>(top_px_ * TwipsPerPixelY());
}
// The stored width is the client area's; the frame is added here and taken off again in SetWidth.
float Form::Width() const {
  return static_cast<float>((width_px_ + FrameWidthPx()) * TwipsPerPixelX());
}
float Form::Height() const {
  return static_cast<float>((height_px_ + FrameHeightPx()) * TwipsPerPixelY());
}

void Form::SetLeft(float twips) {
  Move(twips, Top());
}
void Form::SetTop(float twips) {
  Move(Left(), twips);
}

// Fractions of a pixel are dropped, not saved up: at 15 twips per pixel, adding 7 to Left() again
// and again never moves the form.
void Form::Move(float left, float top) {
  const int x = TwipsToPixels(left, TwipsPerPixelX());
  const int y = TwipsToPixels(top, TwipsPerPixelY());
  if (x == left_px_ && y == top_px_) return;
  left_px_ = x;
  top_px_ = y;
  Changed(kGeometry);
}

// Takes the outer width: with 16 pixels of frame, 3000 twips at 15 per pixel are 200 pixels and
// leave a client area of 184.
void Form::SetWidth(float twips) {
  ResizeClient(std::max(0, TwipsToPixels(twips, TwipsPerPixelX()) - FrameWidthPx()), height_px_);
}

void Form::SetHeight(float twips) {
  ResizeClient(width_px_, std::max(0, TwipsToPixels(twips, TwipsPerPixelY()) - FrameHeightPx()));
}

void Form::SetClientSize(float width_twips, float height_twips) {
  ResizeClient(std::max(0, TwipsToPixels(width_twips, TwipsPerPixelX())),
               std::max(0, TwipsToPixels(height_twips, TwipsPerPixelY())));
}

// Backends hear of what really changed only: a pose shown again costs them nothing.
void Form::ResizeClient(int width_px, int height_px) {
  if (width_px == width_px_ && height_px == height_px_) return;
  width_px_ = width_px;
  height_px_ = height_px;
  // The surface gets its new size before the report, so a backend that renders at once finds both
  // sizes equal.
  surface_.Resize(width_px_, height_px_, back_color_);
  Changed(kGeometry | kPixels);
}

void Form::FillSurface(Color color) {
  // Fill leaves the version alone when the colour was already there, so comparing versions tells
  // whether a repaint is due.
  const uint64_t before = surface_.Version();
  surface_.Fill(color);
  if (surface_.Version() != before) Changed(kPixels);
}

// Also wipes what was painted on the form. The colour is kept for Cls and for the area a later
// resize adds.
void Form::SetBackColor(Color color) {
  back_color_ = color;
  FillSurface(color);
}

void Form::SetVisible(bool visible) {
  // Loading comes before the comparison because Form_Load may show the form itself; the request is
  // then already met and is not reported twice.
  if (visible && !loaded_) Load();
  if (visible_ == visible) return;
  visible_ = visible;
  Changed(kVisibility);
}

void Form::RaiseTopmost() {
  // The new place in the stack is set before Load, so the backend can already see it in
  // FormLoaded.
  stack_order_ = next_stack_order++;
  if (!loaded_) Load();
  visible_ = true;
  Changed(kRaise | kVisibility);
}

void Form::Cls() {
  FillSurface(back_color_);
}

void Form::PaintPicture(const Picture& picture, float x, float y) {
  surface_.Draw(picture, TwipsToPixels(x, TwipsPerPixelX()), TwipsToPixels(y, TwipsPerPixelY()));
  Changed(kPixels);
}

// No region means the whole client rectangle. An equal region is not reported, so setting the same
// outline again costs the backend nothing.
void Form::SetWindowRegion(std::optional<Region> region, bool redraw) {
  if (region == region_) return;
  region_ = std::move(region);
  Changed(redraw ? (kShape | kPixels) : kShape);
}

void Form::Load() {
  if (loaded_) return;
  // Set before Form_Load runs, so that showing the form from there does not load it again and
  // changes made there reach the backend, which must know the form by then.
  loaded_ = true;
  load_order_ = next_load_order++;
  CurrentBackend().FormLoaded(*this);
  Form_Load();
}

// The handler may set `cancel` to keep the form loaded. While it runs, a nested Unload returns at
// once instead of asking again. An unloaded form can be loaded anew, and Form_Load then runs
// again.
void Form::Unload(UnloadMode mode) {
  if (!loaded_ || unloading_) return;
  unloading_ = true;
  int cancel = 0;
  Form_QueryUnload(cancel, mode);
  unloading_ = false;
  if (cancel != 0) return;
  visible_ = false;
  loaded_ = false;
  CurrentBackend().FormUnloaded(*this);
}

void Form::ShowModal() {
  Load();
  Show();
  // Form_Load may already have hidden or unloaded the form; the modal loop would then wait for
  // something that has already happened.
  if (loaded_ && visible_) CurrentBackend().RunModal(*this);
}

bool Form::InsideOutline(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_px_ || y >= height_px_) return false;
  return !region_ || region_->Contains(x, y);
}

// Fills `out` row by row. Visible picture boxes are copied in list order, so a later one covers an
// earlier one; other kinds of control are not drawn here.
void Form::Render(std::vector<Color>& out) const {
  const int width = std::min(width_px_, surface_.Width());
  const int height = std::min(height_px_, surface_.Height());
  out.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      out[static_cast<std::size_t>(y) * width + x] = surface_.At(x, y);
  }
  for (const auto& control : controls_) {
    if (control->Kind() != ControlKind::PictureBox || !control->Visible()) continue;
    const auto& box = static_cast<const PictureBox&>(*control);
    const int left = box.LeftPx(), top = box.TopPx();
    const Surface& pixels = box.surface();
    for (int y = std::max(top, 0); y < std::min(top + pixels.Height(), height); ++y) {
      for (int x = std::max(left, 0); x < std::min(left + pixels.Width(), width); ++x) {
        out[static_cast<std::size_t>(y) * width + x] = pixels.At(x - left, y - top);
      }
    }
  }
}

Color Form::PixelAt(int x, int y) const {
  // Backwards, so the box that Render would draw last, on top, answers first.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    if ((*it)->Kind() != ControlKind::PictureBox || !(*it)->Visible()) continue;
    const auto& box = static_cast<const PictureBox&>(**it);
    const int bx = x - box.LeftPx(), by = y - box.TopPx();
    if (bx >= 0 && by >= 0 && bx < box.surface().Width() && by < box.surface().Height()) {
      return box.surface().At(bx, by);
    }
  }
  return surface_.At(x, y);
}

// Takes client pixels and hands the handler twips: at 15 per pixel, (10, 4) arrives as (150, 60).
// Presses outside the window region are dropped.
void Form::DispatchMouseDown(int button, int shift, int x_px, int y_px) {
  if (!loaded_ || !InsideOutline(x_px, y_px)) return;
  for (const auto& control : controls_) {
    if (control->Kind() != ControlKind::PictureBox || !control->Visible()) continue;
    const auto& box = static_cast<const PictureBox&>(*control);
    const int bx = x_px - box.LeftPx(), by = y_px - box.TopPx();
    // The press belongs to the picture box, which handles no mouse events.
    if (bx >= 0 && by >= 0 && bx < box.surface().Width() && by < box.surface().Height()) return;
  }
  Form_MouseDown(button, shift, static_cast<float>(x_px * TwipsPerPixelX()),
                 static_cast<float>(y_px * TwipsPerPixelY()));
}

void Form::DispatchCloseBox() {
  Unload(UnloadMode::CloseBox);
}

Control* Form::FindControl(const std::string& name) const {
  for (const auto& control : controls_) {
    if (control->Name() == name) return control.get();
  }
  return nullptr;
}

void Form::Changed(uint32_t changes) {
  // A form can outlive the backend, so both conditions are tested.
  if (loaded_ && HasBackend()) CurrentBackend().FormChanged(*this, changes);
}

// --- Timer ---

Timer::Timer(int interval_ms, std::function<void()> on_timer)
    : interval_ms_(interval_ms), on_timer_(std::move(on_timer)) {}

Timer::~Timer() {
  if (enabled_ && HasBackend()) CurrentBackend().DisarmTimer(*this);
}

// Enabling a timer that is already enabled arms it again. A backend must be installed for either
// value.
void Timer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (enabled) {
    Arm();
  } else {
    CurrentBackend().DisarmTimer(*this);
  }
}

void Timer::Arm() {
  // Numbers each arming, so Fire can tell whether the handler armed the timer itself.
  ++generation_;
  CurrentBackend().ArmTimer(*this, interval_ms_);
}

// Each arming gives one tick, and the next is armed only after the handler returns, so a slow
// handler is never entered twice. The handler must not destroy its timer, whose fields are read
// afterwards.
void Timer::Fire() {
  if (!enabled_) return;
  if (running_) {
    // Inside the running handler's nested loop: it re-arms when it ends.
    dropped_generation_ = generation_;
    return;
  }
  const uint64_t fired = generation_;
  running_ = true;
  on_timer_();
  running_ = false;
  // If the handler armed the timer itself, that arming is still pending and a second is not
  // wanted, unless its tick was dropped meanwhile. Fired at 5 and armed again as 6, it is left
  // alone; if tick 6 came in a nested loop, dropped_generation_ is 6 and the timer is armed once
  // more.
  if (enabled_ && (generation_ == fired || dropped_generation_ == generation_)) Arm();
}

// --- Menus ---

MenuItem::MenuItem(std::string name, std::string caption, std::function<void()> on_click)
    : Caption(std::move(caption)), name_(std::move(name)), on_click_(std::move(on_click)) {}

// Items are held by pointer, so the returned reference stays good as more are added, and submenus
// can be built through it.
MenuItem& MenuItem::Add(std::string name, std::string caption, std::function<void()> on_click) {
  items_.push_back(
      std::make_unique<MenuItem>(std::move(name), std::move(caption), std::move(on_click)));
  return *items_.back();
}

// Searches this item first, then each branch to its full depth; with duplicate names the first
// found wins.
MenuItem* MenuItem::Find(const std::string& name) {
  if (name_ == name) return this;
  for (const auto& item : items_) {
    if (MenuItem* found = item->Find(name)) return found;
  }
  return nullptr;
}

void MenuItem::Click() {
  if (on_click_) on_click_();
}

void PopupMenu(MenuItem& menu) {
  // The choice runs only after the popup has returned; null means nothing was chosen.
  if (MenuItem* chosen = CurrentBackend().PopupMenu(menu)) chosen->Click();
}

}  // namespace platform
