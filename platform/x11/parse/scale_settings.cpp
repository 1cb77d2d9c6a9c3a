/*
 * Turns the desktop's density settings into one whole scale and a text that says how it was
 * reached. ChooseScale tries the environment's factors in order: the first that ParseFactor
 * accepts settles the scale, and one it refuses is noted and passed over. Xft.dpi counts only when
 * no factor was accepted, and without it the scale stays 1. The helpers work on text handed in and
 * keep no state.
 */
#include "platform/x11/parse/scale_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/native/display_scale.h"
#include "platform/quoted.h"

namespace platform::x11 {

namespace {

// The result is a view into `text`, so it lasts no longer than the caller's characters.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// A positive finite number, the whole text of `text`.
std::optional<double> ParseFactor(std::string_view text) {
  // strtod needs a terminated string, which a view does not promise.
  const std::string copy(Trim(text));
  if (copy.empty()) return std::nullopt;
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so an older error would refuse a good
  // number.
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  // The `end` test refuses "2x", where strtod stops early; isfinite refuses "inf" and "nan", which
  // strtod reads as numbers.
  if (errno != 0 || end != copy.c_str() + copy.size() || !std::isfinite(value) || value <= 0) {
    return std::nullopt;
  }
  return value;
}

std::string Format(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The factor of the primary screen in "1;2" or "DP-1=2;HDMI-1=1.5": the item named after it,
// else the first.
std::optional<std::string> PrimaryItem(std::string_view list, std::string_view primary) {
  std::vector<std::string_view> items;
  while (!list.empty()) {
    const auto end = list.find(';');
    const std::string_view item = Trim(list.substr(0, end));
    if (!item.empty()) items.push_back(item);
    // npos + 1 wraps to 0, so without this break the last item would be read forever.
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  if (items.empty()) return std::nullopt;
  for (std::string_view item : items) {
    const auto equals = item.find('=');
    if (equals != std::string_view::npos && !primary.empty() &&
        Trim(item.substr(0, equals)) == primary) {
      return std::string(item.substr(equals + 1));
    }
  }
  // With "DP-1=2;HDMI-1=1.5", a primary "HDMI-1" has returned "1.5" above; an unknown or empty
  // name gets "2" here.
  const std::string_view first = items.front();
  const auto equals = first.find('=');
  return std::string(equals == std::string_view::npos ? first : first.substr(equals + 1));
}

// Xft.dpi from the X resources' "name:\tvalue" lines.
std::optional<std::string> XftDpi(std::string_view resources) {
  while (!resources.empty()) {
    const auto end = resources.find('\n');
    const std::string_view line = resources.substr(0, end);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && Trim(line.substr(0, colon)) == "Xft.dpi") {
      return std::string(Trim(line.substr(colon + 1)));
    }
    if (end == std::string_view::npos) break;
    resources.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace

ScaleChoice ChooseScale(const ScaleSettings& settings, int largest_scale) {
  ScaleChoice choice;
  // Keeps the limit at 1 or more, so that capping never gives a scale of 0.
  largest_scale = std::max(1, largest_scale);
  const auto noted = [&choice](const std::string& line) {
    if (!choice.note.empty()) choice.note += '\n';
    choice.note += "gorotta: " + line;
  };
  const std::pair<const char*, std::optional<std::string>> factors[] = {
      {"QT_SCREEN_SCALE_FACTORS",
       settings.screen_scale_factors
           ? PrimaryItem(*settings.screen_scale_factors, settings.primary_name)
           : std::nullopt},
      {"QT_SCALE_FACTOR", settings.scale_factor},
      {"GDK_SCALE", settings.gdk_scale},
  };
  for (const auto& [name, text] : factors) {
    if (!text) continue;
    const std::optional<double> factor = ParseFactor(*text);
    if (!factor) {
      noted(std::string(name) + " " + Quoted(*text) + " is not a scale factor; ignored");
      continue;
    }
    // Compared before rounding: with a limit of 2, a factor of 2.3 is capped and noted as not
    // fitting.
    if (*factor > largest_scale) {
      choice.scale = largest_scale;
      noted(std::string(name) + " scale " + Format(*factor) + " is used as " +
            std::to_string(largest_scale) + ": no more fits the screen");
      return choice;
    }
    choice.scale = WholeScale(*factor);
    // A factor that was whole already, such as 2, leaves no note.
    if (*factor != choice.scale) {
      noted(std::string(name) + " scale " + Format(*factor) + " is used as " +
            std::to_string(choice.scale) + ": the figures scale by whole pixels");
    }
    return choice;
  }
  if (const std::optional<std::string> dpi = XftDpi(settings.resources)) {
    if (const std::optional<double> value = ParseFactor(*dpi)) {
      // 96 dpi is scale 1, so 192 gives 2; with a limit of 2, 288 gives 3 and is capped.
      if (*value / 96.0 > largest_scale) {
        choice.scale = largest_scale;
        noted("Xft.dpi " + Format(*value) + " is used as scale " + std::to_string(largest_scale) +
              ": no more fits the screen");
      } else {
        choice.scale = WholeScale(*value / 96.0);
      }
    } else {
      noted("Xft.dpi " + Quoted(*dpi) + " is not a number; ignored");
    }
  }
  return choice;
}

}  // namespace platform::x11
