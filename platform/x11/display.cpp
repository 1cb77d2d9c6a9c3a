/*
 * Opens the connection to the X server and holds what every later request leans on: the atoms, the
 * error handling and typed reading of window properties. Opening gives up after a deadline, then
 * interns all atoms at once and lists the display as ours. One process-wide handler sorts each X
 * error: to the innermost trap on that display, to stderr for our displays, or to the handler
 * found before ours. The displays, that previous handler and the trap chain are process-wide state
 * without a lock.
 */
#include "platform/x11/display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/native/icon_sizes.h"
#include "platform/quoted.h"

namespace platform::x11 {

namespace {

// Intern walks this table by index, so a name and the member that receives its atom must stay in
// one entry.
constexpr std::pair<const char*, unsigned long Atoms::*> kAtomNames[] = {
    {"WM_PROTOCOLS", &Atoms::wm_protocols},
    {"WM_DELETE_WINDOW", &Atoms::wm_delete_window},
    {"WM_TAKE_FOCUS", &Atoms::wm_take_focus},
    {"UTF8_STRING", &Atoms::utf8_string},
    {"_MOTIF_WM_HINTS", &Atoms::motif_wm_hints},
    {"I3_SOCKET_PATH", &Atoms::i3_socket_path},
    {"_NET_SUPPORTED", &Atoms::net_supported},
    {"_NET_SUPPORTING_WM_CHECK", &Atoms::net_supporting_wm_check},
    {"_NET_ACTIVE_WINDOW", &Atoms::net_active_window},
    {"_NET_CURRENT_DESKTOP", &Atoms::net_current_desktop},
    {"_NET_WORKAREA", &Atoms::net_workarea},
    {"_NET_CLIENT_LIST", &Atoms::net_client_list},
    {"_NET_REQUEST_FRAME_EXTENTS", &Atoms::net_request_frame_extents},
    {"_NET_FRAME_EXTENTS", &Atoms::net_frame_extents},
    {"_NET_WM_NAME", &Atoms::net_wm_name},
    {"_NET_WM_ICON", &Atoms::net_wm_icon},
    {"_NET_WM_USER_TIME", &Atoms::net_wm_user_time},
    {"_NET_WM_STRUT", &Atoms::net_wm_strut},
    {"_NET_WM_STRUT_PARTIAL", &Atoms::net_wm_strut_partial},
    {"_NET_WM_STATE", &Atoms::net_wm_state},
    {"_NET_WM_STATE_FULLSCREEN", &Atoms::net_wm_state_fullscreen},
    {"_NET_WM_STATE_ABOVE", &Atoms::net_wm_state_above},
    {"_NET_WM_STATE_SKIP_TASKBAR", &Atoms::net_wm_state_skip_taskbar},
    {"_NET_WM_STATE_SKIP_PAGER", &Atoms::net_wm_state_skip_pager},
    {"_NET_WM_WINDOW_TYPE", &Atoms::net_wm_window_type},
    {"_NET_WM_WINDOW_TYPE_NORMAL", &Atoms::net_wm_window_type_normal},
    {"_NET_WM_WINDOW_TYPE_UTILITY", &Atoms::net_wm_window_type_utility},
    {"_NET_WM_WINDOW_TYPE_DOCK", &Atoms::net_wm_window_type_dock},
};

std::vector<Display*>& OurDisplays() {
  static std::vector<Display*> displays;
  return displays;
}

XErrorHandler& PreviousHandler() {
  static XErrorHandler previous = nullptr;
  return previous;
}

// The traps form a stack linked through outer_, so they must be destroyed in the reverse order of
// their making.
ErrorTrap*& InnermostTrap() {
  static ErrorTrap* innermost = nullptr;
  return innermost;
}

// XOpenDisplay waits for the server's greeting without a limit: a socket that accepts and never
// answers would hold the game for good, saying nothing. It runs on a thread of its own, and the
// game gives up after kOpenDeadline; the thread, if stuck, ends with the process.
constexpr auto kOpenDeadline = std::chrono::seconds(3);

// Both threads share this under the mutex; done and abandoned settle which of them disposes of the
// display.
struct OpenAttempt {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  Display* display = nullptr;
};

// The display, null when it cannot be opened; `timed_out` tells whether it never answered.
Display* OpenWithDeadline(const char* name, bool* timed_out) {
  auto attempt = std::make_shared<OpenAttempt>();
  // The thread may outlive the caller, so it holds its own share of the attempt and its own copy
  // of the name.
  std::thread([attempt, name = std::string(name)] {
    Display* display = XOpenDisplay(name.c_str());
    const std::lock_guard lock(attempt->mutex);
    attempt->done = true;
    attempt->display = display;
    // Too late: nobody takes it any more.
    if (attempt->abandoned && display != nullptr) XCloseDisplay(display);
    attempt->finished.notify_one();
  }).detach();
  std::unique_lock lock(attempt->mutex);
  *timed_out = !attempt->finished.wait_for(lock, kOpenDeadline, [&] { return attempt->done; });
  // The wait has taken the mutex again here. Either the thread has already delivered its display,
  // or it will see abandoned and close it, so a late connection is not leaked.
  if (*timed_out) {
    attempt->abandoned = true;
    return nullptr;
  }
  return attempt->display;
}

}  // namespace

class ErrorHandler {
 public:
  // Xlib calls this while it reads replies and events, so it must send no requests itself. The
  // search goes outwards and skips traps on other displays; a trapped error is only noted and
  // prints nothing.
  static int Handle(Display* display, XErrorEvent* error) {
    for (ErrorTrap* trap = InnermostTrap(); trap != nullptr; trap = trap->outer_) {
      if (trap->display_ == display) {
        trap->failed_ = true;
        return 0;
      }
    }
    const auto& ours = OurDisplays();
    // A toolkit's own connection, say: its errors go to the handler that was there before, or are
    // dropped when there was none.
    if (std::find(ours.begin(), ours.end(), display) == ours.end()) {
      const XErrorHandler previous = PreviousHandler();
      return previous != nullptr ? previous(display, error) : 0;
    }
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "gorotta: X error %s (request %d.%d) on 0x%lx\n", text,
                 error->request_code, error->minor_code, error->resourceid);
    return 0;
  }
};

