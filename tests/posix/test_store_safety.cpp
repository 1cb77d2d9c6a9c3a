// The settings store against links and folders planted by other users, folders swapped while a
// store runs, and homes it cannot write: real files, real owners, real processes.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/file_store.h"
#include "rgn/mod_RGN_Proc.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "rgn/settings.h"
#include "tests/posix/child_process.h"
#include "tests/unit/sim_fixture.h"
#include "tests/unit/test_support.h"

namespace {

using testing_support::InChild;
using testing_support::Put;
using testing_support::SimTest;
using testing_support::Slurp;
using testing_support::TempDir;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr uid_t kOther = 4242;  // another user: no account is needed to own files

// What a path is: owner, mode, kind, content (of a file) or target (of a link).
using Look = std::tuple<uid_t, gid_t, mode_t, std::string>;

// Every entry below `root`, as it is now.
std::map<std::string, Look> LookAt(const std::string& root) {
  std::map<std::string, Look> seen;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    std::string what;
    if (S_ISLNK(st.st_mode)) {
      what = "-> " + fs::read_symlink(path).string();
    } else if (S_ISREG(st.st_mode)) {
      what = Slurp(path);
    }
    seen[path] = {st.st_uid, st.st_gid, st.st_mode, what};
  }
  return seen;
}

// A new best streak stored the way the judge stores it.
bool StoreBest(const std::string& value) {
  return rgn::settings::StoreIf("Data", "HISCORE", value, [&](std::string_view stored) {
    return stored.empty() || std::stoi(std::string(stored)) < std::stoi(value);
  });
}

// Runs `body` in a child process that has become the user nobody; returns what it reported
// ("" when all was well, "skip" when it could not become nobody).
std::string AsNobody(const std::function<std::string()>& body) {
  return InChild([&]() -> std::string {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return "skip";
    return body();
  });
}

// The primary group of the user nobody, which has a member other than root.
gid_t NobodysGroup() {
  const passwd* nobody = getpwuid(kNobody);
  return nobody ? nobody->pw_gid : kNobody;
}

std::string GroupName(gid_t gid) {
  const group* entry = getgrgid(gid);
  return entry ? entry->gr_name : std::to_string(gid);
}

class StoreSafetyTest : public SimTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "files of other users can only be made by root";
  }
  // A file of root's elsewhere, which no store of the game may touch.
  std::string Victim(const std::string& name = "passwd") {
    std::string path = victims.path() + "/" + name;
    Put(path, "root:x:0:0:root:/root:/bin/sh\n");
    chmod(path.c_str(), 0644);
    return path;
  }
  static void Own(const std::string& path, uid_t user) {
    ASSERT_EQ(lchown(path.c_str(), user, user), 0) << path;
  }
  TempDir victims;
};

