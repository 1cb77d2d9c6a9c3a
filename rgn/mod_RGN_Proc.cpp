/*
 * Turns a picture index into a window region, then uses it to cut a form to shape and to clip the
 * picture painted on it. RGN_Draw drives this: its first run fills the shared region table, then
 * it sizes, shapes, clears and paints as the flags ask. Shaping and painting each build their own
 * region from the table, so it must be filled before them. The arrow-key polling and the settings
 * access share none of this state.
 */
#include "rgn/mod_RGN_Proc.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/profile.h"
#include "platform/runtime.h"
#include "rgn/frm_RGN_Picture.h"
#include "rgn/mod_RGN_Data.h"
#include "rgn/settings.h"

namespace rgn::mod_RGN_Proc {

using platform::HRGN;

std::array<RegionRecord, kRegionSlots> RegionTable{};
std::array<UserRegionRecord, kUserRegionSlots> UserRegionTable{};
bool RegionsLoaded = false;

namespace {

// Twips to whole pixels: both sides rounded half to even, the quotient cut toward zero.
int PixelOffset(float twips, int twips_per_pixel) {
  // With 15 twips per pixel, 100 twips give 6 pixels and -100 give -6.
  const auto value = static_cast<long long>(platform::RoundHalfEven(twips));
  const auto factor = static_cast<long long>(platform::RoundHalfEven(twips_per_pixel));
  return static_cast<int>(value / factor);
}

// A slot and the bytes it has room for.
struct Slot {
  const platform::RGNDATAHEADER* record;
  uint32_t size;
};

// User indexes are tried first, then the built-in slots. A negative or unclaimed index ends in
// FatalError, which must not return, as there is no slot to hand back.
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
  // The sum is taken in 64 bits because 32 + 0xFFFFFFF0 would wrap to 16 in 32 bits and slip under
  // the limit.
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
    // GetWindowRgn needs an existing region to copy into. If it copies nothing, this one stays
    // empty and the union is the new shape alone.
    const HRGN current = platform::CreateRectRgn(0, 0, 0, 0);
    platform::GetWindowRgn(window.hwnd(), current);
    platform::CombineRgn(region, current, region, platform::RGN_OR);
    platform::DeleteObject(current);
  }
  // Once SetWindowRgn succeeds the system owns the region, so it is deleted here only on failure.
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
  // pPicture takes 0 to 13 only, so painting with any other index is a fatal error.
  target.PaintPicture(PictureForm().pPicture(index), x, y);
  // The clip comes off again so that later drawing on this hdc is not cut to the shape.
  platform::SelectClipRgn(target.hdc(), 0);
  platform::DeleteObject(region);
}

// An index outside 0 to 13 leaves the form's size as it was.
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
  // Runs whatever the flags say, and before painting, or it would wipe the new picture.
  target.Cls();
  if (flags & RGN_PAINT) RGN_PaintClipped(index, target, x, y);
}

int RGN_GetDirection() {
  using platform::GetAsyncKeyState;
  // Any nonzero key state counts, and later tests overwrite earlier ones: Right with Down goes to
  // 6, then 2, then 3.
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

std::string RGN_ReadIni(std::string_view section, std::string_view key) {
  const std::string path = settings::PathToRead();
  std::string buffer(512, ' ');
  // A size of 511 allows 510 characters and the closing NUL, which marks where the value ends and
  // the filler spaces begin.
  platform::GetPrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                                     nullptr, buffer.data(), 511, path.c_str());
  const std::size_t nul = buffer.find('\0');
  if (nul == std::string::npos) return {};
  return std::string(settings::AsRead(std::string_view(buffer).substr(0, nul)));
}

bool RGN_WriteIni(std::string_view section, std::string_view key, std::string_view value) {
  return platform::WritePrivateProfileStringA(section, key, value, settings::PathToStore().c_str());
}

void ResetForTests() {
  settings::ResetForTests();
  RegionTable = {};
  UserRegionTable = {};
  // Must be cleared with the tables: left true, the next draw would skip RGN_LoadData and use
  // zeroed records.
  RegionsLoaded = false;
}

}  // namespace rgn::mod_RGN_Proc
