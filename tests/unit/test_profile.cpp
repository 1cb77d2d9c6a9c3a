/*
 * Checks reading and writing of INI values against real files in a temporary folder, comparing
 * exact bytes and not just the value read back. A test puts content into its own folder, calls the
 * profile functions, then looks at the returned value, the whole file and the names present in the
 * folder. The names matter because new content is staged in a second file beside the target and
 * then renamed over it, so a failed write could leave that file behind. The rename hook,
 * permission bits, file-size limit and signal handling outlast a single call, so they have to be
 * put back afterwards.
 */
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "tests/unit/test_support.h"

namespace {

using namespace std::string_literals;
using platform::GetPrivateProfileStringA;
using platform::WritePrivateProfileStringA;
namespace fs = std::filesystem;

using testing_support::Put;
using testing_support::Slurp;

// Reads the way the game does: 512 bytes of spaces, size 511, a null default. Returns every
// byte copied, NULs included.
std::string Read(const std::string& path, const char* section, const char* key) {
  char buffer[512];
  std::memset(buffer, ' ', sizeof buffer);
  // With size 511 the longest result is 510 characters at indexes 0 to 509 and a NUL at 510. Index
  // 511 lies outside the given size, so it must still hold the space from the fill.
  uint32_t n = GetPrivateProfileStringA(section, key, nullptr, buffer, 511, path.c_str());
  EXPECT_LE(n, 510u);
  EXPECT_EQ(buffer[n], '\0');
  EXPECT_EQ(buffer[511], ' ') << "wrote past the size it was given";
  // Building the string from the count keeps embedded NULs, which a plain C-string conversion
  // would cut off.
  return std::string(buffer, n);
}

// Gives a test a fresh folder, so that a listing of it shows exactly what the test and the profile
// functions made there.
class ProfileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "profile-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs the string's writable buffer, and
    // the folder's real name is in pattern only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    dir_ = pattern;
    ini_ = dir_ + "/gorotta.ini";
  }
  void TearDown() override {
    // The hook lives outside the fixture and may hold references to a test's locals, so it must go
    // before another test writes.
    platform::profile_testing::SetBeforeRenameHook({});
    // A test that stopped early may have left the folder at 0555, in which an ordinary user cannot
    // delete entries; remove_all needs the write bit back.
    chmod(dir_.c_str(), 0755);
    fs::remove_all(dir_);
  }
  // A set makes the comparison independent of directory order, which the iterator does not
  // specify.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }
  // This member hides the free function of the same name, so tests that need another path must
  // write ::Read.
  std::string Read(const char* section, const char* key) const {
    return ::Read(ini_, section, key);
  }

  std::string dir_;
  std::string ini_;
};

