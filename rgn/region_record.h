/*
 * Fixes the layout of the outline records at compile time, so that their bytes can be read as
 * RGNDATA: a 32-byte header, then 16 bytes a rectangle, with no padding.
 */
#pragma once

#include <array>
#include <cstdint>

#include "platform/win32_api.h"
#include "rgn/builtin_assets.h"

namespace rgn {

// A region in the RGNDATA layout with room for `Capacity` rectangles.
template <int Capacity>
struct RegionRecordOf {
  platform::RGNDATAHEADER header;
  std::array<platform::Rect, Capacity> rects;
};

inline constexpr int kRegionCapacity = 146;
inline constexpr int kUserRegionCapacity = 15;
using RegionRecord = RegionRecordOf<kRegionCapacity>;
using UserRegionRecord = RegionRecordOf<kUserRegionCapacity>;
// 32 + 16 * 146 makes 2368 bytes.
static_assert(sizeof(RegionRecord) == 32 + 16 * kRegionCapacity);
static_assert(sizeof(UserRegionRecord) == 32 + 16 * kUserRegionCapacity);

inline constexpr int kRegionSlots = 15;
inline constexpr int kUserRegionSlots = 8;
inline constexpr int kUserRegionBase = 10000;

}  // namespace rgn
