/*
 * Forwards message boxes, events, screen metrics and the end of the process to the one backend
 * that SetBackend installed, and adds random numbers and number-text conversions of its own. A
 * backend must be installed before any forwarding call, as CurrentBackend dereferences the pointer
 * as it is. RunApplication remembers its form so that EndApplication can unload it before the
 * process ends. Val first filters the text down to a bare number and then parses it; Str builds on
 * CStr.
 */
#include "platform/runtime.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

#include "platform/forms.h"

namespace platform {

namespace {

Backend* current_backend = nullptr;
Form* startup_form = nullptr;

struct RandomState {
  std::mt19937_64 engine{
      std::random_device{}() ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  std::function<double()> source;
};

// The state is built and seeded on the first call from any of the random functions.
RandomState& Random() {
  static RandomState state;
  return state;
}

}  // namespace

Backend& CurrentBackend() {
  return *current_backend;
}
bool HasBackend() {
  return current_backend != nullptr;
}
// Returns the backend it replaces, so that a temporary one can put it back when it goes.
Backend* SetBackend(Backend* backend) {
  Backend* previous = current_backend;
  current_backend = backend;
  return previous;
}

void RunApplication(Form& startup) {
  // Recorded before Load, so that a load handler which ends the application already finds it here.
  startup_form = &startup;
  startup.Load();
  startup.Show();
  CurrentBackend().RunEventLoop();
}

void EndApplication() {
  // Only while it lives and is loaded (a behaviour test may have destroyed it since).
  const std::vector<Form*> loaded = Form::LoadedForms();
  if (std::find(loaded.begin(), loaded.end(), startup_form) != loaded.end()) startup_form->Unload();
  EndProcess(0);
}

void EndProcess(int status) {
  CurrentBackend().EndProcess(status);
  std::abort();  // a backend that returns here breaks its promise
}

void FatalError(std::string_view text) {
  MsgBox(text, MsgBoxStyle::OkOnly);
  EndProcess(1);
}

MsgBoxResult MsgBox(std::string_view text, MsgBoxStyle style) {
  return CurrentBackend().ShowMessageBox(text, CurrentBackend().App().title, style);
}

void DoEvents() {
  CurrentBackend().DoEvents();
}
float ScreenWidth() {
  const ScreenInfo s = CurrentBackend().Screen();
  return static_cast<float>(s.width_px * s.twips_per_pixel_x);
}

float ScreenHeight() {
  const ScreenInfo s = CurrentBackend().Screen();
  return static_cast<float>(s.height_px * s.twips_per_pixel_y);
}

int TwipsPerPixelX() {
  return CurrentBackend().Screen().twips_per_pixel_x;
}
int TwipsPerPixelY() {
  return CurrentBackend().Screen().twips_per_pixel_y;
}

std::string AppPath() {
  return CurrentBackend().App().path;
}
std::string AppEXEName() {
  return CurrentBackend().App().exe_name;
}

double Rnd() {
  RandomState& r = Random();
  // An installed source wins. Its value is passed on as it is, so it must keep to [0, 1) itself.
  if (r.source) return r.source();
  return std::uniform_real_distribution<double>(0.0, 1.0)(r.engine);
}

void SetRandomSource(std::function<double()> source) {
  Random().source = std::move(source);
}
void SeedRandom(uint64_t seed) {
  // Reseeds the engine only; a source set by SetRandomSource stays in force.
  Random().engine.seed(seed);
}

// Works from the floor, so negative values need no case of their own: -2.5 has floor -3 and
// difference 0.5, and as -3 is odd the result is -2.
double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double diff = value - floor;
  if (diff > 0.5) return floor + 1;
  if (diff < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

namespace {

// Whether a number that does not fit a double (sign, digits, one point, an exponent) is too
// small rather than too large: its decimal magnitude is below zero.
bool Underflows(std::string_view number) {
  if (!number.empty() && (number[0] == '-' || number[0] == '+')) number.remove_prefix(1);
  const std::size_t e = number.find('e');
  const std::string_view mantissa = number.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = number.substr(e + 1);
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+')) digits.remove_prefix(1);
    for (char c : digits) {
      // Capped, so that a long run of exponent digits cannot overflow.
      exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
    }
    if (negative) exponent = -exponent;
  }
  // The place of the first non-zero digit, counted from the point.
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  // In "123.4" the point is at 3 and the first non-zero digit at 0, so place is 3; in "0.005" they
  // are at 1 and 4, so place is -2.
  const std::size_t first = mantissa.find_first_not_of("0.");
  // With no digit but zeros the value is zero, which Val also gives for an underflow.
  if (first == std::string_view::npos) return true;
  const long long place = first < point ? static_cast<long long>(point - first)
                                        : -static_cast<long long>(first - point - 1);
  // The sign of the sum is enough, as only numbers beyond a double's range come here: 1e-400 gives
  // 1 - 400 = -399, 1e400 gives 401.
  return place + exponent <= 0;
}

// The number at the start of the text: sign, digits, one point and an exponent, with the blanks
// anywhere in it skipped; empty when it has no digit.
std::string LeadingNumber(std::string_view text) {
  std::string number;
  bool seen_digit = false, seen_point = false, seen_exponent = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    const bool sign = c == '+' || c == '-';
    // Elsewhere a sign ends the number, so "1-2" reads as "1".
    if (sign && (number.empty() || number.back() == 'e')) {
      number += c;
    } else if (c >= '0' && c <= '9') {
      number += c;
      seen_digit = true;
    } else if (c == '.' && !seen_point && !seen_exponent) {
      number += c;
      seen_point = true;
    } else if ((c == 'e' || c == 'E') && seen_digit && !seen_exponent) {
      // Stored in lower case, the only form that the sign test above and Underflows look for.
      number += 'e';
      seen_exponent = true;
    } else {
      break;
    }
  }
  // Cuts an exponent left without digits: "12e+" becomes "12".
  while (!number.empty() && (number.back() == 'e' || number.back() == '+' || number.back() == '-'))
    number.pop_back();
  return seen_digit ? number : std::string();
}

}  // namespace

double Val(std::string_view text) {
  const std::string number = LeadingNumber(text);
  if (number.empty()) return 0;
  const char* begin = number.data();
  // from_chars takes a leading minus but not a plus.
  if (*begin == '+') ++begin;
  double value = 0;
  auto [end, error] = std::from_chars(begin, number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too large saturates; too small is an underflow, which is 0.
    if (Underflows(std::string_view(begin, number.size() - (begin - number.data())))) return 0;
    return (*begin == '-') ? -std::numeric_limits<double>::infinity()
                           : std::numeric_limits<double>::infinity();
  }
  return error == std::errc() ? value : 0;
}

std::string CStr(double value) {
  char buffer[64];
  // Without a format, to_chars writes the shortest text that reads back as the same double, so 0.1
  // gives "0.1".
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::string Str(double value) {
  return value < 0 ? CStr(value) : " " + CStr(value);
}

}  // namespace platform