TEST_F(ProfileTest, ReadsValueOfDataHiscore) {
  struct Case {
    const char* name;
    std::string content;
    std::string want;
  };
  // The rows are exact about which line wins: in "empty value" the first HISCORE matches with
  // nothing after '=', and the search stops there instead of going on to 9. The NUL row needs the
  // s suffix, without which its content would end inside "[Da".
  const Case cases[] = {
      {"plain", "[Data]\nHISCORE=3\n", "3"},
      {"names ignore case, no final newline", "[dAtA]\nhiscore=3", "3"},
      {"CRLF", "[Other]\r\nX=1\r\n[Data]\r\nHISCORE=3\r\n", "3"},
      {"lone CR", "[Other]\rX=1\r[Data]\rHISCORE=3\r", "3"},
      {"blanks around everything", "  [ Data ]  \n\t HISCORE \t=  3 \t\n", "3"},
      {"double quotes removed, inner blanks kept", "[Data]\nHISCORE=\" 3 \"\n", " 3 "},
      {"single quotes removed", "[Data]\nHISCORE='3'\n", "3"},
      {"unmatched quotes kept", "[Data]\nHISCORE=\"3'\n", "\"3'"},
      {"lone quote kept", "[Data]\nHISCORE=\"\n", "\""},
      {"text after the first '='", "[Data]\nHISCORE=a=b ; c\n", "a=b ; c"},
      {"empty value", "[Data]\nHISCORE=\nHISCORE=9\n", ""},
      {"first section wins", "[Data]\nHISCORE=1\n[Data]\nHISCORE=2\n", "1"},
      {"first key wins", "[Data]\nHISCORE=1\nhiscore=2\n", "1"},
      {"longer names do not match", "[Database]\nHISCORE=9\n[Data]\nHISCORE2=9\nHISCORE=3", "3"},
      {"other section", "[Other]\nHISCORE=3\n", ""},
      {"key before any section", "HISCORE=3\n[Data]\n", ""},
      {"section ends at the next header", "[Data]\n[Next]\nHISCORE=3\n", ""},
      {"comment", "[Data]\n;HISCORE=3\n  ; HISCORE=4\n", ""},
      {"line without '='", "[Data]\nHISCORE\nHISCORE=4\n", "4"},
      {"text after the header", "[Data] ; best streak\nHISCORE=3\n", "3"},
      {"header without ']' is no header", "[Other]\n[Data\nHISCORE=3\n", ""},
      {"UTF-8 mark before the first header", "\xEF\xBB\xBF[Data]\nHISCORE=3\n", "3"},
      {"NUL bytes are copied as they are", "[Da\0ta]\nHISCORE=1\n[Data]\nHISCORE=2\0 x\n"s,
       "2\0 x"s},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(ini_, c.content);
    EXPECT_EQ(Read("Data", "HISCORE"), c.want);
  }
}

TEST_F(ProfileTest, MissingValuesDefaultsAndCutting) {
  EXPECT_EQ(Read("Data", "HISCORE"), "") << "no file";
  EXPECT_EQ(::Read(dir_ + "/no/such/folder.ini", "Data", "HISCORE"), "");
  EXPECT_EQ(::Read(dir_, "Data", "HISCORE"), "") << "a folder, not a file";

  // Eight bytes hold seven characters and the NUL, so the nine-digit default is cut to "1234567"
  // and the returned count, 7, leaves out the NUL.
  char buffer[8];
  EXPECT_EQ(GetPrivateProfileStringA("Data", "HISCORE", "0", buffer, 8, ini_.c_str()), 1u);
  EXPECT_STREQ(buffer, "0");
  EXPECT_EQ(GetPrivateProfileStringA("Data", "HISCORE", "123456789", buffer, 8, ini_.c_str()), 7u);
  EXPECT_STREQ(buffer, "1234567");

  // The 600-byte value is longer than the game's buffer; 510 bytes of it come back, which is 511
  // less the NUL.
  Put(ini_, "[Data]\nHISCORE=" + std::string(600, 'x') + "\nSHORT=ab\n");
  EXPECT_EQ(Read("Data", "HISCORE"), std::string(510, 'x'));
  // Size 1 has room for the NUL alone, so the count is 0 although the value is "ab".
  EXPECT_EQ(GetPrivateProfileStringA("Data", "SHORT", nullptr, buffer, 1, ini_.c_str()), 0u);
  EXPECT_EQ(buffer[0], '\0');
  // The call before left a NUL here; the marker makes a write at size 0 visible.
  buffer[0] = 'z';
  EXPECT_EQ(GetPrivateProfileStringA("Data", "SHORT", nullptr, buffer, 0, ini_.c_str()), 0u);
  EXPECT_EQ(buffer[0], 'z') << "size 0 writes nothing";
  EXPECT_EQ(Read(nullptr, "SHORT"), "") << "listing the sections is not supported";
  EXPECT_EQ(Read("Data", nullptr), "") << "listing the keys is not supported";
}

