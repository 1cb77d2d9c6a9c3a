/*
 * Checks how the game's command line is read, by calling game::ReadCommandLine in-process with
 * string streams in place of stdout and stderr. The tests go through Read, which turns a list of
 * arguments into an Outcome holding the status and both texts. A made-up backend supplies extra
 * options, so its arguments and help text can be tested along with the game's own. The cases cover
 * help, version, misuse and the arguments that let the game start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "game/command_line.h"

namespace {

// A backend with options of its own, as the desktop's toolkit has.
constexpr std::array<std::string_view, 2> kWithValue = {"platform", "style"};
constexpr std::array<std::string_view, 2> kFlags = {"reverse", "sync"};
// The usage text must stay a whole line with its newline, because a test below searches the help
// output for it verbatim.
const platform::BackendOptions kBackend{"  -platform NAME      the backend's plugin\n", kWithValue,
                                        kFlags};

// An empty status means the game should start, 0 that an option such as --help was answered, and 2
// that the arguments were wrong.
struct Outcome {
  std::optional<int> status;
  std::string out, err;
};

// The list is taken by value, so putting the program name in front as argv[0] leaves the caller's
// arguments alone. No null pointer follows the last argument; only the count marks the end.
Outcome Read(std::vector<const char*> args) {
  args.insert(args.begin(), "gorotta");
  std::ostringstream out, err;
  const auto status =
      game::ReadCommandLine(static_cast<int>(args.size()), args.data(), kBackend, out, err);
  return {status, out.str(), err.str()};
}

std::string Usage() {
  return Read({"--help"}).out;
}

TEST(CommandLine, HelpPrintsATerminalOfUsageOnStdout) {
  for (const char* option : {"--help", "-h"}) {
    const Outcome o = Read({option});
    EXPECT_EQ(o.status, 0) << option;
    EXPECT_TRUE(o.out.starts_with("Usage: gorotta")) << o.out;
    EXPECT_LE(std::count(o.out.begin(), o.out.end(), '\n'), 40) << "more than a tall terminal";
    std::istringstream lines(o.out);
    // size() counts bytes, not columns, so a line with Japanese text reaches the limit of 80
    // sooner than its width suggests.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(o.err, "");
  }
  // The first answering option wins, whatever follows it.
  EXPECT_EQ(Read({"--help", "--bogus"}).status, 0);
}

// What a new player needs to land a blow: the keys, the two marks and the gauge, and what the
// game's texts say.
TEST(CommandLine, HelpTellsHowToPlay) {
  std::string usage = Usage();
  // A phrase may be wrapped over two lines of the help. Each newline becomes one space and other
  // runs of spaces stay, so the column gaps in the words below must match exactly.
  std::replace(usage.begin(), usage.end(), '\n', ' ');
  for (const char* words :
       {"Right/Left step, Up punches, Down kicks", "green ! over you", "within reach",
        "red ! over the COM", "hold Left to guard", "triangle over a head fills red",
        "right click on your fighter", "Japanese", "--version",
        // and every text the game shows, in English beside it
        "プレーヤーの勝ち！ n人抜き   The player wins!",
        "COMの勝ち！                  The COM wins!", "Try again?",
        "最高スコア, n人抜き          the menu: Best score",
        "バージョン情報               the menu and dialog: Version information",
        "終了                         the menu: Exit"}) {
    EXPECT_NE(usage.find(words), std::string::npos) << words;
  }
}
TEST(CommandLine, UsageListsTheBackendsOptionsAfterTheGamesOwn) {
  const std::string usage = Usage();
  const auto version =
      usage.find("  -V, --version       show the version and the licence, and exit\n");
  const auto backend = usage.find(kBackend.usage);
  // These must stop the test: npos is the largest value, so a missing backend text would still
  // pass as coming after the version line.
  ASSERT_NE(version, std::string::npos) << usage;
  ASSERT_NE(backend, std::string::npos) << usage;
  EXPECT_LT(version, backend);
  EXPECT_LT(backend, usage.find("Settings:"));
}

TEST(CommandLine, VersionPrintsNameNumberCopyrightAndLicence) {
  for (const char* option : {"--version", "-V"}) {
    const Outcome o = Read({option});
    EXPECT_EQ(o.status, 0) << option;
    EXPECT_EQ(o.out,
              "gorotta 1.0.0\n"
              "Copyright (C) 2026-2027 the Gorotta team\n"
              "License MIT: see the file LICENSE, installed as share/doc/gorotta/copyright.\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(o.err, "");
  }
}

TEST(CommandLine, MisuseNamesTheArgumentAndPointsToHelpOnStderrStatus2) {
  struct Case {
    std::vector<const char*> args;
    std::string line;
  };
  // A lone "-" counts as a stray argument but "--" as an unknown option. In the "--helpme" case
  // "-reverse" is accepted first, and a longer word starting with --help is not taken for it.
  for (const Case& c : {
           Case{{"--bogus"}, "gorotta: unknown option '--bogus'"},
           Case{{"-x"}, "gorotta: unknown option '-x'"},
           Case{{"-"}, "gorotta: unexpected argument '-'"},
           Case{{"--"}, "gorotta: unknown option '--'"},
           Case{{"extra"}, "gorotta: unexpected argument 'extra'"},
           Case{{"-reverse", "--helpme"}, "gorotta: unknown option '--helpme'"},
           Case{{"-platform"}, "gorotta: option '-platform' needs a value"},
       }) {
    const Outcome o = Read(c.args);
    EXPECT_EQ(o.status, 2) << c.line;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.line + "\nTry 'gorotta --help' for more information.\n");
  }
}

TEST(CommandLine, NoArgumentsOrTheBackendsOwnOptionsStartTheGame) {
  // Backend options pass with one dash or two, and an option that takes a value consumes the next
  // argument even when that looks like an option.
  for (const std::vector<const char*>& args : std::vector<std::vector<const char*>>{
           {},
           {"-platform", "xcb"},
           {"--platform", "xcb"},
           {"-style", "fusion", "-reverse", "-sync"},
           {"-platform", "--help"},  // a value, not an option
       }) {
    const Outcome o = Read(args);
    EXPECT_EQ(o.status, std::nullopt) << (args.empty() ? "no arguments" : args[0]);
    EXPECT_EQ(o.out + o.err, "");
  }
}

}  // namespace
