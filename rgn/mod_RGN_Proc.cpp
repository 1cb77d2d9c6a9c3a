#include "rgn/mod_RGN_Proc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_store.h"
#include "platform/profile.h"
#include "platform/quoted.h"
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
  return Files().Open(path)->Load(0, &ignored).status != platform::StoreResult::Status::kMissing;
}

// Whether a store can go beside the executable: never for an installed copy, which shares its
// folder with other programs; otherwise where the file (or, until there is one, its folder) is
// the user's to write. The read-only bit counts for root too.
platform::StoreResult StoreBeside(const std::string& beside) {
  if (Files().IsInstallFolder(platform::AppPath())) {
    return {platform::StoreResult::Status::kFailed, "an installed copy"};
  }
  return Files().Open(beside)->CanReplace();
}

// The value as RGN_ReadIni hands it on: at most 510 bytes, up to a NUL, without the spaces
// around it.
std::string_view AsRead(std::string_view value) {
  value = value.substr(0, 510);
  value = value.substr(0, value.find('\0'));
  const std::size_t first = value.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return value.substr(first, value.find_last_not_of(' ') - first + 1);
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

}  // namespace

std::string RGN_IniPath() {
  return Files().Join(platform::AppPath(), platform::AppEXEName() + ".ini");
}

std::string RGN_XdgIniPath() {
  const std::string folder = Files().UserConfigFolder();
  return folder.empty() ? std::string() : Files().Join(folder, "gorotta.ini");
}

std::string RGN_IniPathToRead() {
  std::string beside = RGN_IniPath();
  const platform::StoreResult there = StoreBeside(beside);
  if (there.ok()) return beside;
  std::string xdg = RGN_XdgIniPath();
  // A file that is not the user's never decides the user's best, even before there is a file
  // of the user's own.
  if (there.status == platform::StoreResult::Status::kNotOwn) return xdg;
  return !xdg.empty() && Exists(xdg) ? xdg : beside;
}

std::string RGN_IniPathToStore() {
  std::string beside = RGN_IniPath();
  const platform::StoreResult there = StoreBeside(beside);
  if (there.ok()) return beside;
  std::string xdg = RGN_XdgIniPath();
  if (xdg.empty()) return beside;
  if (there.status == platform::StoreResult::Status::kNotOwn) {
    SayOnce(kNotBeside,
            "the best streak is kept in " + xdg + ", not in " + beside + ": " + there.message);
  }
  return xdg;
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

namespace {

// The folder of the XDG file is made when the store goes there.
platform::StoreResult PrepareFolder(const std::string& path) {
  if (path != RGN_XdgIniPath()) return {};
  return Files().MakeUserConfigFolder();
}

}  // namespace

bool RGN_WriteIni(std::string_view section, std::string_view key, std::string_view value) {
  const std::string path = RGN_IniPathToStore();
  if (!PrepareFolder(path).ok()) return false;
  return platform::WritePrivateProfileStringA(section, key, value, path.c_str());
}

bool RGN_StoreIniIf(std::string_view section, std::string_view key, std::string_view value,
                    const std::function<bool(std::string_view stored)>& better) {
  const std::string path = RGN_IniPathToStore();
  const std::string read_path = RGN_IniPathToRead();
  if (const platform::StoreResult folder = PrepareFolder(path); !folder.ok()) {
    SayOnce(kCannotStore, "cannot store the best streak in " + path + ": " + folder.message);
    return false;
  }
  const std::unique_ptr<platform::StoredFile> file = Files().Open(path);
  if (const platform::StoreResult held = file->Lock();
      held.status == platform::StoreResult::Status::kBusy) {
    SayOnce(kLockBusy, "a best streak was not stored in " + path + ": " + held.message);
    return false;
  }
  bool wanted = false;
  auto decide = [&](std::string_view stored) -> std::optional<std::string> {
    wanted = better(AsRead(stored));
    if (!wanted) return std::nullopt;
    return std::string(value);
  };
  platform::ProfileUpdate result;
  if (read_path != path) {
    // The first store of an installed copy: the stored value is the read-only one beside the
    // executable, and the new file starts from nothing.
    const std::string stored = RGN_ReadIni(section, key);
    result = platform::UpdatePrivateProfileString(section, key, *file,
                                                  [&](std::string_view) { return decide(stored); });
  } else {
    result = platform::UpdatePrivateProfileString(section, key, *file, decide);
  }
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

void RGN_ResetForTests() {
  said = {};
  RegionTable = {};
  UserRegionTable = {};
  RegionsLoaded = false;
}

}  // namespace rgn::mod_RGN_Proc