TEST_F(ProfileTest, WriteCreatesReplacesAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // no file when empty
    const char* section;
    const char* key;
    const char* value;
    std::string after;
    std::string read;
  };
  // A replacement takes everything from after '=' to the line break: "  HisCore = 1 ; x" becomes "
  // HisCore =7", losing the old blank and the trailing "; x" but keeping its CRLF. When a section
  // is appended to "B=2" without a newline, one break ends that line and a second makes the blank
  // line; a last line holding only a tab already counts as blank, so no other is added.
  const Case cases[] = {
      {"no file yet", std::nullopt, "Data", "HISCORE", "3", "[Data]\nHISCORE=3\n", "3"},
      {"empty file", "", "Data", "HISCORE", "3", "[Data]\nHISCORE=3\n", "3"},
      {"value kept as given, read trimmed", std::nullopt, " Data ", "\tHISCORE ", "  3  ",
       "[Data]\nHISCORE=  3  \n", "3"},
      {"replace only the value, keep spelling, line end, comments and other sections",
       "; top\n[Other]\nA=1\n\n[data]\r\n  HisCore = 1 ; x\r\nB=2\n;end\n[Last]\nC=3",  //
       "Data", "HISCORE", "7",
       "; top\n[Other]\nA=1\n\n[data]\r\n  HisCore =7\r\nB=2\n;end\n[Last]\nC=3", "7"},
      {"replace in the first of two sections", "[Data]\nHISCORE=1\n[Data]\nHISCORE=2\n", "Data",
       "HISCORE", "5", "[Data]\nHISCORE=5\n[Data]\nHISCORE=2\n", "5"},
      {"replace a value at the end without newline", "[Data]\nHISCORE=1", "Data", "HISCORE", "",
       "[Data]\nHISCORE=", ""},
      {"insert after the section's last non-blank line", "[Data]\nA=1\n\n\n[Other]\nB=2\n", "Data",
       "HISCORE", "3", "[Data]\nA=1\nHISCORE=3\n\n\n[Other]\nB=2\n", "3"},
      {"insert after a trailing comment", "[Data]\nA=1\n; note\n", "Data", "HISCORE", "3",
       "[Data]\nA=1\n; note\nHISCORE=3\n", "3"},
      {"insert below a bare header", "[Data]", "Data", "HISCORE", "3", "[Data]\nHISCORE=3\n", "3"},
      {"insert at the end without newline", "[Data]\nA=1", "Data", "HISCORE", "3",
       "[Data]\nA=1\nHISCORE=3\n", "3"},
      {"insert in a CRLF file", "[Data]\r\nA=1\r\n", "Data", "HISCORE", "3",
       "[Data]\r\nA=1\r\nHISCORE=3\r\n", "3"},
      {"append a section after a blank line", "[Other]\nB=2\n", "Data", "HISCORE", "3",
       "[Other]\nB=2\n\n[Data]\nHISCORE=3\n", "3"},
      {"append to a file without final newline", "[Other]\nB=2", "Data", "HISCORE", "3",
       "[Other]\nB=2\n\n[Data]\nHISCORE=3\n", "3"},
      {"append to a file ending in a blank line", "[Other]\nB=2\n\t\n", "Data", "HISCORE", "3",
       "[Other]\nB=2\n\t\n[Data]\nHISCORE=3\n", "3"},
      {"append in a CRLF file", "[Other]\r\nB=2\r\n", "Data", "HISCORE", "3",
       "[Other]\r\nB=2\r\n\r\n[Data]\r\nHISCORE=3\r\n", "3"},
      {"the first line break sets the style", "[Other]\nB=2\r\n", "Data", "HISCORE", "3",
       "[Other]\nB=2\r\n\n[Data]\nHISCORE=3\n", "3"},
      {"a key of the same name elsewhere is not touched", "HISCORE=1\n[Other]\nHISCORE=2\n", "Data",
       "HISCORE", "3", "HISCORE=1\n[Other]\nHISCORE=2\n\n[Data]\nHISCORE=3\n", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous row's file, so that rows without initial content really start with no
    // file. Removing a missing file is not an error here.
    fs::remove(ini_);
    if (c.before) Put(ini_, *c.before);
    ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, ini_.c_str()));
    EXPECT_EQ(Slurp(ini_), c.after);
    // Reads with the same names as the write, so the row with " Data " and "\tHISCORE " also shows
    // that blanks around the caller's names are ignored in a lookup.
    EXPECT_EQ(Read(c.section, c.key), c.read);
    EXPECT_EQ(Names(), std::set<std::string>{"gorotta.ini"}) << "a temporary file was left";
  }
}

