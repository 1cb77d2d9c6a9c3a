// The Windows settings store: what it promises the game, proven on Windows's own calls.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "platform/file_store.h"
#include "platform/profile.h"
#include "platform/win32/utf16.h"
#include "tests/unit/test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::StoreResult;
using testing_support::Put;
using testing_support::SetEnvironment;
using testing_support::Slurp;
using testing_support::TempDir;

// gorotta_store_copy, beside this test program.
std::wstring StoreCopyProgram() {
  // The returned length leaves out the terminator, so the path is built from exactly n characters
  // before its last part is swapped for the helper's name.
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return (fs::path(std::wstring(self, n)).parent_path() / L"gorotta_store_copy.exe").wstring();
}

// Another process storing into the same settings file; killed if still running at the end.
class StoreCopy {
 public:
  explicit StoreCopy(const std::wstring& arguments) {
    const std::wstring program = StoreCopyProgram();
    // The program path is quoted because it may contain spaces, and it becomes argv[0], so the
    // arguments start at argv[1]. The string is not const because CreateProcessW may write into
    // its command line.
    std::wstring command = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &process_);
  }
  // Without a started process there are no handles to close. Killing a copy that has already ended
  // changes nothing, and the wait inside Kill then returns at once.
  ~StoreCopy() {
    if (!started_) return;
    Kill();
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  // A second owner would close the same handles twice.
  StoreCopy(const StoreCopy&) = delete;
  StoreCopy& operator=(const StoreCopy&) = delete;

  bool started() const { return started_; }
  // The exit status, or STILL_ACTIVE when it has not ended within `timeout`.
  DWORD Wait(std::chrono::milliseconds timeout) {
    // A zero timeout only polls. The result of the wait is not needed, since the exit status
    // itself tells whether the process is still running.
    WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout.count()));
    DWORD status = STILL_ACTIVE;
    GetExitCodeProcess(process_.hProcess, &status);
    return status;
  }
  // Ends it at once, as a crash would: no code of its own runs any more.
  void Kill() {
    TerminateProcess(process_.hProcess, 9);
    // TerminateProcess may return before the process is gone, so this waits for its real end;
    // otherwise a test could go on beside a copy that is still alive.
    WaitForSingleObject(process_.hProcess, INFINITE);
  }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// Routes the platform's profile functions to the real Windows store, working on a settings file in
// a fresh folder for each test. SetFileStore is handed a raw pointer while the fixture keeps
// ownership, so TearDown unsets it before the members are destroyed.
class Win32StoreTest : public testing::Test {
 protected:
  void SetUp() override { platform::SetFileStore(files.get()); }
  void TearDown() override { platform::SetFileStore(nullptr); }

