// The Windows settings store: what it promises the game, proven on Windows's own calls.

#include <gtest/gtest.h>
#include <windows.h>
// After <windows.h>, which they need.
#include <sddl.h>
#include <shlobj.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_store.h"
#include "platform/profile.h"
#include "platform/win32/utf16.h"
#include "platform/win32/win32_file_store.h"
#include "tests/unit/test_support.h"
#include "tests/win32/store_seam.h"

namespace {

namespace fs = std::filesystem;
using platform::StoreResult;
using testing_support::Put;
using testing_support::SetEnvironment;
using testing_support::Slurp;
using testing_support::TempDir;

// gorotta_store_copy, beside this test program.
std::wstring StoreCopyProgram() {
  // The name comes back without its terminator counted, so the first n characters are the whole
  // path; its folder then gets the other program's name.
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return (fs::path(std::wstring(self, n)).parent_path() / L"gorotta_store_copy.exe").wstring();
}

// Another process storing into the same settings file; killed if still running at the end.
class StoreCopy {
 public:
  explicit StoreCopy(const std::wstring& arguments) {
    // The program's own quoted path opens the command line and becomes argv[0], so `arguments`
    // starts at argv[1]. The quotes keep a path with spaces in one piece.
    const std::wstring program = StoreCopyProgram();
    std::wstring command = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CreateProcessW may write into its command line, hence a mutable string rather than a
    // literal. When it fails, process_ keeps its null handles and started_ stays false.
    started_ = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &process_);
  }
  ~StoreCopy() {
    // Without a process there is nothing to end and no handle to close.
    if (!started_) return;
    // A copy that has already ended is not hurt by this: its handle is still open and signalled,
    // so the wait inside returns at once.
    Kill();
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  // A second owner would close the same two handles again.
  StoreCopy(const StoreCopy&) = delete;
  StoreCopy& operator=(const StoreCopy&) = delete;

  bool started() const { return started_; }
  // The exit status, or STILL_ACTIVE when it has not ended within `timeout`.
  DWORD Wait(std::chrono::milliseconds timeout) {
    // The result of the wait is not needed: after a timeout the exit code still reads
    // STILL_ACTIVE. A timeout of 0 therefore just asks whether the copy is running.
    WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout.count()));
    DWORD status = STILL_ACTIVE;
    GetExitCodeProcess(process_.hProcess, &status);
    return status;
  }
  // Ends it at once, as a crash would: no code of its own runs any more.
  void Kill() {
    // TerminateProcess returns before the process is gone, so the wait follows; what a test checks
    // next can count on the copy doing nothing more.
    TerminateProcess(process_.hProcess, 9);
    WaitForSingleObject(process_.hProcess, INFINITE);
  }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// Makes the system's store the one behind the profile functions for the length of a test, with a
// settings file in a temporary folder. Tests write through platform:: calls or another process and
// then look at the result with Best, Names and Slurp.
class Win32StoreTest : public testing::Test {
 protected:
  void SetUp() override { platform::SetFileStore(files.get()); }
  // The platform was given a bare pointer to `files`, which dies with the fixture, so it is taken
  // back first.
  void TearDown() override { platform::SetFileStore(nullptr); }

  // The best as the game's own reading call returns it; the empty default makes a missing file or
  // key read as "".
  std::string Best() {
    char buffer[64];
    platform::GetPrivateProfileStringA("Data", "HISCORE", "", buffer, sizeof buffer, ini.c_str());
    return buffer;
  }
  // Every entry of the folder, so that a temporary file shows up whatever it is called.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Declared before `ini`, which is built from its path.
  TempDir dir;
  const std::string ini = dir.path() + "\\gorotta.ini";
  const std::unique_ptr<platform::FileStore> files = platform::MakeSystemFileStore();
};

