#include "platform/posix/posix_file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform::posix {
namespace {

using Status = StoreResult::Status;

StoreResult Failure(int error = errno, Status status = Status::kFailed) {
  return {status, std::strerror(error)};
}

// A descriptor, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// `name` inside `folder`; a bare name for the working folder "".
std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path.append(name);
}

// The names of a path, without the empty ones and ".".
std::deque<std::string> PartsOf(std::string_view path) {
  std::deque<std::string> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// Links and folders belonging to the user or to root may lead the way; anyone else's could be
// changed under the store, to send it into a file that is not the user's.
bool OwnOrRoots(const struct stat& st) {
  return st.st_uid == geteuid() || st.st_uid == 0;
}

// Whether the group may change folders without letting anyone else in, as OpenSSH's StrictModes
// judges a group-writable file: by the group database, each of its members (those it lists and
// the accounts whose primary group it is) is the user or root, who may change every folder
// anyway, and there is at least one. A group without members is what setgid programs use.
bool PrivateGroup(gid_t gid) {
  std::vector<std::string> listed;
  if (const group* entry = getgrgid(gid)) {
    for (char** name = entry->gr_mem; *name; ++name) listed.emplace_back(*name);
  } else {
    return false;
  }
  const auto trusted = [](uid_t uid) { return uid == geteuid() || uid == 0; };
  bool any = false;
  for (const std::string& name : listed) {
    const passwd* member = getpwnam(name.c_str());
    if (!member || !trusted(member->pw_uid)) return false;
    any = true;
  }
  bool others = false;
  setpwent();
  while (const passwd* account = getpwent()) {
    if (account->pw_gid != gid) continue;
    any = true;
    if (!trusted(account->pw_uid)) others = true;
  }
  endpwent();
  return any && !others;
}

std::string GroupName(gid_t gid) {
  const group* entry = getgrgid(gid);
  return entry ? entry->gr_name : std::to_string(gid);
}

// Why nothing may be stored below this folder, or "" when it may. Where others may add names
// (the sticky bit), they still cannot rename or remove the user's.
std::string Distrust(int fd, const std::string& shown) {
  struct stat st;
  if (fstat(fd, &st) != 0) return shown + ": " + std::strerror(errno);
  if (!OwnOrRoots(st)) return "the folder " + shown + " belongs to another user";
  if ((st.st_mode & S_ISVTX) != 0) return {};
  if ((st.st_mode & S_IWOTH) != 0) return "every user may change the folder " + shown;
  if ((st.st_mode & S_IWGRP) != 0 && !PrivateGroup(st.st_gid)) {
    return "the group " + GroupName(st.st_gid) + " may change the folder " + shown;
  }
  return {};
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Who holds the flock on the file of `fd`, as /proc/locks tells: "process 123 (name)", or
// "another process" when it does not.
std::string HolderOf(int fd) {
  struct stat st;
  std::ifstream locks("/proc/locks");
  if (fstat(fd, &st) != 0 || !locks) return "another process";
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:1234 0 EOF"; waiters are marked "->".
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, pid, where;
    if (!(fields >> number >> kind >> advisory >> mode >> pid >> where) || kind != "FLOCK" ||
        where != file) {
      continue;
    }
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    return "process " + pid + (name.empty() ? "" : " (" + name + ")");
  }
  return "another process";
}

// Takes an advisory lock on `fd`, waiting at most kStoreLockWait, as every lock here does.
StoreResult LockWithin(int fd, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + kStoreLockWait;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno != EWOULDBLOCK && errno != EINTR) return Failure();
    if (std::chrono::steady_clock::now() >= deadline) {
      return {Status::kBusy, HolderOf(fd) + " held " + what + " locked for more than " +
                                 std::to_string(kStoreLockWait.count()) + " ms"};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The mode a new file gets: 0644 less the umask, which only /proc tells without changing it;
// private where it cannot be told.
mode_t NewFileMode() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Umask:")) {
      return 0644 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
  }
  return 0600;
}

// Temporary files are named "<name>.tmp<pid>-<n>" and held under flock while they are written.
bool IsTemporaryOf(std::string_view entry, std::string_view name) {
  if (!entry.starts_with(name) || !entry.substr(name.size()).starts_with(".tmp")) return false;
  entry.remove_prefix(name.size() + 4);
  const size_t dash = entry.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == entry.size()) return false;
  return entry.find_first_not_of("0123456789-") == std::string_view::npos &&
         entry.find('-', dash + 1) == std::string_view::npos;
}

