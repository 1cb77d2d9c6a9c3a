#pragma once

#include <cstdint>

#include "platform/picture.h"

// Constant data produced at build time from the pictures in assets/ by tools/rgngen.
namespace rgn {

inline constexpr int kPictureCount = 14;

struct BuiltinRect {
  int32_t left, top, right, bottom;
};

// The banded outline of one picture: bands top to bottom, runs left to right.
struct BuiltinRecord {
  uint32_t count;
  BuiltinRect bound;
  const BuiltinRect* rects;
};

extern const platform::Picture kBuiltinPictures[kPictureCount];
extern const BuiltinRecord kBuiltinRecords[kPictureCount];
// The 32 x 32, 16-colour program icon.
extern const platform::Picture kProgramIcon;

}  // namespace rgn
