#include "platform/quoted.h"

namespace platform {

namespace {

// The first `max` bytes of `text` or fewer, never ending inside a UTF-8 sequence, with control
// characters as '?'.
std::string Kept(std::string_view text, std::size_t max) {
  std::size_t kept = text.size();
  if (kept > max) {
    kept = max;
    while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) --kept;
  }
  std::string out;
  for (const char c : text.substr(0, kept)) {
    const auto byte = static_cast<unsigned char>(c);
    out += byte < 0x20 || byte == 0x7F ? '?' : c;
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
