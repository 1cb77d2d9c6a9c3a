#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "rgn/mod_RGN_Proc.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "tests/unit/sim_fixture.h"
#include "tests/unit/test_support.h"

namespace {

using testing_support::SimTest;
namespace fs = std::filesystem;

using testing_support::Put;
using testing_support::SetEnvironment;
using testing_support::Slurp;
using testing_support::kNewLineBreak;

using SettingsTest = SimTest;

// Write permission off for everyone: the read-only attribute on Windows.
void SetReadOnly(const std::string& path, bool read_only) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  read_only ? fs::perm_options::remove : fs::perm_options::add);
}

TEST_F(SettingsTest, PathIsTheAppFolderThenTheExeNameAndIni) {
  struct Case {
    std::string folder, exe, want;
  };
  for (const Case& c : {
#ifdef _WIN32
           Case{"C:\\Games", "gorotta", "C:\\Games\\gorotta.ini"},
           Case{"C:\\Games\\", "gorotta", "C:\\Games\\gorotta.ini"},
           Case{"C:\\", "gorotta", "C:\\gorotta.ini"},
           Case{"D:\\Spiele", "brawl", "D:\\Spiele\\brawl.ini"},
#else
           Case{"/opt/games", "gorotta", "/opt/games/gorotta.ini"},
           Case{"/opt/games/", "gorotta", "/opt/games/gorotta.ini"},
           Case{"/", "gorotta", "/gorotta.ini"},
           Case{"/opt/games", "brawl", "/opt/games/brawl.ini"},
#endif
       }) {
    sim.app = {c.folder, c.exe};
    EXPECT_EQ(rgn::mod_RGN_Proc::RGN_IniPath(), c.want) << c.folder << " " << c.exe;
  }
}

TEST_F(SettingsTest, NoFileReadsEmptyAndTheFirstWriteCreatesIt) {
  EXPECT_EQ(rgn::RGN_ReadIni("Data", "HISCORE"), "");
  EXPECT_FALSE(fs::exists(IniPath())) << "a read must not create the file";

  EXPECT_TRUE(rgn::RGN_WriteIni("Data", "HISCORE", "3"));
  const std::string text = Slurp(IniPath());
  EXPECT_NE(text.find("[Data]"), std::string::npos) << text;
  EXPECT_NE(text.find("HISCORE=3"), std::string::npos) << text;
  EXPECT_EQ(rgn::RGN_ReadIni("Data", "HISCORE"), "3");
  EXPECT_TRUE(sim.messages.empty());
}

TEST_F(SettingsTest, ValueReadsBackWithoutSurroundingSpaces) {
  // The quoted form hands the spaces through the profile function; only our trim removes them.
  for (const std::string line : {"HISCORE=  7  ", "HISCORE=\"  7  \"", "HISCORE=' 7'"}) {
    Put(IniPath(), "[Data]\n" + line + "\n");
    EXPECT_EQ(rgn::RGN_ReadIni("Data", "HISCORE"), "7") << line;
  }
}

TEST_F(SettingsTest, LongValueArrivesCutTo510Bytes) {
  ASSERT_TRUE(rgn::RGN_WriteIni("Data", "HISCORE", std::string(600, '9')));
  EXPECT_EQ(rgn::RGN_ReadIni("Data", "HISCORE"), std::string(510, '9'));
}

