/*
 * Gives the command-line reader Qt's option names and usage text, and copies the value of -display
 * into DISPLAY. One table of value-taking names serves both, so the scan knows which words are
 * values.
 */
#include "platform/qt/qt_options.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace platform::qt {
namespace {

constexpr std::array<std::string_view, 14> kWithValue = {
    "display",         "platform",    "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon", "qwindowtitle",       "geometry",      "name",
    "title",           "style",       "stylesheet",         "session"};
constexpr std::array<std::string_view, 5> kFlags = {"reverse", "nograb", "dograb", "sync",
                                                    "widgetcount"};

constexpr std::string_view kUsage =
    R"(  -display DISPLAY    the X display to use instead of $DISPLAY
  -platform NAME      Qt's platform plugin (the game needs xcb, the default)
Qt's other options (-style, -reverse, -sync, ...) are passed on to Qt.
)";

std::string_view NameOf(std::string_view arg) {
  // Both dash forms yield one name: -display and --display give "display".
  return arg.substr(arg.starts_with("--") ? 2 : 1);
}

}  // namespace

const BackendOptions& QtOptions() {
  static const BackendOptions options{kUsage, kWithValue, kFlags};
  return options;
}

void UseDisplayOption(int argc, const char* const* argv) {
  // The last argument is left out, since no value can follow it.
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-') continue;
    const std::string_view name = NameOf(arg);
    if (std::find(kWithValue.begin(), kWithValue.end(), name) == kWithValue.end()) continue;
    if (name == "display") setenv("DISPLAY", argv[i + 1], 1);
    // Steps over the value, so that in "-title -display" the second word is not read as an option.
    ++i;
  }
}

}  // namespace platform::qt
