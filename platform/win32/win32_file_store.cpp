#include "platform/win32/win32_file_store.h"

#include <windows.h>
// After <windows.h>, which they need.
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cwctype>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_store.h"
#include "platform/win32/utf16.h"

// The settings file store on Windows: a temporary file beside the settings file, flushed and
// moved over it, a named mutex between the running copies, and %APPDATA%\Gorotta.
namespace platform::win32 {
namespace {

using Status = StoreResult::Status;

class Win32FileStore final : public FileStore {
 public:
  explicit Win32FileStore(std::function<Security(void*)> query) : query(std::move(query)) {}
  std::unique_ptr<StoredFile> Open(const std::string& path) override;
  std::string Join(std::string_view folder, std::string_view name) const override;
  std::string UserConfigFolder() const override;
  bool IsInstallFolder(std::string_view folder) const override;
  StoreResult MakeUserConfigFolder() override;

  const std::function<Security(void*)> query;
};
using Clock = std::chrono::steady_clock;

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text ? text : L"", n);
  LocalFree(text);
  while (!message.empty() && (iswspace(message.back()) || message.back() == L'.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error) : Narrow(message);
}

StoreResult Failure(DWORD error) {
  return {Status::kFailed, SystemMessage(error)};
}

const StoreResult kIsFolder{Status::kFailed, "it is a folder"};

// Errors that another process's open handle causes for a moment: worth another try.
bool Transient(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED;
}

// Calls `attempt` (a Win32 call reporting through GetLastError) until it succeeds, fails for
// good, or the store's wait is over. Returns 0 on success, else the last error.
template <typename F>
DWORD RetryWithinWait(F&& attempt) {
  const auto deadline = Clock::now() + kStoreLockWait;
  for (;;) {
    if (attempt()) return 0;
    const DWORD error = GetLastError();
    if (!Transient(error) || Clock::now() >= deadline) return error;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { Close(); }
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    std::swap(h_, other.h_);
    return *this;
  }

  explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  void Close() {
    if (*this) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// The folder a path names its file in: "." for a bare name, the root kept as "C:\" or "\".
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return L".";
  const bool root = slash == 0 || (slash == 2 && path[1] == L':');
  return path.substr(0, root ? slash + 1 : slash);
}

std::wstring NameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring JoinWide(std::wstring folder, std::wstring_view name) {
  if (folder.empty() || !IsSeparator(folder.back())) folder += L'\\';
  return folder.append(name);
}

bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Temporary files are named "<name>.tmp<pid>-<n>", and held open while they are written with
// no sharing but deletion, so that an open for reading fails while their store lives.
bool IsTemporaryOf(std::wstring_view entry, std::wstring_view name) {
  const std::wstring_view tmp = L".tmp";
  if (entry.size() <= name.size() + tmp.size() ||
      !SameIgnoringCase(entry.substr(0, name.size()), name) ||
      !SameIgnoringCase(entry.substr(name.size(), tmp.size()), tmp)) {
    return false;
  }
  entry.remove_prefix(name.size() + tmp.size());
  const size_t dash = entry.find(L'-');
  if (dash == 0 || dash == std::wstring_view::npos || dash + 1 == entry.size()) return false;
  return entry.find_first_not_of(L"0123456789-") == std::wstring_view::npos &&
         entry.find(L'-', dash + 1) == std::wstring_view::npos;
}

// Removes the temporary files of stores that died: only those nobody holds open.
void RemoveLeftovers(const std::wstring& folder, const std::wstring& name) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(JoinWide(folder, name + L".tmp*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !IsTemporaryOf(found.cFileName, name)) {
      continue;
    }
    // Deleted when this handle closes; a live store's handle makes the open fail instead.
    const Handle leftover(CreateFileW(
        JoinWide(folder, found.cFileName).c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

std::wstring TemporaryName(const std::wstring& target) {
  static std::atomic<unsigned> counter{0};
  return target + L".tmp" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter++);
}

// Creates a temporary file beside `target`, held open as IsTemporaryOf describes.
Handle CreateTemporary(const std::wstring& target, DWORD attributes, std::wstring* temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = TemporaryName(target);
    Handle file(CreateFileW(temp->c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            attributes, nullptr));
    if (file || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return Handle();
}

bool WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1 << 20));
    DWORD written = 0;
    if (!WriteFile(file, data.data(), chunk, &written, nullptr)) return false;
    data.remove_prefix(written);
  }
  return true;
}

StoreResult ReadUpTo(HANDLE file, std::int64_t limit, std::string* out) {
  size_t filled = 0;
  for (;;) {
    const size_t want = static_cast<size_t>(
        std::min<std::int64_t>(limit + 1, static_cast<std::int64_t>(filled) + (1 << 16)));
    if (out->size() < want) out->resize(want);
    if (filled == out->size()) break;
    DWORD n = 0;
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(out->size() - filled, 1 << 20));
    if (!ReadFile(file, out->data() + filled, ask, &n, nullptr)) {
      const DWORD error = GetLastError();
      out->clear();
      return Failure(error);
    }
    if (n == 0) break;
    filled += n;
  }
  out->resize(filled);
  if (static_cast<std::int64_t>(filled) > limit) {
    out->resize(static_cast<size_t>(limit));
    return {Status::kTooLarge, "larger than the limit"};
  }
  return {};
}

std::optional<std::wstring> Environment(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), n));
  return value;
}