// One copy stores 1, 3, ... 299 and the other 2, 4, ... 300, so the best must end at 1 + 149 * 2 +
// 1 = 300 whichever finishes last. A copy that reads back less than it has just stored exits with
// 3, which the two waits for status 0 would show.
TEST_F(Win32StoreTest, TwoCopiesStoringAtOnceNeverLowerTheBest) {
  const std::wstring folder = L"\"" + fs::path(dir.path()).wstring() + L"\"";
  StoreCopy odd(folder + L" 1 2 150");
  StoreCopy even(folder + L" 2 2 150");
  ASSERT_TRUE(odd.started() && even.started()) << GetLastError();
  // Both copies must have ended before the file and the folder are looked at; a temporary file
  // seen earlier could belong to a store still under way.
  EXPECT_EQ(odd.Wait(std::chrono::seconds(60)), 0u);
  EXPECT_EQ(even.Wait(std::chrono::seconds(60)), 0u);
  EXPECT_EQ(Best(), "300");
  EXPECT_EQ(Names(), std::set<std::string>{"gorotta.ini"}) << "a temporary file was left";
}

// Follows one interrupted store through its stages: the copy stopped just before the move, a
// second store made while it lives, its death, and the store after that, which clears up.
TEST_F(Win32StoreTest, CopyKilledBeforeTheMoveLeavesTheOldFileWholeAndNoLeftover) {
  const std::string old = "[Data]\r\nHISCORE=5\r\n";
  Put(ini, old);
  StoreCopy copy(L"\"" + fs::path(dir.path()).wstring() + L"\" 9 hang");
  ASSERT_TRUE(copy.started()) << GetLastError();
  // The copy writes `ready` from its before_rename hook, when its new content is waiting to be
  // moved into place. The deadline keeps a copy that fails early from hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(dir.path() + "\\ready") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Still running means the copy is asleep in its hook; had it ended, the checks below would prove
  // nothing about a live copy.
  ASSERT_EQ(copy.Wait(std::chrono::milliseconds(0)), static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(Slurp(ini), old);
  const std::set<std::string> with_its_temporary = Names();
  ASSERT_EQ(with_its_temporary.size(), 3u) << "the file, ready and the copy's temporary file";

  // A store meanwhile spares the live copy's temporary file.
  EXPECT_TRUE(platform::WritePrivateProfileStringA("Data", "HISCORE", "7", ini.c_str()));
  EXPECT_EQ(Names(), with_its_temporary);

  copy.Kill();
  // The killed copy's 9 never reached the file; the 7 stored beside it did.
  EXPECT_EQ(Best(), "7");
  EXPECT_EQ(Names(), with_its_temporary) << "a crash leaves its temporary file";
  // Reading removed nothing. This store finds that the temporary file's maker is gone and removes
  // it, which leaves the settings file and the `ready` mark.
  EXPECT_TRUE(platform::WritePrivateProfileStringA("Data", "HISCORE", "8", ini.c_str()));
  EXPECT_EQ(Names(), (std::set<std::string>{"gorotta.ini", "ready"}));
  EXPECT_EQ(Slurp(ini), "[Data]\r\nHISCORE=8\r\n");
}

TEST_F(Win32StoreTest, LockIsBusyWhileAnotherCopyHoldsIt) {
  // Opening takes no lock yet; that is left to Lock in the other thread.
  auto first = files->Open(ini);
  // The lock belongs to a thread, so the other holder is another thread, as in another copy.
  std::thread other([&] {
    EXPECT_TRUE(first->Lock().ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Destroying the opened file gives up the lock, and it happens on the thread that took it.
    first.reset();
  });
  // Gives the other thread time to take the lock. It then holds it for about 300 ms more, so
  // kStoreLockWait has to be shorter than that for the attempt below to end as busy.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(files->Open(ini)->Lock().status, StoreResult::Status::kBusy);
  // Busy may be reported after the full wait, not at the first refusal.
  EXPECT_GE(std::chrono::steady_clock::now() - start, platform::kStoreLockWait);
  other.join();
  EXPECT_TRUE(files->Open(ini)->Lock().ok()) << "given up with its holder";
}

TEST_F(Win32StoreTest, ReaderHoldingTheFileForAMomentDelaysTheStoreOnly) {
  Put(ini, "[Data]\r\nHISCORE=1\r\n");
  // Opened as most programs open a file to read it: sharing reads and writes, not deletion.
  const HANDLE reader =
      CreateFileW(fs::path(ini).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // While this handle is open, Windows refuses to replace the file, because the reader did not
  // share deletion.
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // The reader lets go after 30 ms, so the store below succeeds by trying again rather than giving
  // up at the first refusal.
  std::thread closer([reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    CloseHandle(reader);
  });
  EXPECT_TRUE(platform::WritePrivateProfileStringA("Data", "HISCORE", "2", ini.c_str()));
  closer.join();
  EXPECT_EQ(Best(), "2");
  EXPECT_EQ(Names(), std::set<std::string>{"gorotta.ini"});
}

// Two things that stand in a store's way: a file marked read-only, and a folder bearing the
// settings file's name. Each must be refused with its own reason and be unchanged afterwards.
TEST_F(Win32StoreTest, ReadOnlyFileAndFolderInItsPlaceAreLeftAlone) {
  Put(ini, "[Data]\r\nHISCORE=4\r\n");
  const std::wstring wide = fs::path(ini).wstring();
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY);
  // The callback offers "5" for whatever is stored, so the refusal comes from the file's attribute
  // and not from the value being unwanted.
  EXPECT_EQ(platform::UpdatePrivateProfileString(
                "Data", "HISCORE", ini.c_str(),
                [](std::optional<std::string_view>) { return std::string("5"); }),
            platform::ProfileWrite::kReadOnly);
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Best(), "4");

  fs::remove(ini);
  fs::create_directory(ini);
  // A folder cannot be read as settings, so the caller's empty default comes back.
  EXPECT_EQ(Best(), "");
  EXPECT_FALSE(platform::WritePrivateProfileStringA("Data", "HISCORE", "5", ini.c_str()));
  EXPECT_TRUE(fs::is_directory(ini));
  EXPECT_EQ(files->Open(ini)->CanReplace().message, "it is a folder");
}

TEST_F(Win32StoreTest, UserFolderFromAppDataAndPathsWithBackslashes) {
  const char* before = std::getenv("APPDATA");
  // Copied, because changing the environment may invalidate the pointer getenv returned.
  const std::string saved = before ? before : "";
  SetEnvironment("APPDATA", dir.path().c_str());
  EXPECT_EQ(files->UserConfigFolder(), dir.path() + "\\Gorotta");
  EXPECT_TRUE(files->MakeUserConfigFolder().ok());
  EXPECT_TRUE(fs::is_directory(dir.path() + "\\Gorotta"));
  // A relative value is no folder to trust; the system's own is asked instead.
  // What stands in the way is named, not "No such file or directory".
  const std::string file = dir.path() + "\\appdata";
  // An empty file where the application data folder should be: no folder can be made beneath it.
  Put(file, "");
  SetEnvironment("APPDATA", file.c_str());
  EXPECT_EQ(files->MakeUserConfigFolder().message, file + " is a file, not a folder");
  SetEnvironment("APPDATA", "relative");
  // The expected folder differs from machine to machine, so the test checks its last part and that
  // the relative value was not used.
  EXPECT_TRUE(files->UserConfigFolder().ends_with("\\Gorotta")) << files->UserConfigFolder();
  EXPECT_NE(files->UserConfigFolder(), "relative\\Gorotta");
  // Put back before the ASSERT below, which could leave the test early; the EXPECTs above cannot.
  SetEnvironment("APPDATA", before ? saved.c_str() : nullptr);

  // A drive's root already ends in a backslash, so joining must not add a second one.
  EXPECT_EQ(files->Join("C:\\Games", "gorotta.ini"), "C:\\Games\\gorotta.ini");
  EXPECT_EQ(files->Join("C:\\", "gorotta.ini"), "C:\\gorotta.ini");
  // Japanese folder names go through as UTF-8.
  const std::string japanese = dir.path() + "\\\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0";
  // Widened explicitly: a narrow string given to fs::path is read in the system's narrow encoding,
  // which need not be UTF-8.
  ASSERT_TRUE(fs::create_directory(fs::path(*platform::win32::Widen(japanese))));
  EXPECT_TRUE(platform::WritePrivateProfileStringA("Data", "HISCORE", "3",
                                                   (japanese + "\\gorotta.ini").c_str()));
  char buffer[8];
  // Written through a backslash and read back through a slash, so both spellings have to reach the
  // same file.
  platform::GetPrivateProfileStringA("Data", "HISCORE", "", buffer, sizeof buffer,
                                     (japanese + "/gorotta.ini").c_str());
  EXPECT_STREQ(buffer, "3");
}

// ---- Whose the folders, links and files are

namespace win = platform::win32;
using Trust = win::Trust;

// A SID from its text form.
class Sid {
 public:
  // Takes a two-letter alias such as "BA" or the full "S-1-..." form. A text that cannot be
  // converted leaves sid_ null.
  explicit Sid(const wchar_t* text) { ConvertStringSidToSidW(text, &sid_); }
  // The conversion allocates with LocalAlloc, so LocalFree is its counterpart; it accepts null.
  ~Sid() { LocalFree(sid_); }
  Sid(const Sid&) = delete;
  Sid& operator=(const Sid&) = delete;
  // Lets a Sid stand wherever a Win32 call or an Ace wants a PSID. The pointer is borrowed, so the
  // Sid must outlive its use.
  operator PSID() const { return sid_; }

 private:
  PSID sid_ = nullptr;
};

// One entry of an access list. `who` is borrowed, and flags of 0 make the entry count for the
// object itself.
struct Ace {
  bool allow;
  PSID who;
  ACCESS_MASK mask;
  BYTE flags = 0;
};
// INHERIT_ONLY_ACE takes the entry out of force on the folder itself; the other two flags hand it
// on to files and folders made inside.
constexpr BYTE kForWhatIsMadeInside = INHERIT_ONLY_ACE | OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// A security descriptor as the system hands it out: an owner, and an access list (nullopt: a
// null list, as a FAT drive has).
win::Security MakeSecurity(PSID owner, const std::optional<std::vector<Ace>>& aces) {
  // The absolute form merely points at the owner and the list. It is packed at the end into a
  // self-relative block, which holds copies of both and so outlives them.
  SECURITY_DESCRIPTOR absolute;
  InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorOwner(&absolute, owner, FALSE);
  std::vector<std::byte> list(2048);
  auto* acl = reinterpret_cast<ACL*>(list.data());
  if (aces) {
    InitializeAcl(acl, static_cast<DWORD>(list.size()), ACL_REVISION);
    // Entries are added in the order given. Windows reads a list from the top, so a denial placed
    // first has to stay first.
    for (const Ace& ace : *aces) {
      ace.allow ? AddAccessAllowedAceEx(acl, ACL_REVISION, ace.flags, ace.mask, ace.who)
                : AddAccessDeniedAceEx(acl, ACL_REVISION, ace.flags, ace.mask, ace.who);
    }
  }
  // A list that is present but null grants everyone everything, unlike an empty list, which grants
  // nobody anything.
  SetSecurityDescriptorDacl(&absolute, TRUE, aces ? acl : nullptr, FALSE);
  DWORD n = 0;
  // This call has no buffer and is expected to fail; it sets n to the size needed for the second
  // one.
  MakeSelfRelativeSD(&absolute, nullptr, &n);
  win::Security security(n);
  // An empty result tells the caller that the descriptor could not be built.
  if (!MakeSelfRelativeSD(&absolute, security.data(), &n)) security.clear();
  return security;
}

// The accounts the cases are made of. Each Sid frees its memory with this object, so a Users has
// to live as long as the Ace entries that point into it, but not as long as a finished
// win::Security.
struct Users {
  PSID user = win::CurrentUser();
  Sid admins{L"BA"}, system{L"SY"}, everyone{L"WD"}, users{L"BU"}, authenticated{L"AU"};
  Sid installer{L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"};
  Sid other{L"S-1-5-21-1111-2222-3333-1001"};
};

// Builds a descriptor for each case and has Judge rule on it without touching a disk. For a folder
// both owner and access list count; for a file the owner decides, so a file open to Everyone still
// passes.
TEST(Win32StoreTrust, OwnerAndAccessListDecideWhetherTheStoreGoesThrough) {
  const Users u{};
  ASSERT_NE(u.user, nullptr);
  const Ace mine{true, u.user, FILE_ALL_ACCESS};
  // Reading and running by others must not count as a right to change the folder.
  const Ace read_all{true, u.everyone, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE};
  struct Case {
    const char* what;
    PSID owner;
    std::optional<std::vector<Ace>> aces;
    bool folder;
    Trust trust;
  };
  // The order of entries matters in the "refused to Everyone first" case: Everyone includes Users,
  // so the denial of FILE_ADD_FILE wins over the later grant. A folder with a null list is
  // reported as writable by others even when its owner is foreign too.
  const Case cases[] = {
      {"the user's folder", u.user, {{mine, read_all}}, true, Trust::kTrusted},
      {"Administrators'", u.admins, {{mine}}, true, Trust::kTrusted},
      {"SYSTEM's", u.system, {{mine}}, true, Trust::kTrusted},
      {"TrustedInstaller's", u.installer, {{mine}}, true, Trust::kTrusted},
      {"another user's folder", u.other, {{mine}}, true, Trust::kOtherOwner},
      {"another user's file", u.other, {{mine}}, false, Trust::kOtherOwner},
      {"an administrator's file", u.admins, {{mine}}, false, Trust::kTrusted},
      {"Everyone may add files",
       u.user,
       {{mine, {true, u.everyone, FILE_ADD_FILE}}},
       true,
       Trust::kOthersMayWrite},
      {"Users may write",
       u.user,
       {{mine, {true, u.users, FILE_GENERIC_WRITE}}},
       true,
       Trust::kOthersMayWrite},
      {"Authenticated Users may change it (a shared drive's folder)",
       u.user,
       {{mine, {true, u.authenticated, FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE}}},
       true,
       Trust::kOthersMayWrite},
      {"Everyone may change its access list",
       u.user,
       {{mine, {true, u.everyone, WRITE_DAC}}},
       true,
       Trust::kOthersMayWrite},
      {"a null list", u.user, std::nullopt, true, Trust::kOthersMayWrite},
      {"a null list, another user's", u.other, std::nullopt, true, Trust::kOthersMayWrite},
      // As C:\ has it: users may make folders in it, and change only what is made inside.
      {"a drive's root",
       u.system,
       {{mine,
         {true, u.authenticated, FILE_ADD_SUBDIRECTORY},
         {true, u.authenticated, FILE_GENERIC_WRITE, kForWhatIsMadeInside}}},
       true,
       Trust::kTrusted},
      {"refused to Everyone first",
       u.user,
       {{{false, u.everyone, FILE_ADD_FILE}, {true, u.users, FILE_ADD_FILE}, mine}},
       true,
       Trust::kTrusted},
      {"a file every user may write",
       u.user,
       {{mine, {true, u.everyone, FILE_ALL_ACCESS}}},
       false,
       Trust::kTrusted},
  };
  for (const Case& c : cases) {
    const win::Security security = MakeSecurity(c.owner, c.aces);
    ASSERT_FALSE(security.empty()) << c.what;
    EXPECT_EQ(win::Judge(security, c.folder, u.user), c.trust) << c.what;
  }
  EXPECT_EQ(win::Judge({}, true, u.user), Trust::kUnknown) << "unreadable";
}

TEST_F(Win32StoreTest, SystemGivesTheUserHisOwnFilesAndFolders) {
  // Under Wine every file is the user's: the other owners are shown through the seam below.
  Put(ini, "[Data]\r\nHISCORE=1\r\n");
  for (const std::string& path : {ini, dir.path()}) {
    // READ_CONTROL is the right needed to read an owner and access list, and
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder.
    const HANDLE object =
        CreateFileW(fs::path(path).wstring().c_str(), READ_CONTROL, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(object, INVALID_HANDLE_VALUE) << path;
    const win::Security security = win::QuerySecurity(object);
    CloseHandle(object);
    ASSERT_FALSE(security.empty()) << path;
    // Will point into `security`, so it is not freed and is valid as long as that is.
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(
        GetSecurityDescriptorOwner(const_cast<std::byte*>(security.data()), &owner, &defaulted));
    ASSERT_NE(owner, nullptr) << path;
    EXPECT_TRUE(EqualSid(owner, win::CurrentUser())) << path;
    // The second argument says whether the object is a folder, which is true for the second path
    // of the loop.
    EXPECT_EQ(win::Judge(security, path == dir.path(), win::CurrentUser()), Trust::kTrusted)
        << path;
  }
}

// Which object a handle is open on.
std::optional<std::pair<DWORD, std::uint64_t>> IdentityOf(HANDLE object) {
  // The volume's serial number and the file's index on it together name an object whatever path
  // led to it. The index comes in two halves: high 1 and low 2 make 4294967298.
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(object, &info)) return std::nullopt;
  return std::pair(info.dwVolumeSerialNumber,
                   (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
}

std::optional<std::pair<DWORD, std::uint64_t>> IdentityOf(const std::string& path) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself and not what it leads to, so a link and its
  // target have different identities. Sharing everything keeps this short look from getting in
  // another handle's way.
  const HANDLE object =
      CreateFileW(fs::path(path).wstring().c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (object == INVALID_HANDLE_VALUE) return std::nullopt;
  auto identity = IdentityOf(object);
  CloseHandle(object);
  return identity;
}

// The system's store, but seeing `security` on the object at `path`.
std::unique_ptr<platform::FileStore> StoreSeeing(const std::string& path,
                                                 const win::Security& security) {
  // Taken once, so the object must already exist. It is known by identity, not by path, so it is
  // recognised however the store comes to it.
  const auto planted = IdentityOf(path);
  EXPECT_TRUE(planted) << path;
  // The store asks this function about the handles it opens: the planted object gets the made-up
  // security, others their real one. Both captures are copies, because the store outlives this
  // call.
  return win::MakeWin32FileStore([planted, security](HANDLE object) {
    return IdentityOf(object) == planted ? security : win::QuerySecurity(object);
  });
}

// Whether a link could be made (Wine 8 says it made one, and makes nothing).
bool MakeFolderLink(const std::string& link, const std::string& target) {
  const std::wstring wide = fs::path(link).wstring();
  // The return value is passed over on purpose; the attributes asked for below show whether a link
  // is really there. They are the link's own, as GetFileAttributesW does not follow it.
  CreateSymbolicLinkW(wide.c_str(), fs::path(target).wstring().c_str(),
                      SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A settings file in a folder `inner` of the test's own, and the stores that see another
// owner or access list on one object on its way.
class Win32StoreTrustTest : public Win32StoreTest {
 protected:
  // One object with a made-up owner and list, the path by which the store is opened, and what must
  // come of it. Reading and storing are separate: a foreign folder stops the store but not the
  // reading, while a foreign link stops both.
  struct Case {
    std::string planted_on;  // the object with the security below
    PSID owner;
    std::vector<Ace> aces;
    std::string opened;  // the path the store opens
    std::string why;     // empty: the store goes ahead
    bool readable;
  };

  void SetUp() override {
    Win32StoreTest::SetUp();
    ASSERT_TRUE(fs::create_directory(inner));
    Put(file, planted);
  }

  // Runs each case against a store of its own: loads the file, tries an update, and compares
  // outcome, reason and the bytes on disk.
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.planted_on + " opened as " + c.opened);
      const auto store = StoreSeeing(c.planted_on, MakeSecurity(c.owner, c.aces));
      platform::SetFileStore(store.get());
      std::string content;
      const StoreResult loaded = store->Open(c.opened)->Load(1024, &content);
      EXPECT_EQ(loaded.ok(), c.readable) << loaded.message;
      if (c.readable) {
        EXPECT_EQ(content, planted);
      }
      const std::unique_ptr<platform::StoredFile> opened = store->Open(c.opened);
      // The verdict of CanReplace is handed in with the opened file, and its message is expected
      // back as update.why.
      const platform::ProfileUpdate update =
          platform::UpdatePrivateProfileString("Data", "HISCORE", *opened, opened->CanReplace(),
                                               [](std::optional<std::string_view>) { return "7"; });
      if (c.why.empty()) {
        EXPECT_EQ(update.outcome, platform::ProfileWrite::kWritten) << update.why;
        EXPECT_EQ(Slurp(file), "[Data]\r\nHISCORE=7\r\n");
        // Puts the first content back, so that the next case starts from the same file.
        Put(file, planted);
      } else {
        EXPECT_EQ(update.outcome, platform::ProfileWrite::kNotOwn);
        EXPECT_EQ(update.why, c.why);
        // Replace must refuse by itself too, for a caller that has not asked CanReplace first.
        EXPECT_EQ(store->Open(c.opened)->Replace("x").status, StoreResult::Status::kNotOwn);
        EXPECT_EQ(Slurp(file), planted);
      }
    }
  }

  // The order of these members counts: `file` is built from `inner`, and `mine` points at the
  // user's SID taken from `u`.
  const Users u{};
  const std::string inner = dir.path() + "\\inner";
  const std::string file = inner + "\\gorotta.ini";
  const std::string planted = "[Data]\r\nHISCORE=1\r\n";
  const std::vector<Ace> mine{{true, u.user, FILE_ALL_ACCESS}};
};

TEST_F(Win32StoreTrustTest, OtherUsersFoldersAndFilesAreNeverStoredInto) {
  const std::vector<Ace> users_write{{true, u.user, FILE_ALL_ACCESS},
                                     {true, u.users, FILE_GENERIC_WRITE}};
  // Both the file's own folder and the one above it are planted on in turn, so the check has to
  // climb the path. Administrators and SYSTEM are accepted as owners, as in the table above.
  Check({
      {inner, u.other, mine, file, "the folder " + inner + " belongs to another user", true},
      {dir.path(), u.other, mine, file, "the folder " + dir.path() + " belongs to another user",
       true},
      {inner, u.user, users_write, file, "other users may change the folder " + inner, true},
      {file, u.other, mine, file, "it belongs to another user", true},
      {file, u.admins, mine, file, "", true},
      {inner, u.system, mine, file, "", true},
  });
}

TEST_F(Win32StoreTrustTest, OtherUsersLinksAreNeverFollowed) {
  const std::string link = dir.path() + "\\link";
  if (!MakeFolderLink(link, inner)) GTEST_SKIP() << "no link can be made here (Wine 8)";
  const std::string through = link + "\\gorotta.ini";
  // The store is opened through the link each time, while the made-up owner sits first on the link
  // and then on the folder behind it.
  Check({
      {link, u.other, mine, through, "the link " + link + " belongs to another user", false},
      {link, u.user, mine, through, "", true},
      // Past the link, the folder it leads to counts.
      {inner, u.other, mine, through, "the folder " + inner + " belongs to another user", true},
  });
}

TEST_F(Win32StoreTest, NewFileEndsItsLinesWithCrLfAndAnOldOneKeepsItsOwn) {
  EXPECT_TRUE(platform::WritePrivateProfileStringA("Data", "HISCORE", "1", ini.c_str()));
  EXPECT_EQ(Slurp(ini), "[Data]\r\nHISCORE=1\r\n");
  // With bare line feeds in the file, both a changed line and an added one must end the same way.
  Put(ini, "[Data]\nHISCORE=1\n");
  EXPECT_TRUE(platform::WritePrivateProfileStringA("Data", "HISCORE", "2", ini.c_str()));
  EXPECT_TRUE(platform::WritePrivateProfileStringA("Data", "Name", "x", ini.c_str()));
  EXPECT_EQ(Slurp(ini), "[Data]\nHISCORE=2\nName=x\n");
}

// ---- Where an installed copy is

std::wstring KnownFolderPath(REFKNOWNFOLDERID id) {
  wchar_t* known = nullptr;
  std::wstring path;
  // KF_FLAG_CREATE has the system make the folder if it is missing. A failure leaves the path
  // empty, which callers test for.
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &known))) path = known;
  // Has to be freed whether or not the call succeeded; null is accepted.
  CoTaskMemFree(known);
  return path;
}