// The folder's temporary files of `name` whose lock can be taken belong to a store that died:
// they are removed.
void RemoveLeftovers(int folder, const std::string& name) {
  Fd listing(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing) return;
  DIR* dir = fdopendir(listing.get());
  if (!dir) return;
  listing.release();
  const int dfd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (!IsTemporaryOf(entry->d_name, name)) continue;
    const Fd fd(openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) continue;
    struct stat held, named;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && fstat(fd.get(), &held) == 0 &&
        S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
        fstatat(dfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      unlinkat(dfd, entry->d_name, 0);
    }
  }
  closedir(dir);
}

// Where a path leads: the folder that holds its file, opened once, and the file's name in it.
struct Place {
  Fd folder;
  std::string folder_path;  // for messages
  std::string name;
  std::string distrust;  // why nothing may be stored here; "" when it may
  StoreResult error;     // why the path leads nowhere
};

enum class Missing { kStop, kMakeFolders };

// Walks a path one name at a time from "/" (or the working folder), each folder opened relative
// to the one before without following links, so that nothing renamed meanwhile can send a later
// step elsewhere. Links are followed only when they are the user's or root's. With
// kMakeFolders the whole path is taken as folders, and the missing ones are made.
class Walker {
 public:
  Walker(const std::string& path, Missing missing)
      : rest_(PartsOf(path)), at_(path.starts_with('/') ? "/" : ""), missing_(missing) {}

