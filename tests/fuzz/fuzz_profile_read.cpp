// The profile reader on any file's bytes: no crash, no read past the buffer, the value always
// NUL-terminated within the size given.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ini_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(16);
  const std::string key = input.ConsumeRandomLengthString(16);
  const auto buffer_size = input.ConsumeIntegralInRange<uint32_t>(0, 600);
  const platform::IniText text(input.ConsumeRemainingBytesAsString());

  for (const auto& [s, k] :
       {std::pair<const char*, const char*>{"Data", "HISCORE"}, {section.c_str(), key.c_str()}}) {
    // A heap buffer of exactly the size given, so the sanitizer sees any byte past it.
    std::vector<char> buffer(buffer_size);
    const uint32_t n =
        platform::CopyProfileString(text.Value(s, k).value_or("dflt"), buffer.data(), buffer_size);
    if (buffer_size == 0) {
      if (n != 0) std::abort();
      continue;
    }
    if (n >= buffer_size || buffer[n] != '\0') std::abort();
  }
  return 0;
}
