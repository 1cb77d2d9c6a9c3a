// The game's store of a new best streak against other running copies, odd settings files and
// installed copies, and where the user's file and an installed copy are: real files, real
// locks, real processes.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/profile.h"
#include "rgn/mod_RGN_Proc.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "rgn/settings.h"
#include "tests/posix/child_process.h"
#include "tests/unit/sim_fixture.h"
#include "tests/unit/test_support.h"

namespace {

using testing_support::GameTest;
using testing_support::InChild;
using testing_support::Put;
using testing_support::SetEnvironment;
using testing_support::Slurp;
namespace fs = std::filesystem;

class StoreTest : public GameTest {
 protected:
  // A COM knock-out, as the judge plays it on the next tick.
  void WinBout() {
    state().ComDamage = 9;
    state().ComHurt = 3;
    Tick();
  }
  std::string Stored() { return rgn::RGN_ReadIni("Data", "HISCORE"); }
  // What a store into a settings file over the limit says, once.
  std::string TooLargeSaid() const {
    return "gorotta: the settings file " + IniPath() +
           " is larger than 16 MiB; only that much of it is read, and it is never rewritten, so "
           "a best streak was not stored\n";
  }
};

// Two copies of the game, each storing a new best on every one of 300 wins at the same time:
// whatever the interleaving, the stored best never falls, and ends at the best of both.
TEST_F(StoreTest, TwoCopiesStoringAtOnceNeverLowerTheBest) {
  Start();
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t copies[2];
  for (pid_t& copy : copies) {
    copy = fork();
    ASSERT_GE(copy, 0);
    if (copy == 0) {
      char start;
      close(go[1]);
      if (read(go[0], &start, 1) != 0) _exit(2);
      for (int i = 0; i < 300; ++i) WinBout();
      _exit(state().WinStreak == 300 ? 0 : 1);
    }
  }
  close(go[0]);
  close(go[1]);  // both copies start now

  int falls = 0, best = 0, running = 2;
  while (running > 0) {
    const std::string text = Stored();
    const int value = text.empty() ? 0 : std::stoi(text);
    if (value < best) ++falls;
    best = std::max(best, value);
    for (pid_t& copy : copies) {
      int status;
      if (copy > 0 && waitpid(copy, &status, WNOHANG) == copy) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        copy = 0;
        --running;
      }
    }
  }
  EXPECT_EQ(falls, 0);
  EXPECT_EQ(Stored(), "300");
  EXPECT_EQ(Slurp(IniPath()), "[Data]\nHISCORE=300\n");
}

// While another copy holds the lock (a file of the user's own config folder), the store is
// given up after a short wait, said once; the next store after the lock is free goes through.
TEST_F(StoreTest, StoreGivesUpWhileTheLockIsHeld) {
  Put(IniPath(), "[Data]\nHISCORE=0\n");
  Start();
  const std::string lock = config.path() + "/gorotta/gorotta.lock";
  fs::create_directory(config.path() + "/gorotta");
  // Locks through two opens of the file exclude each other even in one process.
  const int held = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  testing::internal::CaptureStderr();
  WinBout();
  WinBout();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "gorotta: a best streak was not stored in " + IniPath() + ": process " +
                      std::to_string(getpid()) + " (gorotta_tests) held " + lock +
                      " locked for more than 100 ms\n");
  EXPECT_EQ(Slurp(IniPath()), "[Data]\nHISCORE=0\n");
  EXPECT_EQ(form1->menu().hi->Caption, " 0人抜き");
  EXPECT_EQ(state().WinStreak, 2) << "the game went on";
  close(held);
  WinBout();
  EXPECT_EQ(Slurp(IniPath()), "[Data]\nHISCORE=3\n");
  EXPECT_EQ(form1->menu().hi->Caption, " 3人抜き");
}