// Beside the executable whenever a store can go there, else the user's file (XDG, %APPDATA%); a
// read-only file beside the executable is read until the user's file exists, which wins from
// then on.
TEST_F(SettingsTest, WhereTheSettingsLive) {
#ifdef _WIN32
  // A folder of the test's own where an installer puts programs.
  const fs::path installed =
      fs::path(std::getenv("ProgramFiles")) / fs::path(dir.path()).filename();
#endif
  struct Case {
    const char* name;
    std::function<void()> make;
    bool stores_beside;
  };
  const Case cases[] = {
      {"no file yet", [] {}, true},
      {"a writable file", [&] { Put(IniPath(), "[Data]\nHISCORE=7\n"); }, true},
      {"a read-only file",
       [&] {
         Put(IniPath(), "[Data]\nHISCORE=7\n");
         SetReadOnly(IniPath(), true);
       },
       false},
      {"a folder in the file's place", [&] { fs::create_directory(IniPath()); }, false},
      {"no such folder", [&] { fs::remove_all(dir.path()); }, false},
#ifdef _WIN32
      {"a copy installed under Program Files",
       [&] {
         fs::create_directories(installed);
         sim.app.path = installed.string();
         Put(rgn::mod_RGN_Proc::RGN_IniPath(), "[Data]\nHISCORE=7\n");
       },
       false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (fs::is_regular_file(IniPath())) SetReadOnly(IniPath(), false);
    fs::remove_all(dir.path());
    fs::remove_all(config.path());
    fs::create_directory(dir.path());
    fs::create_directory(config.path());
    c.make();
    const std::string beside = rgn::mod_RGN_Proc::RGN_IniPath();
    const std::string stored_before = rgn::RGN_ReadIni("Data", "HISCORE");
    EXPECT_EQ(rgn::mod_RGN_Proc::RGN_IniPathToRead(), beside);
    const std::string store = c.stores_beside ? beside : XdgIniPath();
    // A new file is begun with the system's line break; a file keeps its own.
    const std::string eol = fs::is_regular_file(store) ? "\n" : kNewLineBreak;
    ASSERT_TRUE(rgn::RGN_WriteIni("Data", "HISCORE", "9"));
    EXPECT_EQ(rgn::mod_RGN_Proc::RGN_IniPathToStore(), store);
    EXPECT_EQ(rgn::mod_RGN_Proc::RGN_IniPathToRead(), store);
    EXPECT_EQ(Slurp(store), "[Data]" + eol + "HISCORE=9" + eol);
    EXPECT_EQ(rgn::RGN_ReadIni("Data", "HISCORE"), "9");
    if (!c.stores_beside && fs::is_regular_file(beside)) {
      EXPECT_EQ(stored_before, "7") << "the read-only file is read until a store";
      EXPECT_EQ(Slurp(beside), "[Data]\nHISCORE=7\n");
    }
#ifdef _WIN32
    sim.app.path = dir.path();
    fs::remove_all(installed);
#endif
  }
  if (fs::is_regular_file(IniPath())) SetReadOnly(IniPath(), false);
}

#ifndef _WIN32

TEST_F(SettingsTest, XdgFileFollowsTheEnvironment) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string want;
  };
  const Case cases[] = {
      {"/x/cfg", "/home/u", "/x/cfg/gorotta/gorotta.ini"},
      {std::nullopt, "/home/u", "/home/u/.config/gorotta/gorotta.ini"},
      {"", "/home/u", "/home/u/.config/gorotta/gorotta.ini"},
      {"relative/cfg", "/home/u", "/home/u/.config/gorotta/gorotta.ini"},
  };
  const std::optional<std::string> home =
      std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("unset"));
    SetEnvironment("XDG_CONFIG_HOME", c.xdg ? c.xdg->c_str() : nullptr);
    SetEnvironment("HOME", c.home ? c.home->c_str() : nullptr);
    EXPECT_EQ(rgn::mod_RGN_Proc::RGN_XdgIniPath(), c.want);
  }
  SetEnvironment("HOME", home ? home->c_str() : nullptr);
}

// Where an installed copy lives: a prefix's bin or games folder, or anywhere under /usr (the
// package system's); a copy unpacked by hand elsewhere keeps its settings beside itself.
TEST_F(SettingsTest, InstallFolders) {
  struct Case {
    const char* folder;
    bool install;
  };
  const Case cases[] = {
      {"/usr/games", true},
      {"/usr/local/bin", true},
      {"/home/u/.local/bin", true},
      {"/opt/gorotta/bin/", true},
      {"/usr/sbin", true},
      {"/usr/libexec/gorotta", true},
      {"/usr/lib/games/gorotta", true},
      {"/usr", true},
      {"/opt/gorotta", false},
      {"/home/u/gorotta-1.0", false},
      {"/usr2/gorotta", false},
      {"/srv/usr/gorotta", false},
  };
  for (const Case& c : cases) EXPECT_EQ(files->IsInstallFolder(c.folder), c.install) << c.folder;
}
#endif

}  // namespace
