#pragma once

#include <string>
#include <string_view>

namespace platform {

// A value from outside (an environment variable, a setting) as a message shows it: in single
// quotes, cut after kQuotedMax bytes at a character boundary with "..." and its full length,
// control characters (C0 and C1) and broken UTF-8 as '?', so that a huge or hostile value
// cannot flood or steer the terminal.
inline constexpr std::size_t kQuotedMax = 64;
std::string Quoted(std::string_view text);

// A message line that carries outside values within it (a path below XDG_CONFIG_HOME), the
// same way without the quotes: whole up to `max` bytes.
std::string Abridged(std::string_view text, std::size_t max);

}  // namespace platform
