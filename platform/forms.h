#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture.h"
#include "platform/region.h"

namespace platform {

class Form;

// The mouse buttons and shift keys of a MouseDown event, as the forms runtime numbers them.
inline constexpr int kLeftButton = 1, kRightButton = 2, kMiddleButton = 4;
inline constexpr int kShiftMask = 1, kCtrlMask = 2, kAltMask = 4;

constexpr int ShiftMaskOf(bool shift, bool ctrl, bool alt) {
  return (shift ? kShiftMask : 0) | (ctrl ? kCtrlMask : 0) | (alt ? kAltMask : 0);
}

// A length in twips as whole pixels, the nearest (halves to even).
int TwipsToPixels(float twips, int twips_per_pixel);

// A persistent drawing image with an optional clip; its handle is the region calls' HDC.
class Surface {
 public:
  Surface();
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  static Surface* FromHandle(SurfaceHandle dc);
  SurfaceHandle hdc() const { return hdc_; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  Color At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

  // Keeps what fits and fills new pixels with `fill`.
  void Resize(int width, int height, Color fill);
  void Fill(Color color);
  // Both corners included; cut to the surface and the clip.
  void FillBox(int x1, int y1, int x2, int y2, Color color);
  // A straight copy of the picture at its own size, cut to the surface and the clip.
  void Draw(const Picture& picture, int x, int y);
  void SetClip(std::optional<Region> clip) { clip_ = std::move(clip); }
  const std::optional<Region>& Clip() const { return clip_; }

  // Bumped on every change, so a backend can tell when to repaint.
  uint64_t Version() const { return version_; }

 private:
  bool Writable(int x, int y) const;

  SurfaceHandle hdc_;
  int width_ = 0;
  int height_ = 0;
  std::vector<Color> pixels_;
  std::optional<Region> clip_;
  uint64_t version_ = 0;
};

enum class ControlKind { PictureBox, Label, Image, CommandButton, Line };

// A child of a form, placed in twips from the form's client origin.
class Control {
 public:
  Control(Form& parent, ControlKind kind, std::string name);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  ControlKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  Form& Parent() const { return parent_; }

  float Left = 0, Top = 0, Width = 0, Height = 0;

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

 protected:
  void Changed();

 private:
  Form& parent_;
  ControlKind kind_;
  std::string name_;
  bool visible_ = true;
};

// A box with its own persistent surface, drawn over the form.
class PictureBox : public Control {
 public:
  PictureBox(Form& parent, std::string name, float left, float top, float width, float height);

  Surface& surface() { return surface_; }
  const Surface& surface() const { return surface_; }
  int LeftPx() const;
  int TopPx() const;
  // A filled box (outline and inside in one colour) from (x1, y1) to (x2, y2) twips.
  void FillBox(float x1, float y1, float x2, float y2, Color color);

 private:
  Surface surface_;
};

enum class Alignment { Left, Center };

struct Font {
  std::string name;
  double points = 9.0;
  bool bold = false;
  bool japanese = false;  // asks for a CJK face
};

class Label : public Control {
 public:
  Label(Form& parent, std::string name, std::string caption, Font font, Alignment alignment);
  std::string Caption;
  Font LabelFont;
  Alignment Align;
};

class Image : public Control {
 public:
  Image(Form& parent, std::string name, const Picture* picture);
  const platform::Picture* Source = nullptr;
};

class CommandButton : public Control {
 public:
  CommandButton(Form& parent, std::string name, std::string caption, bool is_default,
                std::function<void()> on_click);
  std::string Caption;
  bool Default = false;
  std::function<void()> OnClick;
  void Click();
};

class Line : public Control {
 public:
  Line(Form& parent, std::string name, float x1, float y1, float x2, float y2, Color color,
       int width_px);
  float X1, Y1, X2, Y2;
  Color BorderColor;
  int BorderWidth;
};

enum class BorderStyle { None, FixedDialog };

// Why a form is being unloaded.
enum class UnloadMode {
  CloseBox,  // the user closed the window from outside: its close box, the window manager
  Code,      // the program asked
};

class Form {
 public:
  explicit Form(std::string name);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  static Form* FromHandle(WindowHandle window);
  // The loaded forms, in the order in which they were loaded.
  static std::vector<Form*> LoadedForms();

  const std::string& Name() const { return name_; }
  WindowHandle hwnd() const { return hwnd_; }
  SurfaceHandle hdc() const { return surface_.hdc(); }

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  BorderStyle Border = BorderStyle::None;
  bool ShowInTaskbar = false;
  const Picture* Icon = nullptr;

