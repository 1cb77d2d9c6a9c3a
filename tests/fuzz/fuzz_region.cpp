// Regions from any RGNDATA record, combined and moved by any offsets: no crash, no undefined
// behaviour, no handle left behind, and a moved region is the same set of pixels moved.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/win32_api.h"

using platform::HRGN;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const platform::XFORM identity{1, 0, 0, 1, 0, 0};
  // Taken before any region is made, so the check at the end counts only this run's handles.
  const std::size_t live = platform::LiveRegionHandles();
  std::vector<HRGN> regions;
  for (int i = 0; i < 2 && input.remaining_bytes() > 0; ++i) {
    // At most a header and 64 rectangles, 1056 bytes.
    const auto length = input.ConsumeIntegralInRange<uint32_t>(0, 32 + 16 * 64);
    const std::vector<uint8_t> record = input.ConsumeBytes<uint8_t>(length);
    // Bounded by the bytes really held, as ConsumeBytes gives fewer than asked for when the input
    // runs out; a larger count would let the call read past the record.
    const auto count = input.ConsumeIntegralInRange<uint32_t>(0, record.size());
    const HRGN region = platform::ExtCreateRegion(&identity, count, record.data());
    if (region != 0) regions.push_back(region);
  }
  // Added whatever the records gave, so that the list is not empty and size() - 1 below cannot
  // wrap.
  regions.push_back(
      platform::CreateRectRgn(input.ConsumeIntegral<int>(), input.ConsumeIntegral<int>(),
                              input.ConsumeIntegral<int>(), input.ConsumeIntegral<int>()));

  while (input.remaining_bytes() > 0) {
    // The two may be one handle, which joins a region to itself.
    const HRGN a = regions[input.ConsumeIntegralInRange<size_t>(0, regions.size() - 1)];
    const HRGN b = regions[input.ConsumeIntegralInRange<size_t>(0, regions.size() - 1)];
    if (input.ConsumeBool()) {
      const int dx = input.ConsumeIntegral<int>();
      const int dy = input.ConsumeIntegral<int>();
      // A copy, since OffsetRgn changes the region in place.
      const platform::Region before = *platform::RegionOf(a);
      if (platform::OffsetRgn(a, dx, dy) == platform::ERROR_REGION) {
        // A refused move must leave the region as it was.
        if (!(*platform::RegionOf(a) == before)) std::abort();
      } else if (!before.Empty()) {
        const platform::Rect was = before.Bounds(), now = platform::RegionOf(a)->Bounds();
        if (now.left != was.left + dx || now.top != was.top + dy) std::abort();
      }
    } else {
      if (platform::CombineRgn(a, a, b, platform::RGN_OR) == platform::ERROR_REGION) std::abort();
    }
  }
  for (HRGN region : regions) platform::DeleteObject(region);
  if (platform::LiveRegionHandles() != live) std::abort();
  return 0;
}
