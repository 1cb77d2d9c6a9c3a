/*
 * Runs the profile reads and writes on real files in a fresh temporary folder, then compares the
 * results, the bytes on disk and the names left in the folder. The calls take no store argument,
 * so the fixture registers a file store before a test and withdraws it afterwards. Tests hook that
 * store's before_rename to watch, count or stop the moment when new content replaces the old file.
 * Others bring about failures with permissions, locks, links, size limits and killed processes,
 * and expect the old file whole and no stray temporary file once a later store has gone through.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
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
  uint32_t n = GetPrivateProfileStringA(section, key, nullptr, buffer, 511, path.c_str());
  // A size of 511 leaves room for 510 characters and the NUL. The last byte of the buffer lies
  // beyond that size, so its space must survive.
  EXPECT_LE(n, 510u);
  EXPECT_EQ(buffer[n], '\0');
  EXPECT_EQ(buffer[511], ' ') << "wrote past the size it was given";
  return std::string(buffer, n);
}

// Gives a test its own folder, settings path and file store, so leftovers of one test cannot
// change the names another one counts.
class ProfileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in place, so it needs a string it may change,
    // and pattern holds the real path afterwards.
    std::string pattern = testing::TempDir() + "profile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    dir_ = pattern;
    ini_ = dir_ + "/gorotta.ini";
    platform::SetFileStore(files_.get());
  }
  void TearDown() override {
    // Withdrawn before files_ is destroyed with the fixture, so that the registered pointer never
    // outlives the store.
    platform::SetFileStore(nullptr);
    // A test that stopped early at an ASSERT may have left the folder at 0555, and an ordinary
    // user could not remove the files inside it then.
    chmod(dir_.c_str(), 0755);
    fs::remove_all(dir_);
  }
  // Bare file names in a set, because a directory listing comes in no fixed order.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }
  // This member hides the free function of the same name, so tests reading another path have to
  // write ::Read.
  std::string Read(const char* section, const char* key) const {
    return ::Read(ini_, section, key);
  }

  // The pointer is const but the store behind it is not: tests may still set its hooks.
  const std::unique_ptr<platform::FileStore> files_ = platform::MakeSystemFileStore();
  std::string dir_;
  std::string ini_;
};

TEST_F(ProfileTest, MissingValuesDefaultsAndCutting) {
  EXPECT_EQ(Read("Data", "HISCORE"), "") << "no file";
  EXPECT_EQ(::Read(dir_ + "/no/such/folder.ini", "Data", "HISCORE"), "");
  EXPECT_EQ(::Read(dir_, "Data", "HISCORE"), "") << "a folder, not a file";

  char buffer[8];
  EXPECT_EQ(GetPrivateProfileStringA("Data", "HISCORE", "0", buffer, 8, ini_.c_str()), 1u);
  EXPECT_STREQ(buffer, "0");
  // Eight bytes hold seven characters and the NUL, so the nine-digit default is cut to 1234567 and
  // the count returned is 7, not the full length.
  EXPECT_EQ(GetPrivateProfileStringA("Data", "HISCORE", "123456789", buffer, 8, ini_.c_str()), 7u);
  EXPECT_STREQ(buffer, "1234567");

  // 600 characters are more than Read has room for, so 510 of them come back.
  Put(ini_, "[Data]\nHISCORE=" + std::string(600, 'x') + "\nSHORT=ab\n");
  EXPECT_EQ(Read("Data", "HISCORE"), std::string(510, 'x'));
  // Size 1 has room for the NUL alone, which is still written; with size 0 below, not even that
  // is.
  EXPECT_EQ(GetPrivateProfileStringA("Data", "SHORT", nullptr, buffer, 1, ini_.c_str()), 0u);
  EXPECT_EQ(buffer[0], '\0');
  buffer[0] = 'z';
  EXPECT_EQ(GetPrivateProfileStringA("Data", "SHORT", nullptr, buffer, 0, ini_.c_str()), 0u);
  EXPECT_EQ(buffer[0], 'z') << "size 0 writes nothing";
  EXPECT_EQ(Read(nullptr, "SHORT"), "") << "listing the sections is not supported";
  EXPECT_EQ(Read("Data", nullptr), "") << "listing the keys is not supported";
}

TEST_F(ProfileTest, RefusesWhatWouldNotReadBackAsItself) {
  const std::string old = "[Data]\nHISCORE=1\n";
  struct Case {
    std::string section, key, value;
  };
  // Each case holds something that would change how the text is parsed: a line break or a NUL
  // anywhere, a ] in the section, an = in the key, or a key that starts with ; or [. The first
  // value would otherwise plant a second HISCORE line. The s suffix keeps embedded NULs in the
  // string, and \000 uses up its three octal digits, so the 2 after it is a character of its own.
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
    // PrintToString escapes line breaks and NULs, so that a failing case can be told from the
    // others.
    SCOPED_TRACE(testing::PrintToString(c.section + "|" + c.key + "|" + c.value));
    EXPECT_FALSE(
        WritePrivateProfileStringA(std::string_view(c.section), c.key, c.value, ini_.c_str()));
  }
  // Deleting a key or a section (Win32's null forms) is not supported either.
  EXPECT_FALSE(WritePrivateProfileStringA("Data", "HISCORE", nullptr, ini_.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("Data", nullptr, "1", ini_.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "HISCORE", "1", ini_.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("Data", "HISCORE", "1", nullptr));
  EXPECT_EQ(Slurp(ini_), old);
  EXPECT_EQ(Names(), std::set<std::string>{"gorotta.ini"});
}

// These bind root as well: no permission bit is involved.
TEST_F(ProfileTest, WriteWhereNoFileCanBeMadeFailsAndLeavesNothing) {
  Put(dir_ + "/plain", "not a folder");
  fs::create_directory(dir_ + "/folder.ini");
  // In order: the parent folder is missing, the parent is a plain file, and the path itself is a
  // folder; the last path names nothing.
  const std::string paths[] = {dir_ + "/missing/gorotta.ini", dir_ + "/plain/gorotta.ini",
                               dir_ + "/folder.ini", ""};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(WritePrivateProfileStringA("Data", "HISCORE", "3", path.c_str()));
    EXPECT_EQ(::Read(path, "Data", "HISCORE"), "");
  }
  // The absence of "missing" also shows that a failed store does not create parent folders.
  EXPECT_EQ(Names(), (std::set<std::string>{"plain", "folder.ini"}));
  EXPECT_EQ(Slurp(dir_ + "/plain"), "not a folder");
  EXPECT_TRUE(fs::is_empty(dir_ + "/folder.ini"));
}

// The read-only bit binds root as well, as the Windows read-only attribute does.
TEST_F(ProfileTest, ReadOnlyFileIsLeftAsItWasForEveryone) {
  const std::string old = "[Data]\nHISCORE=1\n";
  // Even 0000, where an ordinary user cannot read the file either, has to be reported as read-only
  // and not as some other failure.
  for (mode_t mode : {0444, 0400, 0000}) {
    SCOPED_TRACE(mode);
    Put(ini_, old);
    ASSERT_EQ(chmod(ini_.c_str(), mode), 0);
    EXPECT_FALSE(WritePrivateProfileStringA("Data", "HISCORE", "3", ini_.c_str()));
    EXPECT_EQ(platform::UpdatePrivateProfileString(
                  "Data", "HISCORE", ini_.c_str(),
                  [](std::optional<std::string_view>) { return std::string("3"); }),
              platform::ProfileWrite::kReadOnly);
    // Slurp could not open the file at mode 0000, nor could the next round's Put write to it.
    ASSERT_EQ(chmod(ini_.c_str(), 0644), 0);
    EXPECT_EQ(Slurp(ini_), old);
  }
  EXPECT_EQ(Names(), std::set<std::string>{"gorotta.ini"});
}

// Mode 0555 forbids new names in the folder while the file itself stays writable, so a store that
// fell back to writing in place would be caught here.
TEST_F(ProfileTest, ReadOnlyFolderIsLeftAsItWas) {
  if (geteuid() == 0) GTEST_SKIP() << "a folder's permission bits do not bind root";
  const std::string old = "[Data]\nHISCORE=1\n";
  Put(ini_, old);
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
  // The hook runs when the temporary file is written but not yet renamed. Returning false abandons
  // the store there, as a crash would.
  files_->before_rename = [&] {
    for (const std::string& name : Names()) {
      if (name != "gorotta.ini") staged = Slurp(dir_ + "/" + name);
    }
    return false;
  };
  EXPECT_FALSE(WritePrivateProfileStringA("Data", "HISCORE", "2", ini_.c_str()));
  EXPECT_EQ(staged, "; mine\n[Data]\nHISCORE=2\n") << "the new content is complete beside it";
  EXPECT_EQ(Slurp(ini_), old);
  EXPECT_EQ(Read("Data", "HISCORE"), "1");

  EXPECT_EQ(Names().size(), 2u) << "the crash leaves its temporary file";

  // The next store removes the leftover and writes.
  files_->before_rename = {};
  EXPECT_TRUE(WritePrivateProfileStringA("Data", "HISCORE", "3", ini_.c_str()));
  EXPECT_EQ(Slurp(ini_), "; mine\n[Data]\nHISCORE=3\n");
  EXPECT_EQ(Names(), std::set<std::string>{"gorotta.ini"});
}

// A temporary file whose writer still holds its lock belongs to a store in progress in another
// process; files that merely look alike are not ours to remove.
TEST_F(ProfileTest, LeftoverSweepSparesLiveStoresAndOtherFiles) {
  Put(ini_, "[Data]\nHISCORE=1\n");
  const std::string live = ini_ + ".tmp99999-0";
  // The live file ends in two numbers joined by a dash, 99999-0. These names each miss that form
  // or belong to another file: no numbers, nothing after the dash, a letter, a third number,
  // another ini file, another suffix.
  const std::set<std::string> others = {"gorotta.ini.tmp",    "gorotta.ini.tmp1-",
                                        "gorotta.ini.tmpx-1", "gorotta.ini.tmp1-2-3",
                                        "other.ini.tmp1-1",   "gorotta.ini.bak"};
  for (const std::string& name : others) Put(dir_ + "/" + name, "x");
  Put(live, "half");
  // A flock belongs to the open file, not to the process, so this one also shuts out the store's
  // own open within the same process.
  const int fd = open(live.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  ASSERT_TRUE(WritePrivateProfileStringA("Data", "HISCORE", "2", ini_.c_str()));
  std::set<std::string> want = others;
  want.insert({"gorotta.ini", "gorotta.ini.tmp99999-0"});
  EXPECT_EQ(Names(), want);
  // Closing the descriptor drops the lock, which turns the same file into a leftover that the next
  // store must sweep away.
  close(fd);
  ASSERT_TRUE(WritePrivateProfileStringA("Data", "HISCORE", "3", ini_.c_str()));
  want.erase("gorotta.ini.tmp99999-0");
  EXPECT_EQ(Names(), want);
}

// Real crashes: processes killed at random moments of their stores leave at most one
// temporary file each, and the next store leaves none.
TEST_F(ProfileTest, KilledStoresLeaveNothingAfterTheNextStore) {
  // The 64 KiB of filler makes a store take longer, so that more kills land in the middle of one.
  Put(ini_, "; mine\n[Data]\nHISCORE=0\n" + std::string(64 << 10, ';') + "\n");
  // The fixed seed repeats the same delays in every run, though where a kill lands still depends
  // on scheduling.
  std::mt19937 rng(12);
  // The counter's name hides the kill function, hence the :: at the call below.
  for (int kill = 0; kill < 100; ++kill) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop has no end, so the child never returns into the test framework; the signal is
      // what stops it.
      for (int i = 1;; ++i)
        WritePrivateProfileStringA("Data", "HISCORE", std::to_string(i), ini_.c_str());
    }
    // Between 0.2 and 3 milliseconds.
    usleep(std::uniform_int_distribution<useconds_t>(200, 3000)(rng));
    ::kill(child, SIGKILL);
    int status;
    // Once the child is reaped its descriptors are closed, so no lock of a dead writer reaches
    // into the next round.
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }
  const std::string value = Read("Data", "HISCORE");
  EXPECT_FALSE(value.empty());
  // The x makes the value differ from the stored one, whatever number the kills left; an equal
  // value would be skipped without a write.
  ASSERT_TRUE(WritePrivateProfileStringA("Data", "HISCORE", "x" + value, ini_.c_str()));
  EXPECT_EQ(Names(), std::set<std::string>{"gorotta.ini"});
  EXPECT_EQ(Slurp(ini_),
            "; mine\n[Data]\nHISCORE=x" + value + "\n" + std::string(64 << 10, ';') + "\n");
}

// The file-size limit makes writing the temporary file fail halfway, as a full disk would.
TEST_F(ProfileTest, FailedWriteOfTheNewContentLeavesOldFileAndNoLeftover) {
  const std::string old = "[Data]\nHISCORE=1\n";
  Put(ini_, old);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal ignored,
  // the write returns an error instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Lowering the soft limit alone lets the old one be restored without privileges. The 4000 digits
  // are well past 1024 bytes.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool written =
      WritePrivateProfileStringA("Data", "HISCORE", std::string(4000, '9').c_str(), ini_.c_str());
  // The limit holds for the whole process, test output sent to a file included, so it is lifted
  // before any expectation can report.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  EXPECT_EQ(Slurp(ini_), old);
  EXPECT_EQ(Names(), std::set<std::string>{"gorotta.ini"});
}

TEST_F(ProfileTest, WriteKeepsModeAndWritesThroughSymbolicLinks) {
  Put(ini_, "[Data]\nHISCORE=1\n");
  ASSERT_EQ(chmod(ini_.c_str(), 0600), 0);
  const std::string link = dir_ + "/link.ini";
  // The target is relative and is resolved from the link's folder, which is dir_ and not the
  // working directory.
  fs::create_symlink("gorotta.ini", link);
  ASSERT_TRUE(WritePrivateProfileStringA("Data", "HISCORE", "2", link.c_str()));
  // A rename onto the path as given would have put a plain file in the link's place.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Slurp(ini_), "[Data]\nHISCORE=2\n");
  struct stat st;
  ASSERT_EQ(stat(ini_.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A link whose size says less than its target (the links of /proc/self/fd say 64) is read whole:
// never walked cut short, into the folder its first bytes name.
TEST_F(ProfileTest, LinkIsReadWholeWhateverItsSizeSays) {
  // The 80 letters make the path longer than 65 characters whatever the temporary folder is
  // called.
  const std::string real = dir_ + "/" + std::string(80, 'a') + "/real";
  fs::create_directories(real);
  // With dir_ as /tmp/profile-abcdef, 19 characters, the cut path is dir_, a slash and 45 of the
  // 80 letters: a folder that really exists, so a store that went astray would succeed there and
  // be noticed.
  const std::string cut = real.substr(0, 65);  // where a target cut to 65 bytes would lead
  ASSERT_TRUE(fs::create_directory(cut));
  // The descriptor has to stay open until the store is done, because the link under /proc/self/fd
  // exists just as long as it does.
  const int fd = open(real.c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  fs::create_symlink("/proc/self/fd/" + std::to_string(fd), dir_ + "/p");
  EXPECT_TRUE(
      WritePrivateProfileStringA("Data", "HISCORE", "2", (dir_ + "/p/gorotta.ini").c_str()));
  close(fd);
  EXPECT_EQ(Slurp(real + "/gorotta.ini"), "[Data]\nHISCORE=2\n");
  EXPECT_FALSE(fs::exists(cut + "/gorotta.ini"));
}

// A link to a file that does not exist yet creates that file, through a chain of links too;
// the links stay links.
TEST_F(ProfileTest, DanglingLinkCreatesItsTarget) {
  fs::create_directory(dir_ + "/real");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it points to
    std::string target;
  };
  const Case cases[] = {
      {"relative", {{"gorotta.ini", "real/best.ini"}}, "real/best.ini"},
      {"absolute", {{"gorotta.ini", dir_ + "/real/best.ini"}}, "real/best.ini"},
      {"chain", {{"gorotta.ini", "hop.ini"}, {"hop.ini", "real/best.ini"}}, "real/best.ini"},
      {"relative to the link's folder",
       {{"gorotta.ini", "real/hop.ini"}, {"real/hop.ini", "best.ini"}},
       "real/best.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The target is stored as written, so best.ini inside real/hop.ini means real/best.ini and not
    // a file directly in dir_.
    for (const auto& [link, to] : c.links) fs::create_symlink(to, dir_ + "/" + link);
    ASSERT_TRUE(WritePrivateProfileStringA("Data", "HISCORE", "4", ini_.c_str()));
    for (const auto& [link, to] : c.links) EXPECT_TRUE(fs::is_symlink(dir_ + "/" + link));
    EXPECT_EQ(Slurp(dir_ + "/" + c.target), "[Data]\nHISCORE=4\n");
    EXPECT_EQ(Read("Data", "HISCORE"), "4");
    // Links and target are removed so that the next case starts without a file.
    for (const auto& [link, to] : c.links) fs::remove(dir_ + "/" + link);
    fs::remove(dir_ + "/" + c.target);
  }
  // A loop of links has no file at its end: nothing is written.
  fs::create_symlink("loop.ini", ini_);
  // gorotta.ini leads to loop.ini, which leads back to gorotta.ini.
  fs::create_symlink("gorotta.ini", dir_ + "/loop.ini");
  EXPECT_FALSE(WritePrivateProfileStringA("Data", "HISCORE", "4", ini_.c_str()));
  EXPECT_TRUE(fs::is_symlink(ini_));
}

// The file is rewritten only when the value changes, and `decide` sees the value as read.
TEST_F(ProfileTest, UpdateReadsOnceAndSkipsWhatIsAlreadyThere) {
  int renames = 0;
  // Returning true lets the rename go ahead, so the counter tells how often a file was about to be
  // replaced.
  files_->before_rename = [&] {
    ++renames;
    return true;
  };
  std::vector<std::optional<std::string>> seen;
  // Returning nullopt declines the write; the value is copied into a string because a view does
  // not own its characters.
  auto keep = [&](std::optional<std::string_view> current) -> std::optional<std::string> {
    seen.emplace_back(current);
    return std::nullopt;
  };
  // No file is not an empty value: the caller may look for the value elsewhere.
  EXPECT_EQ(platform::UpdatePrivateProfileString("Data", "HISCORE", ini_.c_str(), keep),
            platform::ProfileWrite::kUnchanged);
  EXPECT_FALSE(fs::exists(ini_));
  // The spaces and the single quotes are not part of the value: decide is handed 7.
  Put(ini_, "[Data]\nHISCORE = '7' \n");
  EXPECT_EQ(platform::UpdatePrivateProfileString("Data", "HISCORE", ini_.c_str(), keep),
            platform::ProfileWrite::kUnchanged);
  EXPECT_EQ(platform::UpdatePrivateProfileString("Data", "MISSING", ini_.c_str(), keep),
            platform::ProfileWrite::kUnchanged);
  // No file gives nullopt, while a missing key in an existing file gives an empty string.
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{std::nullopt, "7", ""}));
  EXPECT_EQ(renames, 0);

  Put(ini_, "[Data]\nHISCORE=7\n");
  struct stat before, after;
  ASSERT_EQ(stat(ini_.c_str(), &before), 0);
  EXPECT_TRUE(WritePrivateProfileStringA("Data", "HISCORE", "7", ini_.c_str()));
  ASSERT_EQ(stat(ini_.c_str(), &after), 0);
  EXPECT_EQ(renames, 0);
  // Replacing a file by rename gives it another inode, so an equal number shows that this is still
  // the same file.
  EXPECT_EQ(before.st_ino, after.st_ino) << "the same value was written again";
  EXPECT_TRUE(WritePrivateProfileStringA("Data", "HISCORE", "8", ini_.c_str()));
  EXPECT_EQ(renames, 1);
}

// Up to 16 MB a file is rewritten; a larger one is read, but a store is refused and the file
// left as it is.
TEST_F(ProfileTest, LargeFilesAreReadButOver16MegabytesNeverRewritten) {
  // Builds a text of exactly `size` bytes: 27 for the three header lines, then z's, then one line
  // break. A size below 28 would wrap the unsigned subtraction.
  const auto file_of = [](size_t size) {
    std::string text = "[Data]\nHISCORE=42\n[Filler]\n";
    text += std::string(size - text.size() - 1, 'z') + "\n";
    return text;
  };
  struct Case {
    size_t size;
    platform::ProfileWrite result;
  };
  // The limit is inclusive: 16777216 bytes are still rewritten, one more is refused.
  const Case cases[] = {
      {16u << 20, platform::ProfileWrite::kWritten},
      {(16u << 20) + 1, platform::ProfileWrite::kTooLarge},
      {50u << 20, platform::ProfileWrite::kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string big = file_of(c.size);
    Put(ini_, big);
    EXPECT_EQ(Read("Data", "HISCORE"), "42");
    EXPECT_EQ(Read("Filler", "MISSING"), "");
    EXPECT_EQ(platform::UpdatePrivateProfileString(
                  "Data", "HISCORE", ini_.c_str(),
                  [](std::optional<std::string_view>) { return std::string("43"); }),
              c.result);
    std::string expected = big;
    // The value starts at byte 15, after 7 bytes of [Data] with its line break and 8 of HISCORE=.
    if (c.result == platform::ProfileWrite::kWritten) expected.replace(15, 2, "43");
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print megabytes on a mismatch.
    EXPECT_TRUE(Slurp(ini_) == expected);
    EXPECT_EQ(Names(), std::set<std::string>{"gorotta.ini"});
  }
}

}  // namespace
