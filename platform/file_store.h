#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Where the settings file lives on disk, behind one small interface that each system implements
// with its own calls (platform/posix/ on Linux, platform/win32/ on Windows). The core's profile
// functions and the settings policy use nothing else to reach a file.
namespace platform {

// What a step of the store came to. `message` is a short cause a user can act on (for example
// "Permission denied" or "the folder /srv/x belongs to another user"), empty for kOk.
struct StoreResult {
  enum class Status {
    kOk,
    kMissing,   // there is no such file (Load; Replace would create it)
    kTooLarge,  // Load: the file is larger than the limit asked for
    kReadOnly,  // the file's read-only bit or attribute is set; binds every user, root too
    kNotOwn,    // a folder, file or link on the way belongs to another user: never stored into
    kBusy,      // Lock: another process held it for the whole wait
    kFailed,    // anything else; `message` says what
  };
  Status status = Status::kOk;
  std::string message;

  bool ok() const { return status == Status::kOk; }
};

// How long every lock of the store is waited for before the store is given up.
inline constexpr std::chrono::milliseconds kStoreLockWait{100};

// One settings file. Its path is resolved when it is opened, and every later step works on the
// file and folder found then, whatever is renamed or relinked meanwhile. Links (symbolic links,
// junctions) are followed only when they belong to the user or to the system's administrator;
// another user's link is kNotOwn for every step.
class StoredFile {
 public:
  virtual ~StoredFile() = default;

  // Reads at most `limit` bytes of the file into `content`: kOk for the whole file, kTooLarge
  // with the first `limit` bytes of a larger one, kMissing (content empty) when there is none.
  // Anything but a regular file is kFailed, so a read never blocks.
  virtual StoreResult Load(std::int64_t limit, std::string* content) = 0;

  // Whether Replace may go ahead: kOk for a file the user owns and may write, or where none
  // exists yet, a folder the user may write in. kNotOwn when the file, or a folder or link on
  // the way, belongs to another user (the administrator counts as another user for the file
  // itself, not for folders and links; on Windows an Administrators' file counts as the user's,
  // as an elevated copy makes it), the file has other hard links, or a folder on the way may be
  // changed by every user or by a group with another member; this binds the administrator too.
  // kReadOnly, or kFailed with the cause, otherwise.
  virtual StoreResult CanReplace() = 0;

  // Puts `content` in place of the file in one step, where CanReplace allows it: a temporary
  // file beside it is written, locked (kStoreLockWait), synced, and renamed over it, so the old
  // file stays whole until then. An existing file's permissions are kept; its owner is never
  // changed. Temporary files left by a store that died are removed first.
  virtual StoreResult Replace(std::string_view content) = 0;

  // Excludes every other process's Lock of this file until this object is destroyed, waiting
  // at most kStoreLockWait (kBusy then, `message` naming what held it). No other user can hold
  // it. kOk also where the file system has no locks.
  virtual StoreResult Lock() = 0;

  // The line break a text file is begun with: the system's. A file keeps its own.
  virtual std::string_view LineBreak() const { return "\n"; }
};

class FileStore {
 public:
  virtual ~FileStore() = default;

  // The file at `path`, resolved now. Never null: what cannot be reached is said by the calls.
  virtual std::unique_ptr<StoredFile> Open(const std::string& path) = 0;

  // `name` inside `folder`, with the system's separator (not doubled when `folder` ends in one).
  virtual std::string Join(std::string_view folder, std::string_view name) const = 0;

  // The user's own folder for the game's settings ($XDG_CONFIG_HOME/gorotta,
  // %APPDATA%\Gorotta); empty when the system names none.
  virtual std::string UserConfigFolder() const = 0;

  // Whether `folder` is where an installer puts programs, shared with other programs and owned
  // by a package system or an administrator (a prefix's bin or games folder, anything under
  // /usr, Program Files): an installed copy keeps no settings beside itself there.
  virtual bool IsInstallFolder(std::string_view folder) const = 0;

  // Creates UserConfigFolder() and what is missing above it, private to the user. kOk when it
  // is there afterwards.
  virtual StoreResult MakeUserConfigFolder() = 0;

  // Tests only: called by Replace once the temporary file is complete and synced, just before
  // it is renamed over the file. Returning false stops the store there as a crash would:
  // Replace fails, the temporary file is left behind and the file is not touched.
  std::function<bool()> before_rename;
};

// The store of the system the program is built for (platform/posix/, platform/win32/).
std::unique_ptr<FileStore> MakeSystemFileStore();

// The store the profile functions use: installed by the executable (and by tests), not owned.
// Without one, every file reads as missing and no write succeeds.
void SetFileStore(FileStore* store);
FileStore* Files();

}  // namespace platform