  Place Run() {
    if (!Restart()) return std::move(place_);
    while (!rest_.empty()) {
      const std::string part = std::move(rest_.front());
      rest_.pop_front();
      const bool last = rest_.empty() && missing_ == Missing::kStop;
      const std::string shown = JoinPath(at_, part);
      // Each name is opened once, as itself: what is checked is what is read or entered.
      Fd found(openat(dir_.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      struct stat st;
      if (!found || fstat(found.get(), &st) != 0) {
        if (errno == ENOENT && last) {
          place_.name = part;  // a file to be made
          break;
        }
        const bool made = errno == ENOENT && missing_ == Missing::kMakeFolders
                              ? Make(part, shown)
                              : Fail(errno == ENOENT ? Status::kMissing : Status::kFailed, shown);
        if (!made) return std::move(place_);
      } else if (S_ISLNK(st.st_mode)) {
        if (!Follow(found.get(), shown, st)) return std::move(place_);
      } else if (last) {
        place_.name = part;
        break;
      } else if (!Enter(std::move(found), shown, st)) {
        return std::move(place_);
      }
    }
    if (place_.name.empty() && missing_ == Missing::kStop) {
      Fail(Status::kFailed, "", EISDIR);
      return std::move(place_);
    }
    // The file's folder is opened for reading too, so that it can be locked, listed and synced.
    Fd readable(openat(dir_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    place_.folder = readable ? std::move(readable) : std::move(dir_);
    place_.folder_path = at_.empty() ? "." : at_;
    return std::move(place_);
  }

 private:
  // Stops the walk: the path leads nowhere, for this reason.
  bool Fail(Status status, const std::string& shown, int error = errno) {
    place_.error = {status, (shown.empty() ? "" : shown + ": ") + std::strerror(error)};
    return false;
  }

  // Starts again at "/" (or the working folder).
  bool Restart() {
    dir_ = Fd(open(at_.empty() ? "." : "/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir_) return Fail(Status::kFailed, at_.empty() ? "." : at_);
    Note(at_.empty() ? "." : at_);
    return true;
  }

  // Remembers the first folder on the way that makes it no place to store in.
  void Note(const std::string& shown) {
    if (place_.distrust.empty()) place_.distrust = Distrust(dir_.get(), shown);
  }

  bool Follow(int link, const std::string& shown, const struct stat& st) {
    if (!OwnOrRoots(st)) {
      place_.error = {Status::kNotOwn, "the link " + shown + " belongs to another user"};
      return false;
    }
    if (++links_ > 40) return Fail(Status::kFailed, shown, ELOOP);
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlinkat(link, "", target.data(), target.size());
    if (n < 0) return Fail(Status::kFailed, shown);
    // A target that fills the buffer may have been cut: never walk a part of one.
    if (static_cast<size_t>(n) == target.size()) return Fail(Status::kFailed, shown, ENAMETOOLONG);
    target.resize(static_cast<size_t>(n));
    const std::deque<std::string> parts = PartsOf(target);
    rest_.insert(rest_.begin(), parts.begin(), parts.end());
    if (!target.starts_with('/')) return true;
    at_ = "/";
    return Restart();
  }

  bool Enter(Fd found, const std::string& shown, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return Fail(Status::kFailed, shown, ENOTDIR);
    dir_ = std::move(found);
    at_ = shown;
    Note(shown);
    return true;
  }

  // Makes a missing folder, private to the user, then walks on into it.
  bool Make(const std::string& part, const std::string& shown) {
    if (mkdirat(dir_.get(), part.c_str(), 0700) != 0 && errno != EEXIST) {
      return Fail(Status::kFailed, "cannot make the folder " + shown);
    }
    rest_.push_front(part);
    return true;
  }

  std::deque<std::string> rest_;
  std::string at_;
  const Missing missing_;
  Fd dir_;
  int links_ = 0;
  Place place_;
};

Place Walk(const std::string& path, Missing missing = Missing::kStop) {
  return Walker(path, missing).Run();
}

constexpr const char* kLockName = "gorotta.lock";

class PosixFile : public StoredFile {
 public:
  PosixFile(const FileStore& store, const std::string& path) : store_(store), place_(Walk(path)) {}

  StoreResult Load(std::int64_t limit, std::string* content) override {
    content->clear();
    if (!place_.error.ok()) return place_.error;
    const Fd fd(openat(place_.folder.get(), place_.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return errno == ENOENT ? StoreResult{Status::kMissing, {}} : Failure();
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return Failure();
    if (!S_ISREG(st.st_mode)) return Failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    mode_ = st.st_mode & 07777;
    group_ = st.st_gid;
    return ReadUpTo(fd.get(), limit, content);
  }

  StoreResult CanReplace() override {
    if (!place_.error.ok()) return place_.error;
    if (!place_.distrust.empty()) return {Status::kNotOwn, place_.distrust};
    const int folder = place_.folder.get();
    struct stat st;
    if (fstatat(folder, place_.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // No file yet: whether one can be made in its folder.
      if (errno != ENOENT) return Failure();
      if (faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return {Status::kFailed, place_.folder_path + ": " + std::strerror(errno)};
      }
      return {};
    }
    if (!S_ISREG(st.st_mode)) return Failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if (st.st_uid != geteuid()) return {Status::kNotOwn, "it belongs to another user"};
    // Another name of the same file may be anyone's file: hard links to a file need no right
    // to it where fs.protected_hardlinks is off.
    if (st.st_nlink > 1) {
      return {Status::kNotOwn, "it has other hard links, so it may be another user's file"};
    }
    // The read-only bit stays as it is, as on Windows, although the rename could replace the
    // file, and although root could write it.
    if ((st.st_mode & 0222) == 0) return {Status::kReadOnly, "it is read-only"};
    if (faccessat(folder, place_.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
      return {Status::kReadOnly, "it is read-only"};
    }
    return {};
  }

  StoreResult Replace(std::string_view content) override {
    if (StoreResult can = CanReplace(); !can.ok()) return can;
    const int folder = place_.folder.get();
    RemoveLeftovers(folder, place_.name);
    std::string temp;
    StoreResult made;
    const Fd fd = CreateTemporary(&temp, &made);
    if (!fd) return made;
    const auto drop = [&](StoreResult why) {
      unlinkat(folder, temp.c_str(), 0);
      return why;
    };
    // The file's mode before its first byte: the temporary file is made private, so it never
    // shows more than the file it becomes. The file's group goes with it; where the user may not
    // give the new file that group, the group's rights are not given to another one.
    mode_t mode = mode_.value_or(NewFileMode());
    if (group_ && fchown(fd.get(), static_cast<uid_t>(-1), *group_) != 0) mode &= ~070;
    if (fchmod(fd.get(), mode) != 0 || !WriteAll(fd.get(), content) || fsync(fd.get()) != 0) {
      return drop(Failure());
    }
    if (store_.before_rename && !store_.before_rename()) {
      return {Status::kFailed, "stopped before the rename"};
    }
    if (renameat(folder, temp.c_str(), folder, place_.name.c_str()) != 0) return drop(Failure());
    // Make the rename itself durable; the new content is already safe, so this is best effort.
    fsync(folder);
    return {};
  }

  // The lock is a file of the user's own config folder that only the user may open, so no other
  // user can hold it. Files of other users are never stored into, so it excludes every process
  // that could store this file; the user's other stores wait for each other too.
  StoreResult Lock() override {
    if (lock_) return {};
    const std::string folder = store_.UserConfigFolder();
    if (folder.empty()) return {};
    // Where it cannot be had (no home, a folder of another user, a file system without locks)
    // the store goes on as it would have without it.
    const Place place = Walk(folder, Missing::kMakeFolders);
    if (!place.error.ok() || !place.distrust.empty()) return {};
    Fd fd(openat(place.folder.get(), kLockName,
                 O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        ((st.st_mode & 077) != 0 && fchmod(fd.get(), 0600) != 0)) {
      return {};
    }
    const StoreResult held = LockWithin(fd.get(), JoinPath(folder, kLockName));
    if (held.ok()) lock_ = std::move(fd);
    return held.status == Status::kBusy ? held : StoreResult{};
  }

 private:
  static StoreResult ReadUpTo(int fd, std::int64_t limit, std::string* out) {
    size_t filled = 0;
    for (;;) {
      if (filled == out->size()) {
        // One byte past the limit tells a larger file; the buffer grows as the file proves long.
        const auto most = static_cast<size_t>(limit) + 1;
        if (filled == most) break;
        out->resize(std::min(most, filled + (size_t{1} << 16)));
      }
      const ssize_t n = read(fd, out->data() + filled, out->size() - filled);
      if (n > 0) {
        filled += static_cast<size_t>(n);
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        const int saved = errno;
        out->clear();
        return Failure(saved);
      }
    }
    out->resize(filled);
    if (static_cast<std::int64_t>(filled) > limit) {
      out->resize(static_cast<size_t>(limit));
      return {Status::kTooLarge, {}};
    }
    return {};
  }

  // A new temporary file beside the settings file, locked; no descriptor when none can be made.
  Fd CreateTemporary(std::string* temp, StoreResult* why) {
    static std::atomic<unsigned> counter{0};
    const int folder = place_.folder.get();
    for (int attempt = 0; attempt < 100; ++attempt) {
      *temp = place_.name + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
      Fd fd(openat(folder, temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600));
      if (!fd) {
        if (errno == EEXIST) continue;
        *why = Failure();
        return Fd();
      }
      // A leftover sweep may have taken it for a dead store's in the instant before the lock.
      *why = LockWithin(fd.get(), "the temporary file " + *temp);
      struct stat st;
      if (why->ok() && fstat(fd.get(), &st) == 0 && st.st_nlink > 0) return fd;
      if (!why->ok()) {
        unlinkat(folder, temp->c_str(), 0);
        return Fd();
      }
    }
    *why = Failure(EEXIST);
    return Fd();
  }

  const FileStore& store_;
  const Place place_;
  std::optional<mode_t> mode_;
  std::optional<gid_t> group_;
  Fd lock_;
};

}  // namespace

std::unique_ptr<StoredFile> PosixFileStore::Open(const std::string& path) {
  return std::make_unique<PosixFile>(*this, path);
}

std::string PosixFileStore::Join(std::string_view folder, std::string_view name) const {
  return JoinPath(folder.empty() ? "/" : folder, name);
}

std::string PosixFileStore::UserConfigFolder() const {
  std::string base;
  // Relative values are to be ignored, as the XDG base directory rules say.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
      const passwd* user = getpwuid(geteuid());
      home = user && user->pw_dir && user->pw_dir[0] == '/' ? user->pw_dir : nullptr;
    }
    if (!home) return {};
    base = std::string(home) + "/.config";
  }
  return base + "/gorotta";
}

// Programs go into a prefix's bin folder (cmake --install, /usr/local/bin, ~/.local/bin) or
// games folder (Debian's /usr/games), shared with other programs, and everything under /usr
// belongs to the package system (/usr/sbin, /usr/libexec/gorotta, /usr/lib/games/gorotta behind
// a wrapper); a copy of its own is unpacked into a folder of its own.
bool PosixFileStore::IsInstallFolder(std::string_view folder) const {
  while (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
  if (folder == "/usr" || folder.starts_with("/usr/")) return true;
  const size_t slash = folder.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
  return name == "bin" || name == "games";
}

StoreResult PosixFileStore::MakeUserConfigFolder() {
  const std::string folder = UserConfigFolder();
  if (folder.empty()) return {Status::kFailed, "no home folder is known"};
  return Walk(folder, Missing::kMakeFolders).error;
}

}  // namespace platform::posix

std::unique_ptr<platform::FileStore> platform::MakeSystemFileStore() {
  return std::make_unique<posix::PosixFileStore>();
}