TEST_F(ProfileTest, RefusesWhatWouldNotReadBackAsItself) {
  const std::string old = "[Data]\nHISCORE=1\n";
  struct Case {
    // std::string carries a length, so names and values with a NUL inside stay whole.
    std::string section, key, value;
  };
  // The first value would turn into a header and a second key if written as it stands. In "1\0002"
  // the octal escape takes three digits, so the bytes are '1', NUL and '2'.
  const Case cases[] = {
      {"Data", "HISCORE", "1\n[Data]\nHISCORE=999"},
      {"Data", "HISCORE", "1\r2"},
      {"Data", "HISCORE", "1\0002"s},
      {"Data", "HISCORE\n", "1"},
      {"Data", "HIS\0CORE"s, "1"},
      {"Data\r\n", "HISCORE", "1"},
      {"Da\0ta"s, "HISCORE", "1"},
      {"Da]ta", "HISCORE", "1"},
      {"Data", "HIS=CORE", "1"},
      {"Data", ";HISCORE", "1"},
      {"Data", "[HISCORE]", "1"},
  };
  Put(ini_, old);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.section + "|" + c.key + "|" + c.value));
    // The arguments are passed with their lengths. Through c_str() the section "Da\0ta" would
    // arrive as plain "Da", which is a valid name, and the row would test nothing.
    EXPECT_FALSE(
        WritePrivateProfileStringA(std::string_view(c.section), c.key, c.value, ini_.c_str()));
  }
  // Deleting a key or a section (Win32's null forms) is not supported either.
  EXPECT_FALSE(WritePrivateProfileStringA("Data", "HISCORE", nullptr, ini_.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("Data", nullptr, "1", ini_.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "HISCORE", "1", ini_.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("Data", "HISCORE", "1", nullptr));
  // One comparison after the loop is enough, because an accepted row would have changed the file
  // or added a name.
  EXPECT_EQ(Slurp(ini_), old);
  EXPECT_EQ(Names(), std::set<std::string>{"gorotta.ini"});
}

// These bind root as well: no permission bit is involved.
TEST_F(ProfileTest, WriteWhereNoFileCanBeMadeFailsAndLeavesNothing) {
  Put(dir_ + "/plain", "not a folder");
  fs::create_directory(dir_ + "/folder.ini");
  // In order: a parent folder that does not exist, a regular file used as a folder, a folder in
  // the place of the file, and an empty path.
  const std::string paths[] = {dir_ + "/missing/gorotta.ini", dir_ + "/plain/gorotta.ini",
                               dir_ + "/folder.ini", ""};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(WritePrivateProfileStringA("Data", "HISCORE", "3", path.c_str()));
    EXPECT_EQ(::Read(path, "Data", "HISCORE"), "");
  }
  // The missing parent must not have been created either, so only the two entries made above may
  // be listed.
  EXPECT_EQ(Names(), (std::set<std::string>{"plain", "folder.ini"}));
  EXPECT_EQ(Slurp(dir_ + "/plain"), "not a folder");
  EXPECT_TRUE(fs::is_empty(dir_ + "/folder.ini"));
}

