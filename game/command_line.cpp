/*
 * Answers the arguments that need no desktop and checks the names of the rest. One pass over argv
 * stops at the first argument that settles the outcome: a help or version request prints to out
 * and gives 0, a mistake prints to err and gives 2. Options from the backend's two lists are only
 * recognised here, not acted on.
 */
#include "game/command_line.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>

namespace game {
namespace {

// Ends inside the option list, just after a line break, so that the backend's own usage text
// carries the list on.
constexpr std::string_view kUsageHead =
    R"(Usage: gorotta [OPTION]...
A small desktop fighting game: your fighter and the computer's (COM) stand on
the taskbar as windows cut to their outlines. The game's texts are Japanese.

Right/Left step, Up punches, Down kicks. A green ! over you: the COM is within
reach, and blows land (yours and its). A red ! over the COM: it may strike
now; hold Left to guard. The triangle over a head fills red as that fighter
is hit; a blow beyond full knocks it out. A right click on your fighter opens
the menu (best streak, version, exit).

What the game shows, in English (n is a number):
  プレーヤーの勝ち！ n人抜き   The player wins! n beaten in a row
  COMの勝ち！                  The COM wins!
  今回は n人抜きでした。もう一度挑戦しますか？
                               This time you beat n in a row. Try again?
  一回も勝てないとは情けない。もう一度挑戦しますか？
                               Not a single win: how pitiful. Try again?
  最高スコア, n人抜き          the menu: Best score, n beaten in a row
  バージョン情報               the menu and dialog: Version information
  終了                         the menu: Exit

Options:
  -h, --help          show this help and exit
  -V, --version       show the version and the licence, and exit
)";

constexpr std::string_view kUsageTail = R"(
Settings: gorotta.ini beside the executable when that folder is writable,
otherwise $XDG_CONFIG_HOME/gorotta/gorotta.ini (~/.config/gorotta/gorotta.ini).

Exit status: 0 a normal end, 1 a lost display, 2 a bad option or no display,
3 a game already running on this display.
See gorotta(6).
)";

// The two macros must expand to string literals, because the compiler joins them with the raw
// strings beside them.
constexpr std::string_view kVersion = "gorotta " GOROTTA_VERSION R"(
Copyright (C) )" GOROTTA_COPYRIGHT R"(
License MIT: see the file LICENSE, installed as share/doc/gorotta/copyright.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
)";

bool Contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string Usage(const platform::BackendOptions& backend) {
  std::string usage(kUsageHead);
  usage += backend.usage;
  usage += kUsageTail;
  return usage;
}

}  // namespace

std::optional<int> ReadCommandLine(int argc, const char* const* argv,
                                   const platform::BackendOptions& backend, std::ostream& out,
                                   std::ostream& err) {
  const auto misuse = [&](const std::string& line) {
    err << "gorotta: " << line << "\nTry 'gorotta --help' for more information.\n";
    return 2;
  };
  // The first deciding argument wins: "--help --bogus" prints the help and gives 0, while an
  // unknown "--bogus" before "--help" gives 2.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      out << Usage(backend);
      return 0;
    }
    if (arg == "-V" || arg == "--version") {
      out << kVersion;
      return 0;
    }
    // An empty argument and a lone "-" are refused here too; the length test comes first so that
    // arg[0] is read only when it exists.
    if (arg.size() < 2 || arg[0] != '-')
      return misuse("unexpected argument '" + std::string(arg) + "'");
    // One dash or two make no difference to the lookup: "-x" and "--x" both give "x". An "=value"
    // tail stays part of the name, so a value has to be the next argument.
    const std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
    if (Contains(backend.flags, name)) continue;
    if (!Contains(backend.with_value, name))
      return misuse("unknown option '" + std::string(arg) + "'");
    // The value is skipped unread, so it may begin with a dash: a "--help" in that place counts as
    // the value and prints nothing.
    if (i + 1 == argc) return misuse("option '" + std::string(arg) + "' needs a value");
    ++i;
  }
  return std::nullopt;
}

}  // namespace game