  // The default is empty, so a missing file or key gives "" and cannot be mistaken for a stored
  // number.
  std::string Best() {
    char buffer[64];
    platform::GetPrivateProfileStringA("Data", "HISCORE", "", buffer, sizeof buffer, ini.c_str());
    return buffer;
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Order matters: ini is built from dir, and since members are destroyed in reverse, the store
  // goes before the folder is removed.
  TempDir dir;
  const std::string ini = dir.path() + "\\gorotta.ini";
  const std::unique_ptr<platform::FileStore> files = platform::MakeSystemFileStore();
};

// One copy stores 1, 3, ... 299 and the other 2, 4, ... 300, both into the same file. Each exits
// with 0 only if it never read back less than it had just stored, so a lost update shows up either
// there or in the final 300.
TEST_F(Win32StoreTest, TwoCopiesStoringAtOnceNeverLowerTheBest) {
  const std::wstring folder = L"\"" + fs::path(dir.path()).wstring() + L"\"";
  StoreCopy odd(folder + L" 1 2 150");
  StoreCopy even(folder + L" 2 2 150");
  ASSERT_TRUE(odd.started() && even.started()) << GetLastError();
  EXPECT_EQ(odd.Wait(std::chrono::seconds(60)), 0u);
  EXPECT_EQ(even.Wait(std::chrono::seconds(60)), 0u);
  EXPECT_EQ(Best(), "300");
  EXPECT_EQ(Names(), std::set<std::string>{"gorotta.ini"}) << "a temporary file was left";
}

TEST_F(Win32StoreTest, CopyKilledBeforeTheMoveLeavesTheOldFileWholeAndNoLeftover) {
  const std::string old = "[Data]\r\nHISCORE=5\r\n";
  Put(ini, old);
  // With "hang" the copy creates the ready file from its before_rename hook and then sleeps for an
  // hour, so its 9 is written out but not yet moved into place.
  StoreCopy copy(L"\"" + fs::path(dir.path()).wstring() + L"\" 9 hang");
  ASSERT_TRUE(copy.started()) << GetLastError();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(dir.path() + "\\ready") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Still active after a zero wait shows that the copy is held in its hook and has not exited
  // early, which the checks below rely on.
  ASSERT_EQ(copy.Wait(std::chrono::milliseconds(0)), static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(Slurp(ini), old);
  const std::set<std::string> with_its_temporary = Names();
  ASSERT_EQ(with_its_temporary.size(), 3u) << "the file, ready and the copy's temporary file";

  // A store meanwhile spares the live copy's temporary file.
  EXPECT_TRUE(platform::WritePrivateProfileStringA("Data", "HISCORE", "7", ini.c_str()));
  EXPECT_EQ(Names(), with_its_temporary);

  copy.Kill();
  // The copy's 9 never took the place of the settings file, so the 7 stored meanwhile stands.
  EXPECT_EQ(Best(), "7");
  EXPECT_EQ(Names(), with_its_temporary) << "a crash leaves its temporary file";
  // With its owner dead, the leftover is expected to go with the next store; only the settings
  // file and the ready marker remain.
  EXPECT_TRUE(platform::WritePrivateProfileStringA("Data", "HISCORE", "8", ini.c_str()));
  EXPECT_EQ(Names(), (std::set<std::string>{"gorotta.ini", "ready"}));
  EXPECT_EQ(Slurp(ini), "[Data]\r\nHISCORE=8\r\n");
}

TEST_F(Win32StoreTest, LockIsBusyWhileAnotherCopyHoldsIt) {
  auto first = files->Open(ini);
  // The lock belongs to a thread, so the other holder is another thread, as in another copy.
  std::thread other([&] {
    EXPECT_TRUE(first->Lock().ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Dropping the file gives up the lock, and it has to happen on the thread that took it.
    first.reset();
  });
  // Gives the other thread time to take the lock first. It then holds it for roughly 300 ms more,
  // so kStoreLockWait has to stay below that for the busy result to appear.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(files->Open(ini)->Lock().status, StoreResult::Status::kBusy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, platform::kStoreLockWait);
  // Joining first ensures the lock has been released before it is tried again.
  other.join();
  EXPECT_TRUE(files->Open(ini)->Lock().ok()) << "given up with its holder";
}

TEST_F(Win32StoreTest, ReaderHoldingTheFileForAMomentDelaysTheStoreOnly) {
  Put(ini, "[Data]\r\nHISCORE=1\r\n");
  // Opened as most programs open a file to read it: sharing reads and writes, not deletion.
  const HANDLE reader =
      CreateFileW(fs::path(ini).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Without delete sharing, this handle keeps the file from being replaced. The store therefore
  // has to keep trying until the other thread closes it after about 30 ms.
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  std::thread closer([reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    CloseHandle(reader);
  });
  EXPECT_TRUE(platform::WritePrivateProfileStringA("Data", "HISCORE", "2", ini.c_str()));
  closer.join();
  EXPECT_EQ(Best(), "2");
  EXPECT_EQ(Names(), std::set<std::string>{"gorotta.ini"});
}

TEST_F(Win32StoreTest, ReadOnlyFileAndFolderInItsPlaceAreLeftAlone) {
  Put(ini, "[Data]\r\nHISCORE=4\r\n");
  const std::wstring wide = fs::path(ini).wstring();
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(platform::UpdatePrivateProfileString("Data", "HISCORE", ini.c_str(),
                                                 [](std::string_view) { return std::string("5"); }),
            platform::ProfileWrite::kReadOnly);
  // Made writable again so that the file can be removed below, where a folder of the same name
  // takes its place.
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Best(), "4");

  fs::remove(ini);
  fs::create_directory(ini);
  EXPECT_EQ(Best(), "");
  EXPECT_FALSE(platform::WritePrivateProfileStringA("Data", "HISCORE", "5", ini.c_str()));
  EXPECT_TRUE(fs::is_directory(ini));
  EXPECT_EQ(files->Open(ini)->CanReplace().message, "it is a folder");
}

TEST_F(Win32StoreTest, UserFolderFromAppDataAndPathsWithBackslashes) {
  const char* before = std::getenv("APPDATA");
  // Copied because changing the environment may invalidate the pointer from getenv; afterwards
  // before only tells whether the variable was set. The checks up to the restore are EXPECTs, so a
  // failure does not return early and leave APPDATA changed.
  const std::string saved = before ? before : "";
  SetEnvironment("APPDATA", dir.path().c_str());
  EXPECT_EQ(files->UserConfigFolder(), dir.path() + "\\Gorotta");
  EXPECT_TRUE(files->MakeUserConfigFolder().ok());
  EXPECT_TRUE(fs::is_directory(dir.path() + "\\Gorotta"));
  // A relative value is no folder to trust; the system's own is asked instead.
  SetEnvironment("APPDATA", "relative");
  EXPECT_TRUE(files->UserConfigFolder().ends_with("\\Gorotta")) << files->UserConfigFolder();
  EXPECT_NE(files->UserConfigFolder(), "relative\\Gorotta");
  SetEnvironment("APPDATA", before ? saved.c_str() : nullptr);

  EXPECT_EQ(files->Join("C:\\Games", "gorotta.ini"), "C:\\Games\\gorotta.ini");
  // A folder that already ends in a backslash gets no second one.
  EXPECT_EQ(files->Join("C:\\", "gorotta.ini"), "C:\\gorotta.ini");
  // Japanese folder names go through as UTF-8.
  const std::string japanese = dir.path() + "\\\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0";
  // Widened explicitly, because a narrow string given to fs::path may be read in the active code
  // page instead of as UTF-8.
  ASSERT_TRUE(fs::create_directory(fs::path(*platform::win32::Widen(japanese))));
  EXPECT_TRUE(platform::WritePrivateProfileStringA("Data", "HISCORE", "3",
                                                   (japanese + "\\gorotta.ini").c_str()));
  char buffer[8];
  // Read back through a forward slash, which must reach the same file as the backslash used for
  // the store.
  platform::GetPrivateProfileStringA("Data", "HISCORE", "", buffer, sizeof buffer,
                                     (japanese + "/gorotta.ini").c_str());
  EXPECT_STREQ(buffer, "3");
}

TEST_F(Win32StoreTest, ProgramFilesIsAnInstallFolder) {
  const char* programs = std::getenv("ProgramFiles");
  ASSERT_NE(programs, nullptr);
  const std::string root = programs;
  struct Case {
    std::string folder;
    bool install;
  };
  // The match has to respect whole folder names: with a root of C:\Program Files, "C:\Program
  // Files Extra\Gorotta" begins with the same text but lies outside it. The root itself, forward
  // slashes and a trailing slash still count as inside.
  for (const Case& c :
       {Case{root + "\\Gorotta", true}, Case{root, true}, Case{root + "/Gorotta/", true},
        Case{root + " Extra\\Gorotta", false}, Case{dir.path(), false}}) {
    EXPECT_EQ(files->IsInstallFolder(c.folder), c.install) << c.folder;
  }
}

}  // namespace
