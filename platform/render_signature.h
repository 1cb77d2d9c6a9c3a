#pragma once

#include <cstdint>
#include <vector>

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

}  // namespace platform
