// The profile writer on any file's bytes: a write that succeeds reads back as the value written,
// and every other key reads as before.

#include <fuzzer/FuzzedDataProvider.h>
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_text.h"

namespace {

using platform::IniText;
using platform::TrimBlanks;

std::string Read(const IniText& text, const std::string& section, const std::string& key) {
  return std::string(text.Value(section, key).value_or(""));
}

// How a value reads back: trimmed, one pair of enclosing quotes removed.
std::string AsRead(std::string_view value) {
  value = TrimBlanks(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

bool SameName(std::string_view a, std::string_view b) {
  a = TrimBlanks(a);
  b = TrimBlanks(b);
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // Names from a small set, so that the others are often in the file too.
  static const char* const kNames[] = {"Data", "HISCORE", "a", "B", "b", " a ", "", "[x", "x]"};
  auto name = [&] {
    return input.ConsumeBool() ? std::string(input.PickValueInArray(kNames))
                               : input.ConsumeRandomLengthString(8);
  };
  const std::string section = name();
  const std::string key = name();
  const std::string value = input.ConsumeRandomLengthString(32);
  const IniText file(input.ConsumeRemainingBytesAsString());

  std::vector<std::pair<std::string, std::string>> others;
  for (const char* s : kNames) {
    for (const char* k : kNames) others.emplace_back(s, k);
  }
  others.emplace_back(section, "HISCORE");
  others.emplace_back("Data", key);
  std::vector<std::string> before;
  for (const auto& [s, k] : others) before.push_back(Read(file, s, k));

  std::string bytes;
  switch (file.WithValue(section, key, value, &bytes)) {
    case IniText::Edit::kInvalid:
      return 0;
    case IniText::Edit::kUnchanged:
      if (Read(file, section, key) != AsRead(value)) std::abort();
      return 0;
    case IniText::Edit::kChanged:
      break;
  }
  const IniText written(bytes);
  if (Read(written, section, key) != AsRead(value)) std::abort();
  for (size_t i = 0; i < others.size(); ++i) {
    const auto& [s, k] = others[i];
    if (SameName(s, section) && SameName(k, key)) continue;
    if (Read(written, s, k) != before[i]) std::abort();
  }
  return 0;
}