// "C:\..." or "\\server\...".
bool IsAbsolute(std::wstring_view path) {
  return (path.size() >= 3 && path[1] == L':' && IsSeparator(path[2])) ||
         (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]));
}

std::wstring WithBackslashes(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// A 64-bit FNV-1a digest, to name a mutex after a path of any length.
std::uint64_t Digest(std::wstring_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const wchar_t c : text) {
    hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
  }
  return hash;
}

// Opens a file, folder or link itself (a link is not followed), only to look at it.
Handle OpenItself(const std::wstring& path) {
  return Handle(CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Where a path really leads, links followed, as "\\?\C:\..." or "\\?\UNC\...": nullopt when
// nothing is there.
std::optional<std::wstring> FinalPath(const std::wstring& path) {
  const Handle object(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!object) return std::nullopt;
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFinalPathNameByHandleW(object.get(), final.data(), static_cast<DWORD>(final.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::nullopt;
    const bool fits = n < final.size();
    final.resize(n);
    if (fits) return final;
  }
}

// A path as a user writes it: without the "\\?\" of a final path.
std::string Shown(std::wstring_view path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + Narrow(path.substr(8));
  if (path.starts_with(L"\\\\?\\")) return Narrow(path.substr(4));
  return Narrow(path);
}

// How much of an absolute path is its root ("C:\", "\\server\share\", their "\\?\" forms); 0
// when it has none.
size_t RootLength(std::wstring_view path) {
  size_t start = 0;
  bool unc = false;
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    start = 8, unc = true;
  } else if (path.starts_with(L"\\\\?\\")) {
    start = 4;
  } else if (path.starts_with(L"\\\\")) {
    start = 2, unc = true;
  }
  if (!unc) {
    return path.size() >= start + 3 && path[start + 1] == L':' && path[start + 2] == L'\\'
               ? start + 3
               : 0;
  }
  const size_t server = path.find(L'\\', start);
  if (server == std::wstring_view::npos) return 0;
  const size_t share = path.find(L'\\', server + 1);
  return share == std::wstring_view::npos ? path.size() : share + 1;
}

// Whether `path` is `folder` or lies beneath it, both final paths.
bool Within(std::wstring_view path, std::wstring_view folder) {
  while (!folder.empty() && folder.back() == L'\\') folder.remove_suffix(1);
  while (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
  return !folder.empty() && path.size() >= folder.size() &&
         SameIgnoringCase(path.substr(0, folder.size()), folder) &&
         (path.size() == folder.size() || path[folder.size()] == L'\\');
}

PSID TrustedInstaller() {
  static const PSID sid = [] {
    PSID made = nullptr;
    ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                           &made);
    return made;
  }();
  return sid;
}

// The owners that may lead the way besides the user: the system and its administrators.
bool TrustedOwner(PSID owner, PSID user) {
  return (user && EqualSid(owner, user)) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
         IsWellKnownSid(owner, WinLocalSystemSid) ||
         (TrustedInstaller() && EqualSid(owner, TrustedInstaller()));
}

// The groups that take in other users.
bool EveryUser(PSID sid) {
  return IsWellKnownSid(sid, WinWorldSid) || IsWellKnownSid(sid, WinBuiltinUsersSid) ||
         IsWellKnownSid(sid, WinAuthenticatedUserSid);
}

// Whether a folder's access list lets every user add a file to it, or give himself that right.
bool EveryUserMayAddFiles(const ACL* dacl) {
  constexpr ACCESS_MASK kAddFiles =
      FILE_ADD_FILE | GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER;
  // The system reads the list in order: a refusal to these groups before takes a grant back.
  ACCESS_MASK refused = 0;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(const_cast<ACL*>(dacl), i, &entry)) return true;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;  // for what is made inside only
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
      if (EveryUser(&ace->SidStart) && (ace->Mask & ~refused & kAddFiles)) return true;
    } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
      auto* ace = static_cast<ACCESS_DENIED_ACE*>(entry);
      if (EveryUser(&ace->SidStart)) refused |= ace->Mask;
    }
  }
  return false;
}

