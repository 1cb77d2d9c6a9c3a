#include "platform/quoted.h"

namespace platform {

std::string Quoted(std::string_view text) {
  std::size_t kept = text.size();
  if (kept > kQuotedMax) {
    kept = kQuotedMax;
    // Not inside a UTF-8 sequence: back to the byte that starts one.
    while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) --kept;
  }
  std::string out = "'";
  for (const char c : text.substr(0, kept)) {
    const auto byte = static_cast<unsigned char>(c);
    out += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  if (kept == text.size()) return out + '\'';
  return out + "...' (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace platform
