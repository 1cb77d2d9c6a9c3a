#pragma once

#include <span>
#include <string_view>

namespace platform {

// The command-line options a backend reads itself (its toolkit's, its display's). The game's
// reader lists them in its usage, checks that each has its value, and leaves them for the
// backend.
struct BackendOptions {
  // Lines for the usage's list of options, each ending in a newline.
  std::string_view usage;
  // Names without their dash; each is taken with one dash or two.
  std::span<const std::string_view> with_value;
  std::span<const std::string_view> flags;
};

}  // namespace platform
