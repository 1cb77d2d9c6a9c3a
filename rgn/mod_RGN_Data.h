#pragma once

#include "rgn/region_record.h"

namespace rgn {

// One fill routine per picture index: writes that picture's built-in record into `slot`.
using FillRoutine = void (*)(RegionRecord& slot);
extern const std::array<FillRoutine, kPictureCount> kFillRoutines;

}  // namespace rgn
