#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/geometry.h"

namespace platform {
class Form;
class MenuItem;
struct Picture;
}  // namespace platform

namespace platform::x11 {

class Connection;

// What the backend lends its dialogs. The dialogs are a library of their own (Qt's), loaded at
// the first one, so that no toolkit is mapped while the game only plays.
struct DialogHost {
  int* argc = nullptr;  // main's, accepted by the game's reader; the toolkit keeps them
  char** argv = nullptr;
  int scale = 1;                   // device pixels to a game pixel, each way, as the figures
  Connection* x11 = nullptr;       // the backend's own connection, for the window manager
  const Picture* icon = nullptr;   // the program's
  std::span<const long> icon_x11;  // its _NET_WM_ICON, as the figures carry it
  // The backend's sockets, read while a dialog runs its loop, so that nothing piles up in them:
  // `readable` is called when one of `fds()` has data.
  std::function<std::vector<int>()> fds;
  std::function<void()> readable;
  // Before the dialog's loop waits: what the figures owe the server goes out first.
  std::function<void()> before_block;
  // False for a form that must ignore the mouse while another form is shown modally.
  std::function<bool(const Form&)> accepts_input;
  // The toolkit's own X connection, whose windows are this process's too.
  std::function<void(unsigned long resource_base, unsigned long resource_mask)> own_client;
  // A dialog's frame widths (left, top, right, bottom), in game pixels, once the window
  // manager has said them.
  std::function<void(const Rect&)> frame_known;
};

// The message boxes, the popup menu and the forms with a border.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Centred on `monitor`, in device pixels; it takes the keyboard focus when `activate`.
  virtual MsgBoxResult MessageBox(std::string_view text, std::string_view caption,
                                  MsgBoxStyle style, const Rect& monitor, bool activate) = 0;
  // At the mouse; the item chosen, or null.
  virtual MenuItem* PopupMenu(MenuItem& menu) = 0;
  // Closes the popup menu if one is open, as a click elsewhere does.
  virtual void CloseMenu() = 0;

  virtual void FormLoaded(Form& form) = 0;
  virtual void FormUnloaded(Form& form) = 0;
  virtual void FormChanged(Form& form, uint32_t changes) = 0;
  virtual bool Holds(const Form& form) const = 0;
  // Repaints the forms whose pixels changed without telling.
  virtual void RepaintChanged() = 0;

  // Runs the toolkit's events until `done` holds; Wake makes every such loop look again.
  virtual void RunUntil(const bool& done) = 0;
  virtual void Wake() = 0;
  // The toolkit's events waiting now, and what it owes the server sent.
  virtual void ProcessEvents() = 0;
  virtual void Flush() = 0;
};

// The library's one entry point, looked up by this name: a new Dialogs, the toolkit started.
using MakeDialogs = Dialogs* (*)(const DialogHost& host);
inline constexpr char kMakeDialogs[] = "gorotta_make_dialogs";
inline constexpr char kDialogsLibrary[] = "libgorotta-dialogs.so";

}  // namespace platform::x11
