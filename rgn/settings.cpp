#include "rgn/settings.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_store.h"
#include "platform/profile.h"
#include "platform/quoted.h"
#include "platform/runtime.h"

namespace rgn::settings {
namespace {

using platform::StoreResult;
using Status = StoreResult::Status;

// What a store could not do, each said once a process.
enum Complaint { kLockBusy, kTooLarge, kCannotStore, kNotBeside, kComplaints };
std::array<bool, kComplaints> said{};

constexpr std::size_t kSaidMax = 1024;

void SayOnce(Complaint which, const std::string& line) {
  if (said[which]) return;
  said[which] = true;
  // Paths below XDG_CONFIG_HOME or beside the executable may be as long as the environment
  // allows.
  std::fprintf(stderr, "gorotta: %s\n", platform::Abridged(line, kSaidMax).c_str());
}

// The store the executable installed; running without one is a fault of the program.
platform::FileStore& Files() {
  if (!platform::Files()) platform::FatalError("No settings file store is installed.");
  return *platform::Files();
}

// Anything at the path, a file or not: a read of at most one byte tells.
bool Exists(const std::string& path) {
  std::string ignored;
  return Files().Open(path)->Load(0, &ignored).status != Status::kMissing;
}

// The one look at the file beside the executable that a read or a store decides from.
struct Beside {
  std::string path;
  std::unique_ptr<platform::StoredFile> file;  // not opened for an installed copy
  StoreResult can;                             // whether a store can go there
};

// A store never goes beside an installed copy, which shares its folder with other programs;
// otherwise only where the file (or, until there is one, its folder) is the user's to write.
// The read-only bit counts for root too.
Beside LookBeside() {
  Beside beside{BesidePath(), nullptr, {}};
  if (Files().IsInstallFolder(platform::AppPath())) {
    beside.can = {Status::kFailed, "an installed copy"};
  } else {
    beside.file = Files().Open(beside.path);
    beside.can = beside.file->CanReplace();
  }
  return beside;
}

// The file beside the executable, opened now where the look did not.
platform::StoredFile& Opened(Beside& beside) {
  if (!beside.file) beside.file = Files().Open(beside.path);
  return *beside.file;
}

// "16 MiB" for the limit, in the largest whole unit.
std::string SizeText(std::int64_t bytes) {
  const char* units[] = {"bytes", "KiB", "MiB", "GiB"};
  int unit = 0;
  while (unit < 3 && bytes % 1024 == 0 && bytes >= 1024) {
    bytes /= 1024;
    ++unit;
  }
  return std::to_string(bytes) + " " + units[unit];
}

void SayNotBeside(const Beside& beside, const std::string& user) {
  if (beside.can.status != Status::kNotOwn) return;
  SayOnce(kNotBeside, "the best streak is kept in " + user + ", not in " + beside.path + ": " +
                          beside.can.message);
}

}  // namespace

std::string BesidePath() {
  return Files().Join(platform::AppPath(), platform::AppEXEName() + ".ini");
}

std::string UserPath() {
  const std::string folder = Files().UserConfigFolder();
  return folder.empty() ? std::string() : Files().Join(folder, "gorotta.ini");
}

std::string PathToRead() {
  Beside beside = LookBeside();
  if (beside.can.ok()) return std::move(beside.path);
  std::string user = UserPath();
  // A file that is not the user's never decides the user's best, even before there is a file
  // of the user's own.
  if (beside.can.status == Status::kNotOwn) return user;
  return !user.empty() && Exists(user) ? user : std::move(beside.path);
}

std::string PathToStore() {
  Beside beside = LookBeside();
  if (beside.can.ok()) return std::move(beside.path);
  std::string user = UserPath();
  if (user.empty()) return std::move(beside.path);
  SayNotBeside(beside, user);
  if (!Files().MakeUserConfigFolder().ok()) return {};
  return user;
}

std::string_view AsRead(std::string_view value) {
  value = value.substr(0, 510);
  value = value.substr(0, value.find('\0'));
  const std::size_t first = value.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

bool StoreIf(std::string_view section, std::string_view key, std::string_view value,
             const std::function<bool(std::string_view stored)>& better) {
  Beside beside = LookBeside();
  const std::string user = beside.can.ok() ? std::string() : UserPath();
  std::string path = beside.path;
  std::unique_ptr<platform::StoredFile> file;
  StoreResult allowed = beside.can;
  // Until the user's file exists, the stored value is the one beside the executable.
  bool stored_beside = false;
  if (user.empty()) {
    if (!beside.file) allowed = Opened(beside).CanReplace();
    file = std::move(beside.file);
  } else {
    SayNotBeside(beside, user);
    if (const StoreResult folder = Files().MakeUserConfigFolder(); !folder.ok()) {
      SayOnce(kCannotStore, "cannot store the best streak in " + user + ": " + folder.message);
      return false;
    }
    path = user;
    file = Files().Open(user);
    allowed = file->CanReplace();
    stored_beside = beside.can.status != Status::kNotOwn;
  }
  if (const StoreResult held = file->Lock(); held.status == Status::kBusy) {
    SayOnce(kLockBusy, "a best streak was not stored in " + path + ": " + held.message);
    return false;
  }
  bool wanted = false;
  auto decide = [&](std::optional<std::string_view> current) -> std::optional<std::string> {
    std::optional<std::string> read_beside;
    if (!current && stored_beside) {
      read_beside = platform::ProfileValue(Opened(beside), section, key);
      current = read_beside;
    }
    wanted = better(AsRead(current.value_or("")));
    if (!wanted) return std::nullopt;
    return std::string(value);
  };
  const platform::ProfileUpdate result =
      platform::UpdatePrivateProfileString(section, key, *file, allowed, decide);
  switch (result.outcome) {
    case platform::ProfileWrite::kWritten:
      return true;
    case platform::ProfileWrite::kUnchanged:
      return wanted;
    case platform::ProfileWrite::kTooLarge:
      SayOnce(kTooLarge, "the settings file " + path + " is larger than " +
                             SizeText(platform::kProfileRewriteLimit) +
                             "; only that much of it is read, and it is never rewritten, so a "
                             "best streak was not stored");
      return false;
    case platform::ProfileWrite::kReadOnly:
      SayOnce(kCannotStore, "cannot store the best streak: " + path + " is read-only");
      return false;
    case platform::ProfileWrite::kInvalid:
      return false;
    case platform::ProfileWrite::kNotOwn:
    case platform::ProfileWrite::kFailed:
      break;
  }
  SayOnce(kCannotStore, "cannot store the best streak in " + path + ": " + result.why);
  return false;
}

void ResetForTests() {
  said = {};
}

}  // namespace rgn::settings
