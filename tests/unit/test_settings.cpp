/*
 * Checks where the settings file is read and written, how values come back, and how often the
 * files are touched. The first tests place a file by hand or write it with RGN_WriteIni and read
 * it back with RGN_ReadIni, in folders that stand for the program's and the user's. The last one
 * puts a counting wrapper around the platform's file store, runs the game to a new best and
 * compares the counts. File permissions outlast a table row, so write access is restored before
 * the next row prepares its files.
 */
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_store.h"
#include "rgn/mod_RGN_Proc.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "rgn/settings.h"
#include "tests/unit/sim_fixture.h"
#include "tests/unit/test_support.h"

namespace {

using testing_support::SimTest;
namespace fs = std::filesystem;

using testing_support::kNewLineBreak;
using testing_support::Put;
using testing_support::Slurp;

using SettingsTest = SimTest;

// Write permission off for everyone: the read-only attribute on Windows.
void SetReadOnly(const std::string& path, bool read_only) {
  // Only the three write bits are removed or added; the read bits stay, so a read-only file can
  // still be read.
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  read_only ? fs::perm_options::remove : fs::perm_options::add);
}

TEST_F(SettingsTest, PathIsTheAppFolderThenTheExeNameAndIni) {
  struct Case {
    std::string folder, exe, want;
  };
  // A separator at the end of the folder must not be doubled, which also covers a root folder: "/"
  // and "gorotta" give "/gorotta.ini".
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
    sim.SetApp({c.folder, c.exe});
    EXPECT_EQ(rgn::settings::BesidePath(), c.want) << c.folder << " " << c.exe;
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
  // Neither the missing file nor its creation may bring up a message box.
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
  // Success is reported although the value comes back 90 characters shorter, so a caller cannot
  // learn of the cut from the result.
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
  // make prepares the folders for the row; stores_beside tells whether the write is expected
  // beside the executable or in the user's file.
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
         sim.SetApp({installed.string(), sim.App().exe_name, sim.App().title});
         Put(rgn::settings::BesidePath(), "[Data]\nHISCORE=7\n");
       },
       false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the previous row: Windows does not delete a read-only file, and a row may have
    // removed the folder or put another one in the file's place.
    if (fs::is_regular_file(IniPath())) SetReadOnly(IniPath(), false);
    fs::remove_all(dir.path());
    fs::remove_all(config.path());
    fs::create_directory(dir.path());
    fs::create_directory(config.path());
    c.make();
    // Taken after make(), because the Program Files row moves the program to another folder.
    const std::string beside = rgn::settings::BesidePath();
    const std::string stored_before = rgn::RGN_ReadIni("Data", "HISCORE");
    // Holds even where nothing can be stored beside the executable, because the user's file does
    // not exist yet.
    EXPECT_EQ(rgn::settings::PathToRead(), beside);
    const std::string store = c.stores_beside ? beside : XdgIniPath();
    // A new file is begun with the system's line break; a file keeps its own.
    const std::string eol = fs::is_regular_file(store) ? "\n" : kNewLineBreak;
    ASSERT_TRUE(rgn::RGN_WriteIni("Data", "HISCORE", "9"));
    EXPECT_EQ(rgn::settings::PathToStore(), store);
    // After the write, reads follow the store, or the value just saved would not be found again.
    EXPECT_EQ(rgn::settings::PathToRead(), store);
    std::string want = "[Data]";
    want.append(eol).append("HISCORE=9").append(eol);
    EXPECT_EQ(Slurp(store), want);
    EXPECT_EQ(rgn::RGN_ReadIni("Data", "HISCORE"), "9");
    // Rows with a folder or nothing in that place have no old value to check. Where a file exists
    // it must keep its content, as the new value went to the user's file.
    if (!c.stores_beside && fs::is_regular_file(beside)) {
      EXPECT_EQ(stored_before, "7") << "the read-only file is read until a store";
      EXPECT_EQ(Slurp(beside), "[Data]\nHISCORE=7\n");
    }
#ifdef _WIN32
    // The program is moved back to the test's own folder, on which the next row builds, before the
    // installed copy is removed.
    sim.SetApp({dir.path(), sim.App().exe_name, sim.App().title});
    fs::remove_all(installed);
#endif
  }
  if (fs::is_regular_file(IniPath())) SetReadOnly(IniPath(), false);
}

// Each call the settings make on the store's files, counted.
struct Calls {
  // The defaulted comparison lets one EXPECT_EQ check both counts.
  int open = 0, can_replace = 0;
  bool operator==(const Calls&) const = default;
};