// Why an object of this trust is no place to store in, naming it as `what` ("the folder X").
std::string Distrust(Trust trust, const std::string& what) {
  switch (trust) {
    case Trust::kTrusted:
      break;
    case Trust::kOtherOwner:
      return what + " belongs to another user";
    case Trust::kOthersMayWrite:
      return "other users may change " + what;
    case Trust::kUnknown:
      return "the owner of " + what + " cannot be read";
  }
  return {};
}

class Win32File : public StoredFile {
 public:
  Win32File(const Win32FileStore& store, const std::string& path) : store_(store) {
    if (std::optional<std::wstring> wide = Widen(path); wide && !wide->empty()) {
      target_ = WithBackslashes(std::move(*wide));
      Resolve();
    }
  }
  ~Win32File() override {
    if (lock_) ReleaseMutex(lock_.get());
  }

  StoreResult Load(std::int64_t limit, std::string* content) override {
    content->clear();
    if (!target_) return BadPath();
    if (!refused_.ok()) return refused_;
    Handle file;
    const DWORD error = RetryWithinWait([&] {
      file = Handle(CreateFileW(target_->c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      // A folder cannot be opened this way; that is no moment's trouble.
      if (!file && IsFolder()) SetLastError(ERROR_DIRECTORY);
      return static_cast<bool>(file);
    });
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return {Status::kMissing, {}};
    }
    if (error == ERROR_DIRECTORY) return kIsFolder;
    if (error) return Failure(error);
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return {Status::kFailed, "not a file"};
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file.get(), &info)) {
      attributes_ = info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                             FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    }
    return ReadUpTo(file.get(), limit, content);
  }

  StoreResult CanReplace() override {
    if (!target_) return BadPath();
    if (StoreResult refused = Refusal(); !refused.ok()) return refused;
    const DWORD attributes = GetFileAttributesW(target_->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (GetLastError() != ERROR_FILE_NOT_FOUND) return Failure(GetLastError());
      // No file yet: whether one can be made beside, the one sure test of a folder's rights.
      std::wstring probe;
      const Handle file = CreateTemporary(*target_, FILE_FLAG_DELETE_ON_CLOSE, &probe);
      return file ? StoreResult{} : Failure(GetLastError());
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return kIsFolder;
    // The read-only attribute binds administrators too, although they could clear it.
    if (attributes & FILE_ATTRIBUTE_READONLY) return {Status::kReadOnly, "it is read-only"};
    if (StoreResult refused = OwnerRefusal(); !refused.ok()) return refused;
    const Handle file(CreateFileW(target_->c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Another program holding it open only delays the store.
    if (!file && GetLastError() != ERROR_SHARING_VIOLATION) return Failure(GetLastError());
    return {};
  }

  StoreResult Replace(std::string_view content) override {
    if (!target_) return BadPath();
    if (StoreResult refused = Refusal(); !refused.ok()) return refused;
    if (StoreResult refused = OwnerRefusal(); !refused.ok()) return refused;
    RemoveLeftovers(FolderOf(*target_), NameOf(*target_));
    std::wstring temp;
    Handle file =
        CreateTemporary(*target_, attributes_ ? attributes_ : FILE_ATTRIBUTE_NORMAL, &temp);
    if (!file) return Failure(GetLastError());
    if (!WriteAll(file.get(), content) || !FlushFileBuffers(file.get())) {
      const DWORD error = GetLastError();
      file.Close();
      DeleteFileW(temp.c_str());
      return Failure(error);
    }
    if (store_.before_rename && !store_.before_rename()) {
      return {Status::kFailed, "stopped before the rename"};
    }
    // The file stays open meanwhile, so that no leftover sweep can take it for a dead store's.
    const DWORD error = RetryWithinWait([&] {
      return MoveFileExW(temp.c_str(), target_->c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
    if (error) {
      file.Close();
      DeleteFileW(temp.c_str());
      return Failure(error);
    }
    return {};
  }

  // A named mutex rather than a lock on a file: the settings file is replaced by every store,
  // so a lock on it would not bind a copy that opens the new one, and a lock file would be a
  // second file the game leaves behind. A copy that dies gives the mutex up.
  StoreResult Lock() override {
    if (lock_ || !target_) return {};
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n =
          GetFullPathNameW(target_->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
      if (n == 0) return {};  // nothing to name the lock after: the store goes on without
      const bool fits = n < full.size();
      full.resize(n);
      if (fits) break;
    }
    CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    std::wstring name = L"Local\\Gorotta-settings-";
    for (std::uint64_t digest = Digest(full), i = 0; i < 16; ++i, digest <<= 4) {
      name += L"0123456789abcdef"[digest >> 60];
    }
    Handle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
    if (!mutex) return {};
    switch (WaitForSingleObject(mutex.get(), static_cast<DWORD>(kStoreLockWait.count()))) {
      case WAIT_OBJECT_0:
      case WAIT_ABANDONED:
        lock_ = std::move(mutex);
        return {};
      case WAIT_TIMEOUT:
        return {Status::kBusy, "held by another process"};
      default:
        return {};
    }
  }

  // Notepad before Windows 10 1809 shows a file of bare LFs as one line.
  std::string_view LineBreak() const override { return "\r\n"; }

 private:
  static StoreResult BadPath() { return {Status::kFailed, "the path is not valid UTF-8"}; }

  // Goes once through the folders from the root down to the file's, and the links on the way
  // and at the file: an untrusted link refuses every step, an untrusted folder every store.
  // Past a link, the folders it leads to are gone through too. The later steps then work on
  // the file's folder as found now.
  void Resolve() {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n =
          GetFullPathNameW(target_->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
      if (n == 0) return;
      const bool fits = n < full.size();
      full.resize(n);
      if (fits) break;
    }
    const std::wstring folder = FolderOf(full);
    const std::optional<std::wstring> final = FinalPath(folder);
    if (WalkFolders(folder) && final) WalkFolders(*final);
    if (!refused_.ok()) return;
    if (IsLink(full)) {
      if (const Handle file = OpenItself(full)) Check(file.get(), full, true);
    }
    if (final) target_ = JoinWide(*final, NameOf(full));
  }

  // Checks each folder and link of `folder` from its root down; true when a link was met.
  bool WalkFolders(const std::wstring& folder) {
    const size_t root = RootLength(folder);
    if (root == 0) return false;
    bool links = false;
    for (size_t end = root; refused_.ok();) {
      const std::wstring at = folder.substr(0, end);
      const Handle object = OpenItself(at);
      if (!object) {
        const DWORD error = GetLastError();
        // What is missing from here on is no folder to go through yet.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) break;
        if (distrust_.empty()) distrust_ = Shown(at) + ": " + SystemMessage(error);
        break;
      }
      const bool link = IsLink(at);
      links |= link;
      Check(object.get(), at, link);
      if (end >= folder.size()) break;
      const size_t next = folder.find(L'\\', end + 1);
      end = next == std::wstring::npos ? folder.size() : next;
    }
    return links;
  }

  // Notes what makes the folder or link at `path` untrusted.
  void Check(HANDLE object, const std::wstring& path, bool link) {
    const Trust trust = Judge(store_.query(object), !link, CurrentUser());
    if (trust == Trust::kTrusted) return;
    if (link) {
      refused_ = {Status::kNotOwn, Distrust(trust, "the link " + Shown(path))};
    } else if (distrust_.empty()) {
      distrust_ = Distrust(trust, "the folder " + Shown(path));
    }
  }

  // Why nothing may be stored here: a link or a folder on the way.
  StoreResult Refusal() const {
    if (!refused_.ok()) return refused_;
    if (!distrust_.empty()) return {Status::kNotOwn, distrust_};
    return {};
  }

  // Replacing another user's file would give it to the user. (An administrator's counts as the
  // user's: it is what a copy started as administrator makes.)
  StoreResult OwnerRefusal() const {
    const Handle file(CreateFileW(target_->c_str(), READ_CONTROL,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const DWORD error = file ? 0 : GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    if (!file || Judge(store_.query(file.get()), false, CurrentUser()) != Trust::kTrusted) {
      return {Status::kNotOwn, "it belongs to another user"};
    }
    return {};
  }

  // Asked by name: Wine opens a link's target even when asked for the link itself, but names
  // a link a reparse point.
  static bool IsLink(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  }

  bool IsFolder() const {
    const DWORD attributes = GetFileAttributesW(target_->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  const Win32FileStore& store_;
  std::optional<std::wstring> target_;
  StoreResult refused_;   // a link of another user on the way: nothing may be done
  std::string distrust_;  // why nothing may be stored here; "" when it may
  DWORD attributes_ = 0;
  Handle lock_{nullptr};
};

}  // namespace

std::unique_ptr<StoredFile> Win32FileStore::Open(const std::string& path) {
  return std::make_unique<Win32File>(*this, path);
}

std::string Win32FileStore::Join(std::string_view folder, std::string_view name) const {
  std::string path(folder);
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
  return path.append(name);
}

std::string Win32FileStore::UserConfigFolder() const {
  std::wstring base;
  if (std::optional<std::wstring> appdata = Environment(L"APPDATA");
      appdata && IsAbsolute(*appdata)) {
    base = std::move(*appdata);
  } else {
    wchar_t* known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known))) base = known;
    CoTaskMemFree(known);
  }
  return base.empty() ? std::string() : Narrow(JoinWide(WithBackslashes(base), L"Gorotta"));
}

// A known folder's final path; nullopt when the system names none or it is not there.
std::optional<std::wstring> KnownFolder(REFKNOWNFOLDERID id) {
  wchar_t* known = nullptr;
  std::optional<std::wstring> path;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &known))) path = FinalPath(known);
  CoTaskMemFree(known);
  return path;
}

bool Win32FileStore::IsInstallFolder(std::string_view folder) const {
  const std::optional<std::wstring> wide = Widen(folder);
  if (!wide || wide->empty()) return false;
  // Compared where they lead, whatever the spelling ("\\?\", short names, links).
  const std::optional<std::wstring> final = FinalPath(WithBackslashes(*wide));
  if (!final) return false;
  // The per-user programs folder counts: no settings go there either. Where the system names
  // none (Wine), it is %LOCALAPPDATA%\Programs, as on Windows.
  std::vector<std::optional<std::wstring>> programs;
  for (REFKNOWNFOLDERID id : {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86,
                              FOLDERID_ProgramFilesX64, FOLDERID_UserProgramFiles}) {
    programs.push_back(KnownFolder(id));
  }
  if (const std::optional<std::wstring> local = KnownFolder(FOLDERID_LocalAppData)) {
    programs.push_back(FinalPath(JoinWide(*local, L"Programs")));
  }
  return std::any_of(programs.begin(), programs.end(),
                     [&](const auto& folder) { return folder && Within(*final, *folder); });
}

StoreResult Win32FileStore::MakeUserConfigFolder() {
  const std::string folder = UserConfigFolder();
  if (folder.empty()) return {Status::kFailed, "no application data folder is known"};
  // Beneath the user's application data folder, which only the user may enter. Each folder is
  // made from the top down, so that what stands in the way can be named.
  const std::wstring path = *Widen(folder);
  for (size_t end = path.find(L'\\', RootLength(path));; end = path.find(L'\\', end + 1)) {
    const std::wstring at = path.substr(0, end);
    const DWORD attributes = GetFileAttributesW(at.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return {Status::kFailed, Shown(at) + " is a file, not a folder"};
      }
    } else if (!CreateDirectoryW(at.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return {Status::kFailed,
              "cannot make the folder " + Shown(at) + ": " + SystemMessage(GetLastError())};
    }
    if (end == std::wstring::npos) break;
  }
  return {};
}

void* CurrentUser() {
  static const std::vector<std::byte> user = [] {
    std::vector<std::byte> buffer;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return buffer;
    DWORD n = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &n);
    buffer.resize(n);
    if (n == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), n, &n)) buffer.clear();
    CloseHandle(token);
    return buffer;
  }();
  return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
}