Atoms Atoms::Intern(_XDisplay* display) {
  constexpr int kCount = static_cast<int>(std::size(kAtomNames));
  char* names[kCount];
  for (int i = 0; i < kCount; ++i) names[i] = const_cast<char*>(kAtomNames[i].first);
  Atom atoms[kCount] = {};
  // One call covers all names instead of a round trip for each; False creates the atoms the server
  // does not know yet.
  XInternAtoms(display, names, kCount, False, atoms);
  Atoms table;
  for (int i = 0; i < kCount; ++i) table.*kAtomNames[i].second = atoms[i];
  return table;
}

std::unique_ptr<Connection> Connection::Open() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    std::fprintf(stderr, "gorotta: cannot open X display (DISPLAY is not set)\n");
    return nullptr;
  }
  bool timed_out = false;
  Display* display = OpenWithDeadline(name, &timed_out);
  if (timed_out) {
    std::fprintf(stderr, "gorotta: the X display %s did not answer within %lld seconds\n",
                 Quoted(name).c_str(), static_cast<long long>(kOpenDeadline.count()));
    return nullptr;
  }
  if (display == nullptr) {
    std::fprintf(stderr, "gorotta: cannot open X display %s\n", Quoted(name).c_str());
    return nullptr;
  }
  return std::unique_ptr<Connection>(new Connection(display));
}

Connection::Connection(_XDisplay* display)
    : display_(display), root_(DefaultRootWindow(display)), atoms_(Atoms::Intern(display)) {
  OurDisplays().push_back(display_);
  InstallErrorHandler();
}

Connection::~Connection() {
  auto& ours = OurDisplays();
  // Unlisted before closing, since the pointer is dead afterwards and a later display could get
  // the same address.
  ours.erase(std::remove(ours.begin(), ours.end(), display_), ours.end());
  XCloseDisplay(display_);
}

// For polling. Xlib may already have read events into its queue, so a quiet descriptor does not
// prove that none are waiting.
int Connection::Fd() const {
  return ConnectionNumber(display_);
}