// GoogleTest finds this function through the argument's namespace and uses it in failure output,
// so a mismatch reads as two named counts.
void PrintTo(const Calls& calls, std::ostream* os) {
  *os << calls.open << " Open, " << calls.can_replace << " CanReplace";
}

// Passes calls on to the wrapped file and counts only CanReplace; opens are counted by the store.
// It refers to the store's own counts, so the store must outlive the files it hands out.
class CountingFile final : public platform::StoredFile {
 public:
  CountingFile(std::unique_ptr<platform::StoredFile> file, Calls& calls)
      : file_(std::move(file)), calls_(calls) {}
  platform::StoreResult Load(std::int64_t limit, std::string* content) override {
    return file_->Load(limit, content);
  }
  platform::StoreResult CanReplace() override {
    ++calls_.can_replace;
    return file_->CanReplace();
  }
  platform::StoreResult Replace(std::string_view content) override {
    return file_->Replace(content);
  }
  platform::StoreResult Lock() override { return file_->Lock(); }
  std::string_view LineBreak() const override { return file_->LineBreak(); }

 private:
  const std::unique_ptr<platform::StoredFile> file_;
  Calls& calls_;
};

// Wraps each opened file, so its replace checks land in the same counts as the opens. Path
// questions and folder creation pass through uncounted. The wrapped store is borrowed, not owned.
class CountingStore final : public platform::FileStore {
 public:
  explicit CountingStore(platform::FileStore& store) : store_(store) {}
  std::unique_ptr<platform::StoredFile> Open(const std::string& path) override {
    ++calls.open;
    return std::make_unique<CountingFile>(store_.Open(path), calls);
  }
  std::string Join(std::string_view folder, std::string_view name) const override {
    return store_.Join(folder, name);
  }
  std::string UserConfigFolder() const override { return store_.UserConfigFolder(); }
  bool IsInstallFolder(std::string_view folder) const override {
    return store_.IsInstallFolder(folder);
  }
  platform::StoreResult MakeUserConfigFolder() override { return store_.MakeUserConfigFolder(); }

  Calls calls;

 private:
  platform::FileStore& store_;
};

class StoreCallsTest : public testing_support::GameTest {
 protected:
  // Members are built before this body runs, so counting already wraps the fixture's store when it
  // is installed.
  StoreCallsTest() { platform::SetFileStore(&counting); }
  CountingStore counting{*files};
};

// Where a read or a store goes is decided from one look at the file beside the executable: a new
// best opens each file it needs once and asks once whether it may be replaced. (The read opens
// the file it reads a second time: its one profile call takes a path.)
TEST_F(StoreCallsTest, ANewBestOpensAndChecksEachFileOnce) {
  struct Case {
    const char* name;
    bool read_only_beside, user_file;
    Calls read, store;
  };
  // With one file a read costs 2 opens, the look and the profile call. A read-only file brings in
  // the user's file as well, which makes 3. A store has no such extra open: 1 or 2 opens, with one
  // replace check for each.
  const Case cases[] = {
      {"a file beside the executable", false, false, {2, 1}, {1, 1}},
      {"a read-only file beside it, no user's file yet", true, false, {3, 1}, {2, 2}},
      {"a read-only file beside it and the user's file", true, true, {3, 1}, {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous row's game goes first, before the tables are reset and the files under it
    // change.
    form1.reset();
    rgn::mod_RGN_Proc::ResetForTests();
    if (fs::exists(IniPath())) SetReadOnly(IniPath(), false);
    fs::remove_all(fs::path(XdgIniPath()).parent_path());
    Put(IniPath(), "[Data]\nHISCORE=0\n");
    if (c.read_only_beside) SetReadOnly(IniPath(), true);
    if (c.user_file) {
      fs::create_directories(fs::path(XdgIniPath()).parent_path());
      Put(XdgIniPath(), "[Data]\nHISCORE=0\n");
    }
    // Cleared after the preparation and again before the store, so each comparison covers one
    // phase only.
    counting.calls = {};
    Start();
    EXPECT_EQ(counting.calls, c.read) << "the read at start-up";
    counting.calls = {};
    // These values make the next Tick store a new best, raising HISCORE from 0 to 1.
    state().ComDamage = 9;
    state().ComHurt = 3;
    Tick();
    EXPECT_EQ(counting.calls, c.store) << "the store of the new best";
    // Comes after the counts are compared, since this read opens files through the counting store
    // too.
    EXPECT_EQ(rgn::RGN_ReadIni("Data", "HISCORE"), "1");
  }
  SetReadOnly(IniPath(), false);
}

}  // namespace