Security QuerySecurity(void* object) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_FILE_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  const auto* bytes = static_cast<const std::byte*>(descriptor);
  Security security(bytes, bytes + GetSecurityDescriptorLength(descriptor));
  LocalFree(descriptor);
  return security;
}

Trust Judge(const Security& security, bool folder, void* user) {
  if (security.empty()) return Trust::kUnknown;
  const auto descriptor = const_cast<std::byte*>(security.data());
  BOOL defaulted = FALSE;
  if (folder) {
    BOOL present = FALSE;
    ACL* dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
      return Trust::kUnknown;
    }
    // No list at all lets everyone do everything (as on a FAT drive).
    if (!present || !dacl || EveryUserMayAddFiles(dacl)) return Trust::kOthersMayWrite;
  }
  PSID owner = nullptr;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted)) return Trust::kUnknown;
  if (!owner || !IsValidSid(owner) || !TrustedOwner(owner, user)) return Trust::kOtherOwner;
  return Trust::kTrusted;
}

std::unique_ptr<FileStore> MakeWin32FileStore(std::function<Security(void*)> query) {
  return std::make_unique<Win32FileStore>(std::move(query));
}

}  // namespace platform::win32

std::unique_ptr<platform::FileStore> platform::MakeSystemFileStore() {
  return win32::MakeWin32FileStore();
}