// A settings file over 16 MiB is read up to that much, but never rewritten: the store is
// refused, said once.
TEST_F(StoreTest, FileOver16MebibytesIsReadButLeftAlone) {
  std::string big = "[Data]\nHISCORE=2\n[Filler]\n";
  big += std::string((16u << 20) + 1 - big.size() - 1, 'z') + "\n";
  Put(IniPath(), big);
  Start();
  EXPECT_EQ(state().HighScore, 2);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 4; ++i) WinBout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), TooLargeSaid());
  EXPECT_TRUE(Slurp(IniPath()) == big);
  EXPECT_EQ(form1->menu().hi->Caption, " 2人抜き");
}

// A 2 GiB (sparse) settings file is never read whole: the best streak at its start is read,
// a store is refused and said once, and the file stays as it was.
TEST_F(StoreTest, TwoGibibyteFileIsReadOnlyUpToTheLimit) {
  Put(IniPath(), "[Data]\nHISCORE=5\n");
  ASSERT_EQ(truncate(IniPath().c_str(), off_t{2} << 30), 0);
  struct stat before;
  ASSERT_EQ(stat(IniPath().c_str(), &before), 0);
  Start();
  EXPECT_EQ(state().HighScore, 5);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 7; ++i) WinBout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), TooLargeSaid());
  struct stat after;
  ASSERT_EQ(stat(IniPath().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, off_t{2} << 30);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  EXPECT_EQ(Stored(), "5");
}

// A read-only settings file beside the executable (root too) is read, and left as it is: the new
// best goes to the XDG file, which is read from then on.
TEST_F(StoreTest, ReadOnlyFileBesideTheExecutable) {
  Put(IniPath(), "; mine\n[Data]\nHISCORE=7\n");
  ASSERT_EQ(chmod(IniPath().c_str(), 0444), 0);
  Start();
  EXPECT_EQ(state().HighScore, 7);
  state().WinStreak = 6;
  testing::internal::CaptureStderr();
  WinBout();
  EXPECT_FALSE(fs::exists(XdgIniPath())) << "7 equals the best";
  WinBout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Slurp(XdgIniPath()), "[Data]\nHISCORE=8\n");
  EXPECT_EQ(Slurp(IniPath()), "; mine\n[Data]\nHISCORE=7\n");
  EXPECT_EQ(Stored(), "8");
  EXPECT_EQ(form1->menu().hi->Caption, " 8人抜き");
  chmod(IniPath().c_str(), 0644);
}

// Installed where the executable's folder is not writable, the best streak goes to the XDG
// file, created with its folder. Root would write the folder anyway, so the copy runs as an
// unprivileged user.
TEST_F(StoreTest, InstalledCopyStoresInTheXdgFolder) {
  constexpr uid_t kNobody = 65534;
  Start();
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(config.path().c_str(), kNobody, kNobody), 0);
  }
  const std::string report = InChild([&]() -> std::string {
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return "skip";
    if (access(dir.path().c_str(), W_OK) == 0) return "the executable's folder is writable";
    testing::internal::CaptureStderr();
    WinBout();
    WinBout();
    const std::string said = testing::internal::GetCapturedStderr();
    if (!said.empty()) return "said: " + said;
    if (Stored() != "2") return "read back: " + Stored();
    if (form1->menu().hi->Caption != " 2人抜き") return "menu: " + form1->menu().hi->Caption;
    return "";
  });
  chmod(dir.path().c_str(), 0755);
  if (report == "skip") GTEST_SKIP() << "cannot become an unprivileged user here";
  EXPECT_EQ(report, "");
  EXPECT_EQ(Slurp(XdgIniPath()), "[Data]\nHISCORE=2\n");
  EXPECT_FALSE(fs::exists(IniPath()));
  EXPECT_EQ(fs::status(config.path() + "/gorotta").permissions() & fs::perms::all,
            fs::perms::owner_all);
}

TEST_F(StoreTest, XdgFileFollowsTheEnvironment) {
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
    EXPECT_EQ(rgn::settings::UserPath(), c.want);
  }
  SetEnvironment("HOME", home ? home->c_str() : nullptr);
}

// Where an installed copy lives: a prefix's bin or games folder, or anywhere under /usr (the
// package system's); a copy unpacked by hand elsewhere keeps its settings beside itself.
TEST_F(StoreTest, InstallFolders) {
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

}  // namespace
