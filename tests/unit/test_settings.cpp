#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "rgn/mod_RGN_Proc.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "tests/unit/sim_fixture.h"
#include "tests/unit/test_support.h"

namespace {

using testing_support::SimTest;
namespace fs = std::filesystem;

using testing_support::Put;
using testing_support::Slurp;

using SettingsTest = SimTest;

TEST_F(SettingsTest, PathIsTheAppFolderThenTheExeNameAndIni) {
  struct Case {
    std::string folder, exe, want;
  };
  for (const Case& c : {Case{"/opt/games", "gorotta", "/opt/games/gorotta.ini"},
                        Case{"/opt/games/", "gorotta", "/opt/games/gorotta.ini"},
                        Case{"/", "gorotta", "/gorotta.ini"},
                        Case{"/opt/games", "brawl", "/opt/games/brawl.ini"}}) {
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

TEST_F(SettingsTest, UnwritableFolderShowsNothing) {
  struct Case {
    const char* name;
    bool binds_root;
    void (*spoil)(const std::string& folder, const std::string& ini);
  };
  const Case cases[] = {
      {"folder removed", true,
       [](const std::string& folder, const std::string&) { fs::remove_all(folder); }},
      {"read-only folder", false,
       [](const std::string& folder, const std::string&) { chmod(folder.c_str(), 0555); }},
      // Permission bits do not bind root; a folder where the file should be stops anyone.
      {"a folder in the file's place", true,
       [](const std::string&, const std::string& ini) { fs::create_directory(ini); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.binds_root && geteuid() == 0) continue;
    fs::remove_all(dir.path());
    fs::create_directory(dir.path());
    c.spoil(dir.path(), IniPath());
    EXPECT_FALSE(rgn::RGN_WriteIni("Data", "HISCORE", "3"));
    EXPECT_EQ(rgn::RGN_ReadIni("Data", "HISCORE"), "");
    EXPECT_TRUE(sim.messages.empty());
    chmod(dir.path().c_str(), 0755);
  }
}

}  // namespace