void Connection::Flush() {
  XFlush(display_);
}

void InstallErrorHandler() {
  const XErrorHandler previous = XSetErrorHandler(ErrorHandler::Handle);
  // On a repeated call the handler found may be our own; saving it would make Handle call itself
  // without end.
  if (previous != ErrorHandler::Handle) PreviousHandler() = previous;
}

ErrorTrap::ErrorTrap(_XDisplay* display) : display_(display), outer_(InnermostTrap()) {
  // What was asked before is not ours to catch.
  XSync(display_, False);
  InnermostTrap() = this;
}

ErrorTrap::~ErrorTrap() {
  // Synced while this trap is still innermost, so errors of its last requests land here and not in
  // the outer one.
  XSync(display_, False);
  InnermostTrap() = outer_;
}

// Errors arrive asynchronously, so only a round trip makes the answer certain. Once set, the
// failure stays for the trap's life.
bool ErrorTrap::Failed() {
  XSync(display_, False);
  return failed_;
}

Property::Property(_XDisplay* display, unsigned long window, unsigned long name, unsigned long type,
                   int format, long max_items) {
  Atom actual_type = 0;
  int actual_format = 0;
  unsigned long remaining = 0;
  // The length is asked in 32-bit units.
  const long length = format == 8 ? (max_items + 3) / 4 : max_items;
  // For 10 bytes of text the length is (10 + 3) / 4 = 3 units, which may return 12 bytes; the
  // count is cut back to 10 below.
  if (XGetWindowProperty(display, window, name, 0, length, False, type, &actual_type,
                         &actual_format, &count_, &remaining, &data_) != Success) {
    data_ = nullptr;
    count_ = 0;
    return;
  }
  // A type of 0 means the property is not there. One that is there but empty still counts as
  // existing, with no items.
  const bool wanted = actual_type != 0 && (type == AnyPropertyType || actual_type == type) &&
                      (format == 0 || actual_format == format);
  if (!wanted) count_ = 0;
  exists_ = wanted;
  format_ = actual_format;
  if (format == 8) count_ = std::min(count_, static_cast<unsigned long>(max_items));
}

Property::~Property() {
  if (data_ != nullptr) XFree(data_);
}

// Xlib hands out 32-bit items as C longs, 8 bytes each on 64-bit Linux. The view points into this
// Property and must not outlive it.
std::span<const long> Property::Longs() const {
  if (format_ != 32 || data_ == nullptr) return {};
  return {reinterpret_cast<const long*>(data_), count_};
}

std::string_view Property::Text() const {
  if (format_ != 8 || data_ == nullptr) return {};
  return {reinterpret_cast<const char*>(data_), count_};
}

// Tells a stored 0 from a property that is absent, empty or of another format.
std::optional<long> Property::First() const {
  const std::span<const long> items = Longs();
  if (items.empty()) return std::nullopt;
  return items.front();
}

bool Holds(std::span<const long> items, unsigned long value) {
  return std::find(items.begin(), items.end(), static_cast<long>(value)) != items.end();
}

std::vector<long> IconProperty(const Picture& icon) {
  std::vector<long> property;
  std::size_t items = 0;
  // Each size takes its width, its height and then its pixels: 16 would need 2 + 256 = 258 items.
  for (const int size : kIconSizes) items += 2 + static_cast<std::size_t>(size) * size;
  property.reserve(items);
  for (const int size : kIconSizes) {
    const std::vector<uint32_t> pixels = IconArgbAtSize(icon, size);
    // Skipped before the width and height are written, as a header without pixels would garble
    // what follows.
    if (pixels.empty()) continue;
    property.push_back(size);
    property.push_back(size);
    for (const uint32_t argb : pixels) property.push_back(static_cast<long>(argb));
  }
  return property;
}

void SetIcon(_XDisplay* display, unsigned long window, std::span<const long> property) {
  // Format 32 expects an array of longs, whatever their width, and the count is in items, not
  // bytes.
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(property.data()),
                  static_cast<int>(property.size()));
  XFlush(display);
}

}  // namespace platform::x11
