#include "platform/posix/posix_file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace platform::posix {
namespace {

using Status = StoreResult::Status;

StoreResult Failure(Status status = Status::kFailed, int error = errno) {
  return {status, std::strerror(error)};
}

// The folder a path names its file in: "." for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write lands in: symbolic links followed to their end, even to a target that does
// not exist yet. Empty (errno set) for a loop.
std::string ResolveLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return path;
    link.resize(static_cast<size_t>(n));
    path = link.starts_with('/') ? link : FolderOf(path) + "/" + link;
  }
  errno = ELOOP;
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

// Takes an advisory lock on `fd`, waiting at most kStoreLockWait.
StoreResult LockWithin(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kStoreLockWait;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno != EWOULDBLOCK && errno != EINTR) return Failure();
    if (std::chrono::steady_clock::now() >= deadline)
      return {Status::kBusy, "held by another process"};
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Temporary files are named "<name>.tmp<pid>-<n>" and held under flock while they are written.
// One whose lock can be taken belongs to a store that died: it is removed.
bool IsTemporaryOf(std::string_view entry, std::string_view name) {
  if (!entry.starts_with(name) || !entry.substr(name.size()).starts_with(".tmp")) return false;
  entry.remove_prefix(name.size() + 4);
  const size_t dash = entry.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == entry.size()) return false;
  return entry.find_first_not_of("0123456789-") == std::string_view::npos &&
         entry.find('-', dash + 1) == std::string_view::npos;
}

void RemoveLeftovers(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const int dfd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (!IsTemporaryOf(entry->d_name, name)) continue;
    const int fd = openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        fstatat(dfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      unlinkat(dfd, entry->d_name, 0);
    }
    close(fd);
  }
  closedir(dir);
}

// Creates a temporary file beside `target` and takes its lock; -1 when none can be made.
int CreateTemporary(const std::string& target, std::string* temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // A leftover sweep may have taken it for a dead store's in the instant before the lock.
    struct stat st;
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

class PosixFile : public StoredFile {
 public:
  PosixFile(const PosixFileStore& store, const std::string& path)
      : store_(store), target_(ResolveLinks(path)), resolve_error_(target_.empty() ? errno : 0) {}
  ~PosixFile() override {
    if (lock_fd_ >= 0) close(lock_fd_);
  }

  StoreResult Load(std::int64_t limit, std::string* content) override {
    content->clear();
    if (resolve_error_) return Failure(Status::kFailed, resolve_error_);
    const int fd = open(target_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      return (errno == ENOENT || errno == ENOTDIR) ? StoreResult{Status::kMissing, {}} : Failure();
    }
    StoreResult result;
    struct stat st;
    if (fstat(fd, &st) != 0) {
      result = Failure();
    } else if (!S_ISREG(st.st_mode)) {
      result = Failure(Status::kFailed, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    } else {
      mode_ = st.st_mode & 07777;
      result = ReadUpTo(fd, limit, content);
    }
    close(fd);
    return result;
  }

  StoreResult CanReplace() override {
    if (resolve_error_) return Failure(Status::kFailed, resolve_error_);
    struct stat st;
    if (stat(target_.c_str(), &st) != 0) {
      // No file yet: whether one can be made in its folder.
      if (errno != ENOENT) return Failure();
      if (faccessat(AT_FDCWD, FolderOf(target_).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return Failure();
      }
      return {};
    }
    if (!S_ISREG(st.st_mode))
      return Failure(Status::kFailed, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // The read-only bit stays as it is, as on Windows, although the rename could replace the
    // file, and although root could write it.
    if ((st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
      return {Status::kReadOnly, "it is read-only"};
    }
    return {};
  }

  StoreResult Replace(std::string_view content) override {
    if (resolve_error_) return Failure(Status::kFailed, resolve_error_);
    RemoveLeftovers(FolderOf(target_), NameOf(target_));
    std::string temp;
    const int fd = CreateTemporary(target_, &temp);
    if (fd < 0) return Failure();
    bool ok = WriteAll(fd, content);
    if (ok && mode_) {
      // Root storing a user's file gives it back to the user.
      struct stat old;
      if (geteuid() == 0 && stat(target_.c_str(), &old) == 0) {
        (void)!fchown(fd, old.st_uid, old.st_gid);
      }
      ok = fchmod(fd, *mode_) == 0;
    }
    ok = ok && fsync(fd) == 0;
    if (!ok) {
      const int saved = errno;
      unlink(temp.c_str());
      close(fd);
      return Failure(Status::kFailed, saved);
    }
    if (store_.before_rename && !store_.before_rename()) {
      close(fd);
      return {Status::kFailed, "stopped before the rename"};
    }
    if (rename(temp.c_str(), target_.c_str()) != 0) {
      const int saved = errno;
      unlink(temp.c_str());
      close(fd);
      return Failure(Status::kFailed, saved);
    }
    close(fd);
    // Make the rename itself durable; the new content is already safe, so this is best effort.
    const int dir = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      fsync(dir);
      close(dir);
    }
    return {};
  }

  StoreResult Lock() override {
    if (lock_fd_ >= 0) return {};
    lock_fd_ = open(FolderOf(target_.empty() ? std::string(".") : target_).c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened leaves nothing to lock: the store goes on without.
    if (lock_fd_ < 0) return {};
    StoreResult held = LockWithin(lock_fd_);
    // Without locks on this file system the store goes on as it would have without them.
    if (held.status == Status::kFailed) held = {};
    return held;
  }

 private:
  static StoreResult ReadUpTo(int fd, std::int64_t limit, std::string* out) {
    size_t filled = 0;
    for (;;) {
      const size_t want =
          static_cast<size_t>(std::min<std::int64_t>(limit + 1, filled + (1 << 16)));
      if (out->size() < want) out->resize(want);
      if (filled == out->size()) break;
      const ssize_t n = read(fd, out->data() + filled, out->size() - filled);
      if (n > 0) {
        filled += static_cast<size_t>(n);
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        const int saved = errno;
        out->clear();
        return Failure(Status::kFailed, saved);
      }
    }
    out->resize(filled);
    if (static_cast<std::int64_t>(filled) > limit) {
      out->resize(static_cast<size_t>(limit));
      return {Status::kTooLarge, "larger than the limit"};
    }
    return {};
  }

  const PosixFileStore& store_;
  const std::string target_;
  const int resolve_error_;
  std::optional<mode_t> mode_;
  int lock_fd_ = -1;
};

}  // namespace

std::unique_ptr<StoredFile> PosixFileStore::Open(const std::string& path) {
  return std::make_unique<PosixFile>(*this, path);
}

std::string PosixFileStore::Join(std::string_view folder, std::string_view name) const {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  return path.append(name);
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

bool PosixFileStore::IsInstallFolder(std::string_view folder) const {
  while (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
  const size_t slash = folder.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
  return name == "bin" || name == "games";
}

StoreResult PosixFileStore::MakeUserConfigFolder() {
  const std::string folder = UserConfigFolder();
  if (folder.empty()) return {Status::kFailed, "no home folder is known"};
  // Every missing folder on the way is made private, as the XDG base folder must be.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string step = folder.substr(0, slash);
    struct stat st;
    if (stat(step.c_str(), &st) != 0 && mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) {
      return Failure();
    }
    if (slash == std::string::npos) return {};
  }
}

}  // namespace platform::posix

std::unique_ptr<platform::FileStore> platform::MakeSystemFileStore() {
  return std::make_unique<posix::PosixFileStore>();
}
