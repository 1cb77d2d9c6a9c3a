#pragma once

#include <array>
#include <functional>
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

// The settings file beside the executable, named after it.
std::string RGN_IniPath();
// The settings file of an installed copy: $XDG_CONFIG_HOME/gorotta/gorotta.ini, else
// ~/.config/gorotta/gorotta.ini; empty when no home folder is known.
std::string RGN_XdgIniPath();
// Where the settings live: beside the executable whenever a store can go there (the folder is
// writable and holds no read-only settings file, or the file there is writable); otherwise
// the XDG file. Until the XDG file exists, a read-only file beside the executable is still
// what is read.
std::string RGN_IniPathToRead();
std::string RGN_IniPathToStore();

std::string RGN_ReadIni(std::string_view section, std::string_view key);
// True when the value is in the file afterwards.
bool RGN_WriteIni(std::string_view section, std::string_view key, std::string_view value);
// The whole read, compare and write of a best value, under the settings folder's lock so that
// no other running copy can come between: `value` is stored when `better` holds for the stored
// value (read as RGN_ReadIni reads it). True when it was stored. A store that cannot be made
// (the lock stays taken, the file is too large, nothing can be written) is given up and said
// once on stderr.
bool RGN_StoreIniIf(std::string_view section, std::string_view key, std::string_view value,
                    const std::function<bool(std::string_view stored)>& better);

// Puts the tables back to their state at process start, so each test starts afresh.
void RGN_ResetForTests();

}  // namespace rgn::mod_RGN_Proc
