#include "game/command_line.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <string_view>

namespace game {
namespace {

constexpr std::string_view kUsage =
    R"(Usage: gorotta [OPTION]...
A small desktop fighting game: your fighter and the computer's stand on the
taskbar as windows cut to their outlines. The game's texts are Japanese.

Keys: Right/Left step, Up punches, Down kicks; hold Left when the computer
strikes to guard. A right click on your fighter
opens the menu (best streak, version, exit).

Options:
  -h, --help          show this help and exit
  -V, --version       show the version and exit
  -display DISPLAY    the X display to use instead of $DISPLAY
  -platform NAME      Qt's platform plugin (the game needs xcb, the default)
Qt's other options (-style, -reverse, -sync, ...) are passed on to Qt.

Settings: gorotta.ini beside the executable when that folder is writable,
otherwise $XDG_CONFIG_HOME/gorotta/gorotta.ini (~/.config/gorotta/gorotta.ini).

Exit status: 0 after a normal exit, 2 for a bad option or no X display.
See gorotta(6).
)";

// The options Qt reads itself (QGuiApplication, QApplication, xcb), with one dash or two.
constexpr std::array<std::string_view, 14> kQtOptionsWithValue = {
    "display",         "platform",    "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon", "qwindowtitle",       "geometry",      "name",
    "title",           "style",       "stylesheet",         "session"};
constexpr std::array<std::string_view, 5> kQtFlags = {"reverse", "nograb", "dograb", "sync",
                                                      "widgetcount"};

bool Contains(const auto& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

CommandLine Misuse(std::ostream& err, std::string_view line) {
  err << "gorotta: " << line << "\n" << kUsage;
  return {.exit_status = 2};
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv, std::ostream& out,
                            std::ostream& err) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      out << kUsage;
      return {.exit_status = 0};
    }
    if (arg == "-V" || arg == "--version") {
      out << "Gorotta " GOROTTA_VERSION "\n";
      return {.exit_status = 0};
    }
    if (arg.size() < 2 || arg[0] != '-') {
      return Misuse(err, "unexpected argument '" + std::string(arg) + "'");
    }
    std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
    if (Contains(kQtFlags, name)) continue;
    if (!Contains(kQtOptionsWithValue, name)) {
      return Misuse(err, "unknown option '" + std::string(arg) + "'");
    }
    if (i + 1 == argc) return Misuse(err, "option '" + std::string(arg) + "' needs a value");
    ++i;
    if (name == "display") line.display = argv[i];
  }
  return line;
}

}  // namespace game
