#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/picture.h"

// Xlib's Display, declared the way Xlib declares it, so that no X11 header leaks into Qt code.
struct _XDisplay;

namespace platform::x11 {

// Every atom the backend speaks, interned on a connection in one round trip.
struct Atoms {
  unsigned long wm_protocols = 0, wm_delete_window = 0, wm_take_focus = 0, utf8_string = 0;
  unsigned long motif_wm_hints = 0, i3_socket_path = 0;
  unsigned long net_supported = 0, net_supporting_wm_check = 0, net_active_window = 0;
  unsigned long net_current_desktop = 0, net_workarea = 0, net_client_list = 0;
  unsigned long net_request_frame_extents = 0, net_frame_extents = 0;
  unsigned long net_wm_name = 0, net_wm_icon = 0, net_wm_user_time = 0, net_wm_strut = 0,
                net_wm_strut_partial = 0;
  unsigned long net_wm_state = 0, net_wm_state_fullscreen = 0, net_wm_state_above = 0;
  unsigned long net_wm_state_skip_taskbar = 0, net_wm_state_skip_pager = 0;
  unsigned long net_wm_window_type = 0, net_wm_window_type_normal = 0;
  unsigned long net_wm_window_type_utility = 0, net_wm_window_type_dock = 0;

  static Atoms Intern(_XDisplay* display);
};

// An X connection of our own, with its atoms. Its errors go to our handler (see
// InstallErrorHandler), which names those on our own resources.
class Connection {
 public:
  // Opens the display named by DISPLAY. On failure prints one line on stderr and returns null.
  static std::unique_ptr<Connection> Open();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  _XDisplay* display() const { return display_; }
  const Atoms& atoms() const { return atoms_; }
  unsigned long root() const { return root_; }
  int Fd() const;
  void Flush();

 private:
  explicit Connection(_XDisplay* display);
  _XDisplay* display_;
  unsigned long root_;
  Atoms atoms_;
};

// Xlib has one error handler for the whole process, and Qt sets its own (which ignores every
// error) when QApplication starts: call this again once QApplication exists. Ours swallows the
// errors an ErrorTrap expects and names on stderr every other one on our own connections, so a
// request about another program's window (which may be gone by the time it arrives) belongs
// under an ErrorTrap; errors of connections that are not ours go to the handler that was there.
void InstallErrorHandler();

// Around requests about other programs' windows: syncs when made and when asked, and keeps the
// errors that come meanwhile to itself (SDL's pattern).
class ErrorTrap {
 public:
  explicit ErrorTrap(_XDisplay* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Whether one of the requests since the trap was made failed.
  bool Failed();

 private:
  friend class ErrorHandler;
  _XDisplay* display_;
  ErrorTrap* outer_;
  bool failed_ = false;
};

// One property of a window, freed with the object: at most `max_items` items of `format` bits
// (8 or 32; 0 for any) and of `type` (0 for any). A window without it, of another type or
// format, or gone, reads as empty.
class Property {
 public:
  Property(_XDisplay* display, unsigned long window, unsigned long name, unsigned long type,
           int format, long max_items);
  ~Property();
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  bool Exists() const { return exists_; }
  // The 32-bit items, which Xlib hands over as longs.
  std::span<const long> Longs() const;
  // The 8-bit items.
  std::string_view Text() const;
  // The first 32-bit item, if any.
  std::optional<long> First() const;

 private:
  unsigned char* data_ = nullptr;
  unsigned long count_ = 0;
  int format_ = 0;
  bool exists_ = false;
};

// Whether the 32-bit list `items` holds `value` (an atom or a window).
bool Holds(std::span<const long> items, unsigned long value);

// A _NET_WM_ICON value: `icon` at each of the icon sizes, every one as its width, its height and
// its pixels as opaque ARGB, rows top first.
std::vector<long> IconProperty(const Picture& icon);

// Sets `window`'s _NET_WM_ICON to `property` (an IconProperty) on `display`, which may be a
// connection not ours: on Qt's own, the request comes after what Qt sent about the window.
void SetIcon(_XDisplay* display, unsigned long window, std::span<const long> property);

}  // namespace platform::x11
