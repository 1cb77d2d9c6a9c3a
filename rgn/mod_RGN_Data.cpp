/*
 * Copies the constant picture outlines into region records laid out as Win32 RGNDATA, through a
 * table with one template instance per picture index.
 */
#include "rgn/mod_RGN_Data.h"

#include <utility>

namespace rgn {

namespace {

// `slot.rects` must have room for `source.count` entries; the loop does not check.
template <int Index>
void FillBuiltin(RegionRecord& slot) {
  const BuiltinRecord& source = kBuiltinRecords[Index];
  slot.header.dwSize = sizeof(platform::RGNDATAHEADER);
  slot.header.iType = platform::RDH_RECTANGLES;
  slot.header.nCount = source.count;
  // Bytes of the rectangles alone; RGN_CreateRegion adds `dwSize` for the header.
  slot.header.nRgnSize = source.count * sizeof(platform::Rect);
  slot.header.rcBound = {source.bound.left, source.bound.top, source.bound.right,
                         source.bound.bottom};
  for (uint32_t i = 0; i < source.count; ++i) {
    const BuiltinRect& r = source.rects[i];
    slot.rects[i] = {r.left, r.top, r.right, r.bottom};
  }
}

template <std::size_t... I>
constexpr std::array<FillRoutine, sizeof...(I)> MakeRoutines(std::index_sequence<I...>) {
  return {&FillBuiltin<static_cast<int>(I)>...};
}

}  // namespace

const std::array<FillRoutine, kPictureCount> kFillRoutines =
    MakeRoutines(std::make_index_sequence<kPictureCount>());

}  // namespace rgn