  // Geometry in twips; a write lands on whole pixels and a read returns the place reached.
  // For a dialog, Width and Height are the outer size, frame included.
  float Left() const;
  float Top() const;
  float Width() const;
  float Height() const;
  void SetLeft(float twips);
  void SetTop(float twips);
  void SetWidth(float twips);
  void SetHeight(float twips);
  void Move(float left, float top);
  void SetClientSize(float width_twips, float height_twips);

  int LeftPx() const { return left_px_; }
  int TopPx() const { return top_px_; }
  int ClientWidthPx() const { return width_px_; }
  int ClientHeightPx() const { return height_px_; }

  // Setting the back colour clears the drawing surface to it, as the forms runtime always has.
  Color BackColor() const { return back_color_; }
  void SetBackColor(Color color);

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Top of the always-on-top band, and shown.
  void RaiseTopmost();

  bool AutoRedraw = false;
  void Cls();
  void PaintPicture(const Picture& picture, float x, float y);
  Surface& surface() { return surface_; }
  const Surface& surface() const { return surface_; }

  const std::optional<Region>& WindowRegion() const { return region_; }
  void SetWindowRegion(std::optional<Region> region, bool redraw);

  bool IsLoaded() const { return loaded_; }
  // Creates the window (hidden) and runs the load handler; nothing when already loaded.
  void Load();
  // Runs the unload request; unless cancelled, the window goes away.
  void Unload(UnloadMode mode = UnloadMode::Code);
  // Loads and shows the form, then runs events until it is hidden or unloaded.
  void ShowModal();

  // What the user sees: the window's client pixels, the picture boxes over the surface.
  Color PixelAt(int x, int y) const;
  // All of them at once, row by row, for a backend to paint.
  void Render(std::vector<Color>& out) const;
  bool InsideOutline(int x, int y) const;

  // Input from the backend, in client pixels.
  void DispatchMouseDown(int button, int shift, int x_px, int y_px);
  void DispatchCloseBox();

  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
  Control* FindControl(const std::string& name) const;

  // Stacking order: higher is nearer the top; changed by RaiseTopmost.
  uint64_t StackOrder() const { return stack_order_; }

 protected:
  template <typename T, typename... Args>
  T& AddControl(Args&&... args) {
    auto control = std::make_unique<T>(*this, std::forward<Args>(args)...);
    T& ref = *control;
    controls_.push_back(std::move(control));
    return ref;
  }

  virtual void Form_Load() {}
  virtual void Form_QueryUnload(int& /*cancel*/, UnloadMode /*mode*/) {}
  virtual void Form_MouseDown(int /*button*/, int /*shift*/, float /*x*/, float /*y*/) {}

 private:
  friend class Control;
  void Changed(uint32_t changes);
  void ResizeClient(int width_px, int height_px);
  void FillSurface(Color color);
  int FrameWidthPx() const;
  int FrameHeightPx() const;

  std::string name_;
  std::string caption_;
  WindowHandle hwnd_;
  int left_px_ = 0, top_px_ = 0, width_px_ = 0, height_px_ = 0;
  Color back_color_ = MakeColor(240, 240, 240);
  bool visible_ = false;
  bool loaded_ = false;
  bool unloading_ = false;
  uint64_t load_order_ = 0;
  uint64_t stack_order_ = 0;
  Surface surface_;
  std::optional<Region> region_;
  std::vector<std::unique_ptr<Control>> controls_;
};

// Fires on the user-interface thread when its interval has passed. Enabling always starts a
// fresh interval. A fire that arrives while the handler runs (inside a nested event loop) is
// never delivered: ticks do not nest.
class Timer {
 public:
  Timer(int interval_ms, std::function<void()> on_timer);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Interval() const { return interval_ms_; }

  // Called by the backend when the armed interval has passed.
  void Fire();

 private:
  void Arm();

  int interval_ms_;
  std::function<void()> on_timer_;
  bool enabled_ = false;
  bool running_ = false;
  uint64_t generation_ = 0;
  uint64_t dropped_generation_ = 0;
};

// A menu entry; "-" as caption makes a separator.
class MenuItem {
 public:
  MenuItem(std::string name, std::string caption, std::function<void()> on_click = {});

  const std::string& Name() const { return name_; }
  std::string Caption;
  bool IsSeparator() const { return Caption == "-"; }
  MenuItem& Add(std::string name, std::string caption, std::function<void()> on_click = {});
  const std::vector<std::unique_ptr<MenuItem>>& Items() const { return items_; }
  MenuItem* Find(const std::string& name);
  void Click();

 private:
  std::string name_;
  std::function<void()> on_click_;
  std::vector<std::unique_ptr<MenuItem>> items_;
};

// Pops up `menu`'s items at the mouse; returns after the chosen item's click handler has run.
void PopupMenu(MenuItem& menu);

}  // namespace platform
