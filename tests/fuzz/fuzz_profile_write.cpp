// The profile writer on any file: a write that succeeds reads back as the value written, and
// every other key reads as before; a write that fails leaves the file as it was.

#include <fuzzer/FuzzedDataProvider.h>
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.h"
#include "tests/fuzz/fuzz_file.h"

namespace {

std::string Read(const std::string& section, const std::string& key) {
  std::vector<char> buffer(1 << 12);
  const uint32_t n = platform::GetPrivateProfileStringA(
      section.c_str(), key.c_str(), nullptr, buffer.data(), buffer.size(), fuzz::FilePath());
  return std::string(buffer.data(), n);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// How a value reads back: trimmed, one pair of enclosing quotes removed.
std::string AsRead(std::string_view value) {
  value = Trim(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

bool SameName(std::string_view a, std::string_view b) {
  a = Trim(a);
  b = Trim(b);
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
  const std::string file = input.ConsumeRemainingBytesAsString();
  fuzz::PutFile(file);

  std::vector<std::pair<std::string, std::string>> others;
  for (const char* s : kNames) {
    for (const char* k : kNames) others.emplace_back(s, k);
  }
  others.emplace_back(section, "HISCORE");
  others.emplace_back("Data", key);
  std::vector<std::string> before;
  for (const auto& [s, k] : others) before.push_back(Read(s, k));

  const bool written =
      platform::WritePrivateProfileStringA(std::string_view(section), key, value, fuzz::FilePath());
  if (!written) {
    if (fuzz::File() != file) std::abort();
    return 0;
  }
  if (Read(section, key) != AsRead(value)) std::abort();
  for (size_t i = 0; i < others.size(); ++i) {
    const auto& [s, k] = others[i];
    if (SameName(s, section) && SameName(k, key)) continue;
    if (Read(s, k) != before[i]) std::abort();
  }
  return 0;
}
