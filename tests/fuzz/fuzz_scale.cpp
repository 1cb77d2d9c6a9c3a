// The scale from any desktop settings and any screen: no crash, no undefined behaviour, never
// beyond the cap or below 1, and every note a short line of its own.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/native/display_scale.h"
#include "platform/x11/parse/scale_settings.h"

using platform::x11::ScaleSettings;

namespace {

std::optional<std::string> MaybeText(FuzzedDataProvider& input) {
  if (!input.ConsumeBool()) return std::nullopt;
  return input.ConsumeRandomLengthString(256);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int largest =
      platform::LargestScale(input.ConsumeIntegral<int>(), input.ConsumeIntegral<int>(),
                             input.ConsumeIntegral<int>(), input.ConsumeIntegral<int>());
  if (largest < 1) std::abort();
  ScaleSettings settings;
  settings.screen_scale_factors = MaybeText(input);
  settings.scale_factor = MaybeText(input);
  settings.gdk_scale = MaybeText(input);
  settings.primary_name = input.ConsumeRandomLengthString(32);
  settings.resources = input.ConsumeRemainingBytesAsString();
  const int cap = largest % 64;  // also 0, which counts as 1
  const auto choice = platform::x11::ChooseScale(settings, cap);
  if (choice.scale < 1 || choice.scale > std::max(1, cap)) std::abort();
  std::string_view note = choice.note;
  while (!note.empty()) {
    const std::string_view line = note.substr(0, note.find('\n'));
    if (line.rfind("gorotta: ", 0) != 0 || line.size() > 300) std::abort();
    note.remove_prefix(std::min(note.size(), line.size() + 1));
  }
  return 0;
}
