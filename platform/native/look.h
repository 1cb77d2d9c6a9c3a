#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/picture.h"

namespace platform {

class Form;

// What a form's visible pixels are made of: its surface, its client size, its picture boxes.
// When two signatures are equal, the form looks the same, so a window need not be repainted.
class RenderSignature {
 public:
  // True when the form's pixels may differ from those last accepted.
  bool Changed(const Form& form);
  // The pixels now mirrored are those of the last call to Changed.
  void Accept() { current_.swap(next_), valid_ = true; }
  void Invalidate() { valid_ = false; }

 private:
  std::vector<uint64_t> current_;
  std::vector<uint64_t> next_;
  bool valid_ = false;
};

// Where a window shows nothing at all (no RGB colour has these bits).
inline constexpr Color kSeeThrough = 0xFF000000u;

// What a window shows, pixel by pixel, as a value: two equal looks show the same, whichever form
// and pose they came from, however many times the form was drawn in between.
struct Look {
  int width = 0, height = 0;
  std::vector<Color> pixels;  // row by row
  uint64_t hash = 0;

  bool operator==(const Look& other) const {
    return hash == other.hash && width == other.width && height == other.height &&
           pixels == other.pixels;
  }
};

enum class Outside { kBackColor, kSeeThrough };

// The look of `form` in a window of width x height form pixels: the form rendered; where that
// does not reach, its back colour or nothing; with kSeeThrough, nothing outside its outline.
void MakeLook(const Form& form, int width, int height, Outside outside, Look& look);

// The native pictures made for the looks shown lately, each made once: poses repeat. At most
// `capacity` are kept; when full, the one shown longest ago is released.
class LookCache {
 public:
  using Handle = uint64_t;
  LookCache(std::size_t capacity, std::function<void(Handle)> release);
  ~LookCache();
  LookCache(const LookCache&) = delete;
  LookCache& operator=(const LookCache&) = delete;

  // The picture kept for `look`, or 0 when there is none.
  Handle Find(const Look& look);
  // Keeps `handle` (not 0) as the picture of `look`.
  void Add(const Look& look, Handle handle);
  // Releases every picture.
  void Clear();
  std::size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    Look look;
    Handle handle;
    uint64_t used;
  };
  std::size_t capacity_;
  std::function<void(Handle)> release_;
  std::vector<Entry> entries_;
  uint64_t clock_ = 0;
};

}  // namespace platform