TEST_F(ProfileTest, ReadOnlyFolderOrFileIsLeftAsItWas) {
  // Root passes permission checks, so both writes below could succeed and the expectations would
  // not hold.
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  const std::string old = "[Data]\nHISCORE=1\n";
  Put(ini_, old);
  // Renaming over a file needs write permission on the folder, not on the file. The folder is
  // writable here, so the refusal has to come from respecting the file's own mode.
  ASSERT_EQ(chmod(ini_.c_str(), 0444), 0);
  EXPECT_FALSE(WritePrivateProfileStringA("Data", "HISCORE", "3", ini_.c_str()));
  ASSERT_EQ(chmod(ini_.c_str(), 0644), 0);
  // Now the reverse: the file is writable but its folder is not, so no second file can be made
  // beside it. The write must fail and not fall back to overwriting the file in place.
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  EXPECT_FALSE(WritePrivateProfileStringA("Data", "HISCORE", "3", ini_.c_str()));
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  EXPECT_EQ(Slurp(ini_), old);
  EXPECT_EQ(Names(), std::set<std::string>{"gorotta.ini"});
}

TEST_F(ProfileTest, CrashBeforeRenameLeavesOldFileWhole) {
  const std::string old = "; mine\n[Data]\nHISCORE=1\n";
  Put(ini_, old);
  std::string staged;
  // Returning false from the hook stops the write just before the rename, the point where old and
  // new content exist side by side.
  platform::profile_testing::SetBeforeRenameHook([&] {
    // The temporary file's name is not fixed by the test, so whatever is not the ini file is taken
    // as the staged copy.
    for (const std::string& name : Names()) {
      if (name != "gorotta.ini") staged = Slurp(dir_ + "/" + name);
    }
    return false;
  });
  EXPECT_FALSE(WritePrivateProfileStringA("Data", "HISCORE", "2", ini_.c_str()));
  EXPECT_EQ(staged, "; mine\n[Data]\nHISCORE=2\n") << "the new content is complete beside it";
  EXPECT_EQ(Slurp(ini_), old);
  EXPECT_EQ(Read("Data", "HISCORE"), "1");

  // The next start finds the leftover and still writes.
  platform::profile_testing::SetBeforeRenameHook({});
  EXPECT_TRUE(WritePrivateProfileStringA("Data", "HISCORE", "3", ini_.c_str()));
  EXPECT_EQ(Slurp(ini_), "; mine\n[Data]\nHISCORE=3\n");
}

// The file-size limit makes writing the temporary file fail halfway, as a full disk would.
TEST_F(ProfileTest, FailedWriteOfTheNewContentLeavesOldFileAndNoLeftover) {
  const std::string old = "[Data]\nHISCORE=1\n";
  Put(ini_, old);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write call fail with an error that
  // the code under test can handle.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
  // again. At 1024 bytes, the file with its 4000-digit value cannot be completed.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool written =
      WritePrivateProfileStringA("Data", "HISCORE", std::string(4000, '9').c_str(), ini_.c_str());
  // The limit and the signal setting apply to the whole process, so both are restored before the
  // result is checked.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  EXPECT_EQ(Slurp(ini_), old);
  EXPECT_EQ(Names(), std::set<std::string>{"gorotta.ini"});
}

TEST_F(ProfileTest, WriteKeepsModeAndSymbolicLink) {
  Put(ini_, "[Data]\nHISCORE=1\n");
  // A file put in place by rename brings its own mode, so 0600 survives only if the write copies
  // it across.
  ASSERT_EQ(chmod(ini_.c_str(), 0600), 0);
  const std::string link = dir_ + "/link.ini";
  fs::create_symlink("gorotta.ini", link);
  // Renaming onto the link's own path would replace the link with a regular file; the write has to
  // follow it and replace the target.
  ASSERT_TRUE(WritePrivateProfileStringA("Data", "HISCORE", "2", link.c_str()));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Slurp(ini_), "[Data]\nHISCORE=2\n");
  struct stat st;
  ASSERT_EQ(stat(ini_.c_str(), &st), 0);
  // The mask drops the file-type bits and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Garbage made of the format's own bytes: every read survives, and a write changes the one key
