#pragma once

#include <string>
#include <string_view>

#include "platform/forms.h"
#include "platform/win32_api.h"

// The entry points the game calls.
namespace rgn {

// Sizes the window to the picture, cuts it to the picture's outline, clears it to its back colour
// and, when asked, paints the picture. Never moves, shows, hides, raises or colours it.
void RGN_Show(int index, platform::Form& window, bool paint);
// The arrow keys as one keypad-style code: 0 none, 8 up, 2 down, 4 left, 6 right, 7, 9, 1 and 3
// the diagonals; Left wins over every other key.
int RGN_GetDirection();
namespace direction {
inline constexpr int kDown = 2;
inline constexpr int kLeft = 4;
inline constexpr int kRight = 6;
inline constexpr int kUp = 8;
}  // namespace direction

std::string RGN_ReadIni(std::string_view section, std::string_view key);
bool RGN_WriteIni(std::string_view section, std::string_view key, std::string_view value);

float RGN_PixelsToTwipsX(float pixels);
float RGN_PixelsToTwipsY(float pixels);
// The y in twips of the line the fighters stand on: where the work area ends.
float RGN_GroundY();
// Top of the always-on-top band, shown, not moved or resized.
void RGN_SetTopmost(platform::Form& window);
// Lets pending events run once, then sleeps.
void RGN_Wait(int ms);
// Unloads every loaded form but the one named, in load order.
void RGN_UnloadOthers(std::string_view name);

}  // namespace rgn
