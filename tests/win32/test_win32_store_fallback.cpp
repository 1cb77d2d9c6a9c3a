// Where the Windows game keeps its best streak when the store may not go beside it. (No
// <windows.h> here: the library's Win32-named layer stands in its place.)

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "platform/file_store.h"
#include "platform/sim/sim_backend.h"
#include "rgn/mod_RGN_Proc.h"
#include "rgn/settings.h"
#include "tests/unit/test_support.h"
#include "tests/win32/store_seam.h"

namespace {

using testing_support::Put;
using testing_support::SetEnvironment;
using testing_support::Slurp;
using testing_support::TempDir;

// Saves the best streak twice through `StoreIf`, with a file store that reports the game's folder
// as open to everyone, then checks the file under APPDATA, the planted file and what went to
// stderr. The file store and APPDATA are shared by the whole process, so both are swapped before
// the saves and put back before the files are compared.
TEST(Win32StoreFallback, BestStreakBesideAFolderOfOtherUsersGoesToAppData) {
  TempDir dir;
  const std::string appdata = dir.path() + "\\appdata";
  const std::string game = dir.path() + "\\game";
  ASSERT_TRUE(std::filesystem::create_directory(appdata) &&
              std::filesystem::create_directory(game));
  // A file planted there is neither rewritten nor followed.
  const std::string planted = "[Data]\r\nHISCORE=1\r\n";
  Put(game + "\\gorotta.ini", planted);
  const auto store = win32_store_tests::StoreWhereEveryoneMayAddFiles(game);
  platform::SetFileStore(store.get());
  const char* before = std::getenv("APPDATA");
  // Copied, because the pointer from getenv may go stale once the variable changes; after that
  // `before` only tells set from unset.
  const std::string saved = before ? before : "";
  SetEnvironment("APPDATA", appdata.c_str());
  platform::sim::SimBackend sim(platform::ScreenInfo{}, platform::AppInfo{game, "gorotta"});
  rgn::mod_RGN_Proc::ResetForTests();

  testing::internal::CaptureStderr();
  // Two saves, so that the exact comparison of `said` also shows the notice comes once, not once a
  // save.
  for (const char* best : {"3", "4"}) {
    EXPECT_TRUE(
        rgn::settings::StoreIf("Data", "HISCORE", best, [](std::string_view) { return true; }));
  }
  const std::string said = testing::internal::GetCapturedStderr();
  SetEnvironment("APPDATA", before ? saved.c_str() : nullptr);
  // Detached while `store` still lives, as only a raw pointer was handed over.
  platform::SetFileStore(nullptr);

  EXPECT_EQ(Slurp(appdata + "\\Gorotta\\gorotta.ini"), "[Data]\r\nHISCORE=4\r\n");
  EXPECT_EQ(Slurp(game + "\\gorotta.ini"), planted);
  EXPECT_EQ(said, "gorotta: the best streak is kept in " + appdata + "\\Gorotta\\gorotta.ini" +
                      ", not in " + game + "\\gorotta.ini: other users may change the folder " +
                      game + "\n");
}

}  // namespace
