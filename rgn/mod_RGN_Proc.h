#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/forms.h"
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

std::string RGN_ReadIni(std::string_view section, std::string_view key);
// True when the value reached the file.
bool RGN_WriteIni(std::string_view section, std::string_view key, std::string_view value);
// The settings file: beside the executable, named after it.
std::string RGN_IniPath();

// Puts the tables back to their state at process start, so each test starts afresh.
void RGN_ResetForTests();

}  // namespace rgn::mod_RGN_Proc