// Root (the running user here) stores beside the executable only where every link, folder and
// file on the way is root's own; otherwise the best streak goes to root's own XDG file, said
// once, and nothing outside it is created or changed.
TEST_F(StoreSafetyTest, NeverThroughAnotherUsersLinkFolderOrFile) {
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string said;  // why the store went elsewhere
  };
  const Case cases[] = {
      {"another user's link to root's file",
       [&] {
         fs::create_symlink(Victim(), IniPath());
         Own(IniPath(), kOther);
       },
       "the link " + IniPath() + " belongs to another user"},
      {"another user's dangling link into root's folder",
       [&] {
         fs::create_symlink(victims.path() + "/new.ini", IniPath());
         Own(IniPath(), kOther);
       },
       "the link " + IniPath() + " belongs to another user"},
      {"root's link through another user's folder",
       [&] {
         Victim();
         fs::create_directory(dir.path() + "/d");
         Own(dir.path() + "/d", kOther);
         fs::create_symlink("d/best.ini", IniPath());
       },
       "the folder " + dir.path() + "/d belongs to another user"},
      {"another user's file",
       [&] {
         Put(IniPath(), "[Data]\nHISCORE=2147483647\n");
         Own(IniPath(), kOther);
       },
       "it belongs to another user"},
      {"another user's read-only file",
       [&] {
         Put(IniPath(), "[Data]\nHISCORE=2147483647\n");
         Own(IniPath(), kOther);
         chmod(IniPath().c_str(), 0444);
       },
       "it belongs to another user"},
      {"a hard link to root's file", [&] { fs::create_hard_link(Victim(), IniPath()); },
       "it has other hard links, so it may be another user's file"},
      {"another user's folder",
       [&] {
         Victim();
         Put(IniPath(), "[Data]\nHISCORE=2147483647\n");
         Own(IniPath(), kOther);
         Own(dir.path(), kOther);
       },
       "the folder " + dir.path() + " belongs to another user"},
      {"a folder every user may change",
       [&] {
         Victim();
         chmod(dir.path().c_str(), 0777);
       },
       "every user may change the folder " + dir.path()},
      {"a folder of a group with another member",
       [&] {
         Victim();
         chown(dir.path().c_str(), 0, NobodysGroup());
         chmod(dir.path().c_str(), 0775);
       },
       "the group " + GroupName(NobodysGroup()) + " may change the folder " + dir.path()},
      {"a folder of a group nobody is in",
       [&] {
         Victim();
         chown(dir.path().c_str(), 0, kOther);
         chmod(dir.path().c_str(), 0775);
       },
       "the group " + std::to_string(kOther) + " may change the folder " + dir.path()},
  };
  ASSERT_EQ(getgrgid(kOther), nullptr) << "the group " << kOther << " is meant to be unknown";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path());
    fs::remove_all(victims.path());
    fs::remove_all(config.path());
    for (const std::string& folder : {dir.path(), victims.path(), config.path()}) {
      fs::create_directory(folder);
    }
    rgn::mod_RGN_Proc::ResetForTests();
    c.plant();
    const auto victims_before = LookAt(victims.path());
    const auto beside_before = LookAt(dir.path());

    EXPECT_EQ(rgn::RGN_ReadIni("Data", "HISCORE"), "") << "root has no best of its own yet";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(StoreBest("8"));
    EXPECT_TRUE(StoreBest("9"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gorotta: the best streak is kept in " +
                                                          XdgIniPath() + ", not in " + IniPath() +
                                                          ": " + c.said + "\n");
    EXPECT_EQ(LookAt(victims.path()), victims_before);
    EXPECT_EQ(LookAt(dir.path()), beside_before);
    EXPECT_EQ(Slurp(XdgIniPath()), "[Data]\nHISCORE=9\n");
    EXPECT_EQ(rgn::RGN_ReadIni("Data", "HISCORE"), "9");
  }
}

// The folder the file is found in is swapped for a link to root's folder between the read and
// the write: the write still lands in the folder that was read, and nothing in the other.
TEST_F(StoreSafetyTest, FolderSwappedBetweenReadAndWrite) {
  const std::string passwd = Victim();
  const std::string d = dir.path() + "/d";
  fs::create_directory(d);
  Put(d + "/passwd", "[Data]\nHISCORE=1\n");
  fs::create_symlink("d/passwd", IniPath());
  const auto victims_before = LookAt(victims.path());
  bool swapped = false;
  EXPECT_TRUE(rgn::settings::StoreIf("Data", "HISCORE", "2", [&](std::string_view stored) {
    fs::rename(d, d + ".old");
    fs::create_directory_symlink(victims.path(), d);
    swapped = true;
    return stored == "1";
  }));
  ASSERT_TRUE(swapped);
  EXPECT_EQ(LookAt(victims.path()), victims_before);
  EXPECT_EQ(Slurp(d + ".old/passwd"), "[Data]\nHISCORE=2\n");
  EXPECT_EQ(Slurp(passwd), "root:x:0:0:root:/root:/bin/sh\n");
}

// The user's own settings through a shared configuration folder (XDG_CONFIG_HOME a 1777 folder):
// where another user made the game's folder, or a link in its place, nothing is stored there,
// nor through it into the user's own files; said once.
TEST_F(StoreSafetyTest, SharedConfigFolderMadeByAnotherUser) {
  struct Case {
    const char* name;
    std::function<void(const std::string& gorotta, const std::string& mine)> plant;
    std::string said;
  };
  const Case cases[] = {
      {"another user's folder with a link to the user's file",
       [](const std::string& gorotta, const std::string& mine) {
         fs::create_directory(gorotta);
         chmod(gorotta.c_str(), 0777);
         fs::create_symlink(mine, gorotta + "/gorotta.ini");
         Own(gorotta + "/gorotta.ini", kOther);
         Own(gorotta, kOther);
       },
       "the link %/gorotta/gorotta.ini belongs to another user"},
      {"another user's link in the folder's place",
       [&](const std::string& gorotta, const std::string&) {
         const std::string theirs = victims.path() + "/theirs";
         fs::create_directory(theirs);
         chmod(theirs.c_str(), 0777);
         Own(theirs, kOther);
         fs::create_directory_symlink(theirs, gorotta);
         Own(gorotta, kOther);
       },
       "the link %/gorotta belongs to another user"},
  };
  chmod(dir.path().c_str(), 0555);  // the executable's folder is not the user's to write
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(config.path());
    fs::remove_all(victims.path());
    fs::create_directory(victims.path());
    fs::create_directory(config.path());
    chmod(config.path().c_str(), 01777);
    chmod(victims.path().c_str(), 0755);
    const std::string home = victims.path() + "/home";
    fs::create_directory(home);
    const std::string mine = home + "/notes";
    Put(mine, "the user's own\n");
    Own(home, kNobody);
    Own(mine, kNobody);
    c.plant(config.path() + "/gorotta", mine);
    const auto victims_before = LookAt(victims.path());
    const auto config_before = LookAt(config.path());
    std::string said = c.said;
    said.replace(said.find('%'), 1, config.path());

    const std::string report = AsNobody([&]() -> std::string {
      rgn::mod_RGN_Proc::ResetForTests();
      testing::internal::CaptureStderr();
      const bool stored = StoreBest("3") || StoreBest("4");
      std::string out = testing::internal::GetCapturedStderr();
      if (stored) return "stored";
      const std::string want =
          "gorotta: cannot store the best streak in " + XdgIniPath() + ": " + said + "\n";
      return out == want ? std::string() : "said: " + out.append("wanted: ").append(want);
    });
    if (report == "skip") GTEST_SKIP() << "cannot become the user nobody here";
    EXPECT_EQ(report, "");
    EXPECT_EQ(LookAt(victims.path()), victims_before);
    EXPECT_EQ(LookAt(config.path()), config_before);
  }
  chmod(dir.path().c_str(), 0755);
}

