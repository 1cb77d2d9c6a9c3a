#pragma once

// The indices of the picture set the game shows through RGN_Show.
namespace game::picture {

inline constexpr int kMark = 0;  // the range mark and the attack warning
inline constexpr int kBanner = 1;

inline constexpr int kPlayerStand = 2;
inline constexpr int kPlayerPunch = 3;
inline constexpr int kPlayerKick = 4;
inline constexpr int kPlayerStep = 5;
inline constexpr int kPlayerDown = 6;
inline constexpr int kPlayerWins = 7;

inline constexpr int kComStand = 8;
inline constexpr int kComPunch = 9;
inline constexpr int kComKick = 10;
inline constexpr int kComStep = 11;
inline constexpr int kComDown = 12;
inline constexpr int kComWins = 13;

}  // namespace game::picture