TEST_F(Win32StoreTest, InstallFoldersAreFoundWhereverTheirSpellingLeads) {
  const fs::path programs = KnownFolderPath(FOLDERID_ProgramFiles);
  // Where the system names no per-user programs folder (Wine), Windows's place for it.
  fs::path user_programs = KnownFolderPath(FOLDERID_UserProgramFiles);
  if (user_programs.empty())
    user_programs = fs::path(KnownFolderPath(FOLDERID_LocalAppData)) / "Programs";
  ASSERT_FALSE(programs.empty());
  // The process number keeps test programs running at the same time out of each other's folders.
  const std::string name = "GorottaTest-" + std::to_string(GetCurrentProcessId());
  const fs::path installed = programs / name;
  const fs::path per_user = user_programs / name;
  // Beside the programs folder, not in it, though its path begins with the same text, as
  // "C:\Program Files Extra" does with "C:\Program Files". A plain comparison of beginnings would
  // wrongly accept it.
  const fs::path beside = programs.string() + " Extra" + "\\" + name;
  for (const fs::path& folder : {installed, per_user, beside}) fs::create_directories(folder);
  // Removes the folders however the test ends. The error code keeps remove_all from throwing out
  // of a destructor.
  struct Removed {
    std::vector<fs::path> paths;
    ~Removed() {
      std::error_code ignored;
      for (const fs::path& p : paths) fs::remove_all(p, ignored);
    }
  } removed{{installed, per_user, beside.parent_path()}};
  wchar_t short_name[MAX_PATH];
  // Gives 0 on failure, and the size needed, above MAX_PATH, when the buffer is too small; in both
  // cases short_name is not usable and its case is left out below.
  const DWORD n = GetShortPathNameW(installed.wstring().c_str(), short_name, MAX_PATH);
  const std::string link = dir.path() + "\\link";
  const bool links = MakeFolderLink(link, installed.string());
  struct Case {
    std::string folder;
    bool install;
  };
  std::vector<Case> cases = {
      {installed.string(), true},
      {programs.string(), true},
      {"\\\\?\\" + installed.string(), true},
      {installed.string() + "/", true},
      {per_user.string(), true},
      {beside.string(), false},
      {dir.path(), false},
  };
  if (n > 0 && n < MAX_PATH) cases.push_back({platform::win32::Narrow(short_name), true});
  if (links) cases.push_back({link, true});
  for (const Case& c : cases) EXPECT_EQ(files->IsInstallFolder(c.folder), c.install) << c.folder;
}

}  // namespace

std::unique_ptr<platform::FileStore> win32_store_tests::StoreWhereEveryoneMayAddFiles(
    const std::string& folder) {
  // May go out of scope on return: the descriptor holds copies of the SIDs, and the store holds a
  // copy of the descriptor. The folder has to exist already, since StoreSeeing identifies it here.
  const Users u{};
  return StoreSeeing(
      folder,
      MakeSecurity(u.user, {{{true, u.user, FILE_ALL_ACCESS}, {true, u.everyone, FILE_ADD_FILE}}}));
}
