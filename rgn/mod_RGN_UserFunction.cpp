/*
 * Forwards the game's drawing, key and settings calls to mod_RGN_Proc and adds small window, unit
 * and timing helpers over the platform layer. It keeps no state of its own; the tables that
 * RGN_Show relies on live in mod_RGN_Proc.
 */
#include "rgn/mod_RGN_UserFunction.h"

#include "platform/runtime.h"
#include "rgn/mod_RGN_Proc.h"

namespace rgn {

void RGN_Show(int index, platform::Form& window, bool paint) {
  using namespace mod_RGN_Proc;
  RGN_Draw(index, window, paint ? (RGN_FIT | RGN_SHAPE | RGN_PAINT) : (RGN_FIT | RGN_SHAPE), 0, 0,
           false);
}

int RGN_GetDirection() {
  return mod_RGN_Proc::RGN_GetDirection();
}

std::string RGN_ReadIni(std::string_view section, std::string_view key) {
  return mod_RGN_Proc::RGN_ReadIni(section, key);
}

bool RGN_WriteIni(std::string_view section, std::string_view key, std::string_view value) {
  return mod_RGN_Proc::RGN_WriteIni(section, key, value);
}

float RGN_PixelsToTwipsX(float pixels) {
  // At 15 twips per pixel, 2.5 pixels make 37.5 twips, which round to the even 38.
  return static_cast<float>(
      platform::RoundHalfEven(static_cast<double>(pixels) * platform::TwipsPerPixelX()));
}

float RGN_PixelsToTwipsY(float pixels) {
  return static_cast<float>(
      platform::RoundHalfEven(static_cast<double>(pixels) * platform::TwipsPerPixelY()));
}

float RGN_GroundY() {
  // SM_CYFULLSCREEN leaves out the caption bar, so its height is added back.
  const int pixels = platform::GetSystemMetrics(platform::SM_CYFULLSCREEN) +
                     platform::GetSystemMetrics(platform::SM_CYCAPTION);
  return static_cast<float>(
      platform::RoundHalfEven(static_cast<double>(pixels) * platform::TwipsPerPixelY()));
}

void RGN_SetTopmost(platform::Form& window) {
  // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE.
  platform::SetWindowPos(window.hwnd(), platform::HWND_TOPMOST, 0, 0, 0, 0,
                         platform::SWP_NOSIZE | platform::SWP_NOMOVE | platform::SWP_SHOWWINDOW);
}

void RGN_Wait(int ms) {
  platform::DoEvents();
  platform::Sleep(ms);
}

void RGN_UnloadOthers(std::string_view name) {
  for (platform::Form* form : platform::Form::LoadedForms()) {
    // A name that no loaded form has unloads them all.
    if (form->Name() != name) form->Unload();
  }
}

}  // namespace rgn
