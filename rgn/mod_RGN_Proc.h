#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/forms.h"
#include "platform/win32_api.h"
#include "rgn/region_record.h"

// The region tables and the procedures behind the entry points.
namespace rgn::mod_RGN_Proc {

// Steps of RGN_Draw, combined freely.
inline constexpr int RGN_FIT = 1;
inline constexpr int RGN_SHAPE = 2;
inline constexpr int RGN_PAINT = 4;

// Module-wide: all zero at start, filled by the first draw, read-only afterwards.
extern std::array<RegionRecord, kRegionSlots> RegionTable;
extern std::array<UserRegionRecord, kUserRegionSlots> UserRegionTable;
extern bool RegionsLoaded;

void RGN_LoadData();
// A new region handle owned by the caller; offsets in twips.
platform::HRGN RGN_CreateRegion(int index, float x, float y);
void RGN_ShapeWindow(int index, platform::Form& window, float x, float y, bool combine);
void RGN_PaintClipped(int index, platform::Form& target, float x, float y);
void RGN_FitSize(int index, platform::Form& target);
void RGN_Draw(int index, platform::Form& target, int flags, float x, float y, bool combine);

// The arrow keys as a keypad-style direction code.
int RGN_GetDirection();

// The settings file: the value of `key` in `section`, trimmed; empty when there is none.
std::string RGN_ReadIni(std::string_view section, std::string_view key);
// True when the value is in the file afterwards.
bool RGN_WriteIni(std::string_view section, std::string_view key, std::string_view value);

// Puts the library back to its state at process start (the tables, what the settings file's
// store said), so each test starts afresh.
void ResetForTests();

}  // namespace rgn::mod_RGN_Proc