// A home the user cannot write, without the config folder: the message names the folder that
// could not be made and why, not a missing file.
TEST_F(StoreSafetyTest, HomeWithoutTheConfigFolderThatCannotBeMade) {
  chmod(dir.path().c_str(), 0555);
  const std::string home = config.path() + "/home";
  fs::create_directory(home);
  chmod(home.c_str(), 0555);
  Own(home, kNobody);
  chmod(config.path().c_str(), 0755);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  const std::string report = AsNobody([&]() -> std::string {
    testing::internal::CaptureStderr();
    const bool stored = StoreBest("3") || StoreBest("4");
    std::string out = testing::internal::GetCapturedStderr();
    if (stored) return "stored";
    const std::string want = "gorotta: cannot store the best streak in " + home +
                             "/.config/gorotta/gorotta.ini: cannot make the folder " + home +
                             "/.config: Permission denied\n";
    return out == want ? std::string() : "said: " + out.append("wanted: ").append(want);
  });
  chmod(dir.path().c_str(), 0755);
  if (report == "skip") GTEST_SKIP() << "cannot become the user nobody here";
  EXPECT_EQ(report, "");
  EXPECT_FALSE(fs::exists(home + "/.config"));
}

// An installed copy (a prefix's bin or games folder) keeps its settings in the user's config
// folder, root's too, though root could write beside it; a copy in a folder of its own keeps
// them beside itself.
TEST_F(StoreSafetyTest, InstalledCopyNeverWritesBesideItself) {
  for (const char* folder : {"usr/games", "usr/local/bin", "opt/gorotta/bin", "gorotta-1.0"}) {
    SCOPED_TRACE(folder);
    fs::remove_all(config.path());
    fs::create_directory(config.path());
    const std::string app = dir.path() + "/" + folder;
    fs::create_directories(app);
    sim.SetApp({app, "gorotta"});
    const bool installed = !std::string(folder).starts_with("gorotta-");
    ASSERT_TRUE(StoreBest("5"));
    EXPECT_EQ(fs::exists(app + "/gorotta.ini"), !installed);
    EXPECT_EQ(fs::exists(XdgIniPath()), installed);
    EXPECT_EQ(rgn::RGN_ReadIni("Data", "HISCORE"), "5");
  }
}