// it names and no other.
TEST_F(ProfileTest, WriteIntoGarbageChangesOnlyItsKey) {
  // The suffix keeps the NUL in the alphabet, and the escape ends before 'x', so these are two
  // characters. Capital A is absent, so the name "A" can match only by ignoring case.
  const std::string alphabet = "[]=;'\"\r\n \tab\0x"s;
  const char* names[] = {"a", "b", "A"};
  // A fixed seed repeats the same garbage from run to run, so a failing round can be reproduced.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 400; ++round) {
    std::string garbage(std::uniform_int_distribution<int>(0, 300)(rng), ' ');
    for (char& c : garbage) c = alphabet[rng() % alphabet.size()];
    Put(ini_, garbage);
    const char* section = names[rng() % 3];
    const char* key = names[rng() % 3];
    // Holds the nine section and key readings from before the write, in the loop order that the
    // index i follows below.
    std::vector<std::string> before;
    for (const char* s : names) {
      for (const char* k : names) before.push_back(Read(s, k));
    }
    ASSERT_TRUE(WritePrivateProfileStringA(section, key, "v w", ini_.c_str()));
    size_t i = 0;
    for (const char* s : names) {
      for (const char* k : names) {
        // Names differing only in case are one key: after a write to section "a", key "b", both
        // (a, b) and (A, b) must read "v w", and the other seven pairs must read as before.
        bool same = strcasecmp(s, section) == 0 && strcasecmp(k, key) == 0;
        ASSERT_EQ(Read(s, k), same ? "v w" : before[i]) << testing::PrintToString(garbage);
        ++i;
      }
    }
  }
}

TEST_F(ProfileTest, RandomBytesReadAndWriteWithoutHarm) {
  std::mt19937 rng(7);
  std::string garbage(1 << 20, '\0');
  for (char& c : garbage) c = static_cast<char>(rng());
  Put(ini_, garbage);
  // Relies on the seeded bytes holding no such section and key; a new seed or size would need this
  // to hold again.
  EXPECT_EQ(Read("Data", "HISCORE"), "");
  ASSERT_TRUE(WritePrivateProfileStringA("Data", "HISCORE", "3", ini_.c_str()));
  EXPECT_EQ(Read("Data", "HISCORE"), "3");
  // With no matching section, the new one goes at the end, so the whole mebibyte of garbage must
  // still stand unchanged in front of it.
  EXPECT_TRUE(Slurp(ini_).starts_with(garbage));
}

TEST_F(ProfileTest, FiftyMegabyteFile) {
  std::string big = "[Filler]\n";
  big.reserve(50u << 20);
  // The size ends the loop; i only makes the filler keys distinct.
  for (int i = 0; big.size() < (50u << 20); ++i) {
    big += "key" + std::to_string(i) + "=" + std::string(40, 'v') + "\n";
  }
  big += "[Data]\nHISCORE=42\n";
  big += std::string(1 << 20, 'z');  // one long line without line break
  Put(ini_, big);
  EXPECT_EQ(Read("Data", "HISCORE"), "42");
  // A missing key makes the search run on through the last line, which has neither '=' nor a line
  // break.
  EXPECT_EQ(Read("Data", "MISSING"), "");
  ASSERT_TRUE(WritePrivateProfileStringA("Data", "HISCORE", "43", ini_.c_str()));
  std::string expected = big;
  // The match begins at '=', so adding 1 replaces just the two digits, and the length stays the
  // same.
  expected.replace(big.rfind("=42\n") + 1, 2, "43");
  // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of over 50 megabytes,
  // as EXPECT_EQ would try to do.
  EXPECT_TRUE(Slurp(ini_) == expected);
}

}  // namespace
