#include "rgn/mod_RGN_Proc.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/profile.h"
#include "platform/runtime.h"
#include "rgn/frm_RGN_Picture.h"
#include "rgn/mod_RGN_Data.h"

namespace rgn::mod_RGN_Proc {

using platform::HRGN;

std::array<RegionRecord, kRegionSlots> RegionTable{};
std::array<UserRegionRecord, kUserRegionSlots> UserRegionTable{};
bool RegionsLoaded = false;

namespace {

// Twips to whole pixels: both sides rounded half to even, the quotient cut toward zero.
int PixelOffset(float twips, int twips_per_pixel) {
  const auto value = static_cast<long long>(platform::RoundHalfEven(twips));
  const auto factor = static_cast<long long>(platform::RoundHalfEven(twips_per_pixel));
  return static_cast<int>(value / factor);
}

// A slot and the bytes it has room for.
struct Slot {
  const platform::RGNDATAHEADER* record;
  uint32_t size;
};

Slot PickRecord(int index) {
  if (index >= kUserRegionBase && index - kUserRegionBase < kUserRegionSlots) {
    const auto& slot = UserRegionTable[static_cast<std::size_t>(index - kUserRegionBase)];
    return {&slot.header, sizeof slot};
  }
  if (index >= 0 && index < kRegionSlots) {
    const auto& slot = RegionTable[static_cast<std::size_t>(index)];
    return {&slot.header, sizeof slot};
  }
  platform::FatalError("Region index " + std::to_string(index) + " is out of range.");
}

}  // namespace

void RGN_LoadData() {
  for (int n = 0; n < kPictureCount; ++n)
    kFillRoutines[n](RegionTable[static_cast<std::size_t>(n)]);
}

HRGN RGN_CreateRegion(int index, float x, float y) {
  const Slot slot = PickRecord(index);
  const platform::XFORM identity{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  // A record that claims more rectangles than its slot holds must not be read past the slot.
  const uint64_t in_use = uint64_t{slot.record->dwSize} + slot.record->nRgnSize;
  const auto bytes = static_cast<uint32_t>(std::min<uint64_t>(in_use, slot.size));
  const HRGN region = platform::ExtCreateRegion(&identity, bytes, slot.record);
  if (region == 0) platform::FatalError("It failed in reading of region data.");
  if (x != 0 || y != 0) {
    platform::OffsetRgn(region, PixelOffset(x, platform::TwipsPerPixelX()),
                        PixelOffset(y, platform::TwipsPerPixelY()));
  }
  return region;
}

void RGN_ShapeWindow(int index, platform::Form& window, float x, float y, bool combine) {
  const HRGN region = RGN_CreateRegion(index, x, y);
  if (combine) {
    const HRGN current = platform::CreateRectRgn(0, 0, 0, 0);
    platform::GetWindowRgn(window.hwnd(), current);
    platform::CombineRgn(region, current, region, platform::RGN_OR);
    platform::DeleteObject(current);
  }
  if (platform::SetWindowRgn(window.hwnd(), region, true) == 0) {
    platform::DeleteObject(region);
    platform::FatalError("It failed in plastic surgery of a window.");
  }
}

void RGN_PaintClipped(int index, platform::Form& target, float x, float y) {
  const HRGN region = RGN_CreateRegion(index, 0, 0);
  platform::OffsetRgn(region, PixelOffset(x, platform::TwipsPerPixelX()),
                      PixelOffset(y, platform::TwipsPerPixelY()));
  platform::SelectClipRgn(target.hdc(), region);
  target.PaintPicture(PictureForm().pPicture(index), x, y);
  platform::SelectClipRgn(target.hdc(), 0);
  platform::DeleteObject(region);
}

void RGN_FitSize(int index, platform::Form& target) {
  if (index == 0) {
    target.SetHeight(345);
    target.SetWidth(480);
  } else if (index == 1) {
    target.SetHeight(495);
    target.SetWidth(1170);
  } else if (index >= 2 && index <= 13) {
    target.SetHeight(900);
    target.SetWidth(480);
  }
}

void RGN_Draw(int index, platform::Form& target, int flags, float x, float y, bool combine) {
  if (!RegionsLoaded) {
    RGN_LoadData();
    RegionsLoaded = true;
  }
  if (!target.AutoRedraw) target.AutoRedraw = true;
  if (flags & RGN_FIT) RGN_FitSize(index, target);
  if (flags & RGN_SHAPE) RGN_ShapeWindow(index, target, x, y, combine);
  target.Cls();
  if (flags & RGN_PAINT) RGN_PaintClipped(index, target, x, y);
}

int RGN_GetDirection() {
  using platform::GetAsyncKeyState;
  int result = 0;
  if (GetAsyncKeyState(platform::VK_UP) != 0) {
    result = 8;
    if (GetAsyncKeyState(platform::VK_RIGHT) != 0) result = 9;
    if (GetAsyncKeyState(platform::VK_LEFT) != 0) result = 7;
  }
  if (GetAsyncKeyState(platform::VK_RIGHT) != 0) result = 6;
  if (GetAsyncKeyState(platform::VK_DOWN) != 0) {
    result = 2;
    if (GetAsyncKeyState(platform::VK_RIGHT) != 0) result = 3;
    if (GetAsyncKeyState(platform::VK_LEFT) != 0) result = 1;
  }
  if (GetAsyncKeyState(platform::VK_LEFT) != 0) result = 4;
  // Clear presses reported after their key's last reading, so no later call sees them.
  GetAsyncKeyState(platform::VK_UP);
  GetAsyncKeyState(platform::VK_RIGHT);
  GetAsyncKeyState(platform::VK_DOWN);
  GetAsyncKeyState(platform::VK_LEFT);
  return result;
}

namespace {

// What a store could not do, each said once a process.
enum Complaint { kLockBusy, kTooLarge, kCannotStore, kComplaints };
std::array<bool, kComplaints> said{};

void SayOnce(Complaint which, const std::string& line) {
  if (said[which]) return;
  said[which] = true;
  std::fprintf(stderr, "gorotta: %s\n", line.c_str());
}

// How long a store waits for another copy of the game to finish its own.
constexpr std::chrono::milliseconds kLockWait{100};

std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Whether a store can go beside the executable. The read-only bit counts for root too.
bool StoresBeside(const std::string& beside) {
  if (Exists(beside)) return platform::ProfileFileWritable(beside.c_str());
  return faccessat(AT_FDCWD, FolderOf(beside).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Creates the folders of `path` that are missing; the XDG base folder is private.
bool MakeFolders(const std::string& path) {
  const std::string folder = FolderOf(path);
  if (folder.empty() || Exists(folder)) return true;
  if (!MakeFolders(folder)) return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The value as RGN_ReadIni hands it on: at most 510 bytes, up to a NUL, without the blanks
// around it.
std::string_view AsRead(std::string_view value) {
  value = value.substr(0, 510);
  value = value.substr(0, value.find('\0'));
  const std::size_t first = value.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string RGN_IniPath() {
  std::string path = platform::AppPath();
  if (path.empty() || path.back() != '/') path += '/';
  return path + platform::AppEXEName() + ".ini";
}

std::string RGN_XdgIniPath() {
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
  return base + "/gorotta/gorotta.ini";
}

std::string RGN_IniPathToRead() {
  const std::string beside = RGN_IniPath();
  if (StoresBeside(beside)) return beside;
  const std::string xdg = RGN_XdgIniPath();
  return !xdg.empty() && Exists(xdg) ? xdg : beside;
}

std::string RGN_IniPathToStore() {
  const std::string beside = RGN_IniPath();
  if (StoresBeside(beside)) return beside;
  const std::string xdg = RGN_XdgIniPath();
  return xdg.empty() ? beside : xdg;
}

std::string RGN_ReadIni(std::string_view section, std::string_view key) {
  const std::string path = RGN_IniPathToRead();
  std::string buffer(512, ' ');
  platform::GetPrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                                     nullptr, buffer.data(), 511, path.c_str());
  const std::size_t nul = buffer.find('\0');
  if (nul == std::string::npos) return {};
  return std::string(AsRead(std::string_view(buffer).substr(0, nul)));
}

bool RGN_WriteIni(std::string_view section, std::string_view key, std::string_view value) {
  const std::string path = RGN_IniPathToStore();
  MakeFolders(path);
  return platform::WritePrivateProfileStringA(section, key, value, path.c_str());
}

bool RGN_StoreIniIf(std::string_view section, std::string_view key, std::string_view value,
                    const std::function<bool(std::string_view stored)>& better) {
  const std::string path = RGN_IniPathToStore();
  const std::string read_path = RGN_IniPathToRead();
  MakeFolders(path);
  const platform::ProfileFolderLock lock(FolderOf(path), kLockWait);
  if (lock.state() == platform::ProfileFolderLock::State::kBusy) {
    SayOnce(kLockBusy, "another copy of the game held the settings file " + path +
                           " too long; a best streak was not stored");
    return false;
  }
  // Without locks on this file system the store goes on as it would have without them.
  bool wanted = false;
  auto decide = [&](std::string_view stored) -> std::optional<std::string> {
    wanted = better(AsRead(stored));
    if (!wanted) return std::nullopt;
    return std::string(value);
  };
  platform::ProfileWrite result;
  if (read_path != path) {
    // The first store of an installed copy: the stored value is the read-only one beside the
    // executable, and the new file starts from nothing.
    const std::string stored = RGN_ReadIni(section, key);
    result = platform::UpdatePrivateProfileString(section, key, path.c_str(),
                                                  [&](std::string_view) { return decide(stored); });
  } else {
    result = platform::UpdatePrivateProfileString(section, key, path.c_str(), decide);
  }
  switch (result) {
    case platform::ProfileWrite::kWritten:
      return true;
    case platform::ProfileWrite::kUnchanged:
      return wanted;
    case platform::ProfileWrite::kTooLarge:
      SayOnce(kTooLarge, "the settings file " + path +
                             " is larger than 16 MB; it is read but never rewritten, so a best "
                             "streak was not stored");
      return false;
    case platform::ProfileWrite::kReadOnly:
      SayOnce(kCannotStore, "cannot store the best streak: " + path + " is read-only");
      return false;
    case platform::ProfileWrite::kInvalid:
      return false;
    case platform::ProfileWrite::kFailed:
      break;
  }
  SayOnce(kCannotStore, "cannot store the best streak in " + path + ": " + std::strerror(errno));
  return false;
}

void RGN_ResetForTests() {
  said = {};
  RegionTable = {};
  UserRegionTable = {};
  RegionsLoaded = false;
}

}  // namespace rgn::mod_RGN_Proc