// A folder its private group may change is still the user's: root's group has no other member.
TEST_F(StoreSafetyTest, FolderOfThePrivateGroupIsTheUsers) {
  ASSERT_EQ(chown(dir.path().c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0775), 0);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(StoreBest("4"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Slurp(IniPath()), "[Data]\nHISCORE=4\n");
  EXPECT_FALSE(fs::exists(XdgIniPath()));
}

// A store keeps the file's group with its mode; where the user may not give the new file that
// group (nobody is not in root's), the group's rights go to no other group.
TEST_F(StoreSafetyTest, StoreKeepsTheGroupOrGivesItsRightsToNoOther) {
  Put(IniPath(), "[Data]\nHISCORE=0\n");
  ASSERT_EQ(chown(IniPath().c_str(), 0, NobodysGroup()), 0);
  ASSERT_EQ(chmod(IniPath().c_str(), 0640), 0);
  ASSERT_TRUE(StoreBest("1"));
  struct stat st;
  ASSERT_EQ(stat(IniPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, NobodysGroup());
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  Own(dir.path(), kNobody);
  ASSERT_EQ(chown(IniPath().c_str(), kNobody, 0), 0);
  ASSERT_EQ(chmod(IniPath().c_str(), 0640), 0);
  const std::string report = AsNobody([&]() -> std::string {
    rgn::mod_RGN_Proc::ResetForTests();
    return StoreBest("2") ? "" : "not stored";
  });
  if (report == "skip") GTEST_SKIP() << "cannot become the user nobody here";
  EXPECT_EQ(report, "");
  ASSERT_EQ(stat(IniPath().c_str(), &st), 0);
  EXPECT_EQ(Slurp(IniPath()), "[Data]\nHISCORE=2\n");
  EXPECT_EQ(st.st_gid, NobodysGroup());
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Opens every temporary file of gorotta.ini in `folder` that it can, as soon as it appears,
// until `done` is closed; then says how many of them began with `secret`.
int OpenEveryTemporaryFile(const std::string& folder, int done, const std::string& secret) {
  fcntl(done, F_SETFL, O_NONBLOCK);
  std::set<std::string> seen;
  std::vector<int> opened;
  char byte;
  while (read(done, &byte, 1) < 0) {
    DIR* listing = opendir(folder.c_str());
    if (!listing) return 0;
    const int at = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (!name.starts_with("gorotta.ini.tmp") || seen.contains(name)) continue;
      const int fd = openat(at, name.c_str(), O_RDONLY);
      if (fd >= 0) {
        seen.insert(name);
        opened.push_back(fd);
      }
    }
    closedir(listing);
  }
  int leaked = 0;
  for (const int fd : opened) {
    std::string head(secret.size(), '\0');
    if (pread(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
        head == secret) {
      ++leaked;
    }
  }
  return leaked;
}

// Another user opening every temporary file the moment it appears, while root stores a private
// (0600) settings file in a folder every user may read: none of them opens, so nothing of the
// file is read through them. The file is large so that each store takes a while.
TEST_F(StoreSafetyTest, TemporaryFileNeverShowsThePrivateFile) {
  const std::string secret = "; root's private line\n";
  Put(IniPath(), secret + "[Data]\nHISCORE=0\n[Filler]\n" + std::string(4 << 20, 'z') + "\n");
  ASSERT_EQ(chmod(IniPath().c_str(), 0600), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  const pid_t spy = fork();
  ASSERT_GE(spy, 0);
  if (spy == 0) {
    close(done[1]);
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    _exit(std::min(OpenEveryTemporaryFile(dir.path(), done[0], secret), 100) + 10);
  }
  close(done[0]);
  for (int i = 1; i <= 20; ++i) EXPECT_TRUE(StoreBest(std::to_string(i)));
  close(done[1]);
  int status = 0;
  ASSERT_EQ(waitpid(spy, &status, 0), spy);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become the user nobody here";
  EXPECT_EQ(WEXITSTATUS(status), 10) << WEXITSTATUS(status) - 10 << " of 20 stores leaked";
  EXPECT_TRUE(Slurp(IniPath()).starts_with(secret + "[Data]\nHISCORE=20\n"));
  struct stat st;
  ASSERT_EQ(stat(IniPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Another user holding every lock it can get (the settings folder, the settings file, the config
// folder's lock file where it can open it) stops no store and delays none: all go through at once,
// saying nothing.
TEST_F(StoreSafetyTest, AnotherUsersLocksNeverStopAStore) {
  Put(IniPath(), "[Data]\nHISCORE=0\n");
  ASSERT_TRUE(StoreBest("1"));  // the lock file is there from now on
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    close(ready[0]);
    close(done[1]);
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    int held = 0;
    for (const std::string& path :
         {dir.path(), IniPath(), config.path(), config.path() + "/gorotta",
          config.path() + "/gorotta/gorotta.lock"}) {
      const int fd = open(path.c_str(), O_RDONLY);
      if (fd < 0) continue;
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) ++held;
      struct flock range = {};
      range.l_type = F_RDLCK;
      range.l_whence = SEEK_SET;
      if (fcntl(fd, F_OFD_SETLK, &range) == 0) ++held;
    }
    (void)!write(ready[1], "x", 1);
    char byte;
    (void)!read(done[0], &byte, 1);
    _exit(held > 0 ? 0 : 3);
  }
  close(ready[1]);
  close(done[0]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 2; i <= 5; ++i) EXPECT_TRUE(StoreBest(std::to_string(i)));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  close(done[1]);
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become the user nobody here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user held no lock at all";
  EXPECT_EQ(Slurp(IniPath()), "[Data]\nHISCORE=5\n");
  EXPECT_LT(took, 4 * platform::kStoreLockWait) << "no store waited for the other user";
}

}  // namespace
