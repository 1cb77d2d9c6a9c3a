#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "platform/region.h"

namespace platform {

class Form;

// Loads the startup form, runs its load handler, shows it, then runs events until the end.
void RunApplication(Form& startup);
[[noreturn]] void EndProcess(int status = 0);
// Tells the user in a message box, then ends the process with status 1.
[[noreturn]] void FatalError(std::string_view text);

MsgBoxResult MsgBox(std::string_view text, MsgBoxStyle style = MsgBoxStyle::OkOnly);
void DoEvents();

// The screen, in twips, and its twips-per-pixel factors.
float ScreenWidth();
float ScreenHeight();
int TwipsPerPixelX();
int TwipsPerPixelY();

// The caption bar height we report; the work area's bottom minus it is the full-screen height,
// so the two add up to the line where the work area ends.
inline constexpr int kCaptionHeightPx = 23;

// The folder of the executable and its name without extension.
std::string AppPath();
std::string AppEXEName();

// A uniform number in [0, 1). The generator is seeded differently on every start.
double Rnd();
// Tests replace the generator with their own sequence; an empty function restores it.
void SetRandomSource(std::function<double()> source);
void SeedRandom(uint64_t seed);

// Rounds to the nearest whole number, a half going to the even neighbour.
double RoundHalfEven(double value);
// The number at the start of a text; blanks anywhere are ignored, no number gives 0.
double Val(std::string_view text);
// A whole number in decimal with one leading blank when not negative.
std::string Str(double value);
// A number as plain text: digits only for a whole number.
std::string CStr(double value);

}  // namespace platform
