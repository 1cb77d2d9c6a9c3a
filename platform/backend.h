#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/geometry.h"

namespace platform {

class Form;
class Timer;
class MenuItem;
struct Picture;

enum class MsgBoxStyle { OkOnly, YesNo };  // Yes/No has Yes as the default button
enum class MsgBoxResult { Ok, Yes, No };

struct ScreenInfo {
  int width_px = 1024;
  int height_px = 768;
  int twips_per_pixel_x = 15;
  int twips_per_pixel_y = 15;
  Rect work_area{0, 0, 1024, 728};  // in pixels
  Rect dialog_frame{0, 0, 0, 0};    // a dialog's frame widths: left, top (caption), right, bottom
};

struct AppInfo {
  std::string path;        // folder of the executable, no trailing separator unless the root
  std::string exe_name;    // its file name without extension
  std::string title = {};  // the game's name: the caption of every message box
};

// What changed on a form, so a backend updates only that.
enum FormChange : uint32_t {
  kGeometry = 1u << 0,
  kShape = 1u << 1,
  kPixels = 1u << 2,
  kVisibility = 1u << 3,
  kRaise = 1u << 4,
  kCaption = 1u << 5,
};

// The keys the game reads, by their Win32 virtual-key codes.
inline constexpr int kKeyLeft = 0x25;
inline constexpr int kKeyUp = 0x26;
inline constexpr int kKeyRight = 0x27;
inline constexpr int kKeyDown = 0x28;

// Where key reports come from. A press is latched until TakePressed reads it, so a tap shorter
// than the time between two queries is still seen once.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual bool IsDown(int vk) = 0;
  virtual bool TakePressed(int vk) = 0;
};

// What the desktop must know of the game before any form exists.
struct GameTraits {
  // The game's name: the caption of every message box, and what its windows and their classes
  // are named after.
  std::string name;
  // The least height, in the game's pixels, of a work area the figures can stand in: a fighter's
  // height. A lower one is the desktop's mistake, and the monitor's bottom edge the ground.
  int least_work_area_height = 1;
  // What a bout's start layout covers (the fighters at their start places, the gauges, the
  // marks, the banner), in the game's pixels: the scale never makes it larger than the work
  // area.
  int bout_width = 1, bout_height = 1;
  const Picture* icon = nullptr;  // the program's icon, which every window of the game carries
};

// A native desktop, or a simulation of one. The forms runtime keeps the authoritative state and
// tells the backend what to mirror; the backend feeds input and time back through the runtime.
class Backend {
 public:
  virtual ~Backend() = default;

  virtual void FormLoaded(Form& form) = 0;
  virtual void FormUnloaded(Form& form) = 0;
  virtual void FormChanged(Form& form, uint32_t changes) = 0;

  virtual void ArmTimer(Timer& timer, int interval_ms) = 0;
  virtual void DisarmTimer(Timer& timer) = 0;
  virtual void DoEvents() = 0;
  virtual void Sleep(int ms) = 0;

  virtual MsgBoxResult ShowMessageBox(std::string_view text, std::string_view caption,
                                      MsgBoxStyle style) = 0;
  // Opens `menu`'s items as a popup at the mouse; returns the chosen item, or null.
  virtual MenuItem* PopupMenu(MenuItem& menu) = 0;
  // Runs events until `form` is hidden or unloaded.
  virtual void RunModal(Form& form) = 0;
  // Runs events until the process ends.
  virtual void RunEventLoop() = 0;
  [[noreturn]] virtual void EndProcess(int status) = 0;

  virtual KeySource& Keys() = 0;

  // The executable and the game's name, as the backend told them as it started.
  const AppInfo& App() const { return app_; }
  void SetApp(AppInfo app) { app_ = std::move(app); }

  // The desktop as the backend last told it. Read on every twips conversion, so it is a copy
  // kept here, never a question to the desktop.
  const ScreenInfo& Screen() const { return screen_; }
  // The backend tells of a changed desktop (and of the first one as it starts).
  void ScreenChanged(const ScreenInfo& screen) { screen_ = screen; }

 private:
  ScreenInfo screen_;
  AppInfo app_;
};

Backend& CurrentBackend();
bool HasBackend();
// Installs a backend and returns the one it replaces.
Backend* SetBackend(Backend* backend);

// What a backend asks of the runtime: to end the program as its own exit does, for the system
// asking it to close (SIGTERM and the like, WM_CLOSE, the end of the session): the startup form
// unloaded (its handler takes the others with it), then the process, with status 0.
[[noreturn]] void EndApplication();

}  // namespace platform
