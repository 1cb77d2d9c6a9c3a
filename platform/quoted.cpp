#include "platform/quoted.h"

namespace platform {

namespace {

// The length of the UTF-8 character at `i`, or 0 where no whole character starts.
std::size_t CharacterLength(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range, narrower for some leads
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size() || at(1) < low || at(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((at(k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The first `max` bytes of `text` or fewer, never ending inside a UTF-8 sequence, with control
// characters as '?'.
std::string Kept(std::string_view text, std::size_t max) {
  std::size_t kept = text.size();
  if (kept > max) {
    kept = max;
    while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) --kept;
  }
  std::string out;
  const std::string_view shown = text.substr(0, kept);
  for (std::size_t i = 0; i < shown.size();) {
    const std::size_t length = CharacterLength(shown, i);
    const auto byte = static_cast<unsigned char>(shown[i]);
    // C1 controls too (U+0080 to U+009F, C2 80 to C2 9F): a terminal may take U+009B or a
    // lone 0x9B as CSI. A byte of no whole character is shown as '?' as well.
    const bool control =
        length == 0 || (length == 1 && (byte < 0x20 || byte == 0x7F)) ||
        (length == 2 && byte == 0xC2 && static_cast<unsigned char>(shown[i + 1]) < 0xA0);
    if (control) {
      out += '?';
    } else {
      out += shown.substr(i, length);
    }
    i += length == 0 ? 1 : length;
  }
  return out;
}

std::string Length(std::string_view text) {
  return " (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

std::string Quoted(std::string_view text) {
  if (text.size() <= kQuotedMax) return "'" + Kept(text, kQuotedMax) + "'";
  return "'" + Kept(text, kQuotedMax) + "...'" + Length(text);
}

std::string Abridged(std::string_view text, std::size_t max) {
  if (text.size() <= max) return Kept(text, max);
  return Kept(text, max) + "..." + Length(text);
}

}  // namespace platform
