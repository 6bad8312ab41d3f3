#pragma once
// The replay routines that the ZX Spectrum and Atari ST exports link with a
// compiled module, in their resource layouts.
#include <string_view>

namespace brisko {

inline constexpr std::string_view ZXAYPlayerName = "ZXAYPLAYER";  // Z80, one chip
inline constexpr std::string_view ZXTSPlayerName = "ZXTSPLAYER";  // Z80, TurboSound pair
inline constexpr std::string_view SNDHPlayerName = "SNDHPLAYER";  // 68000

// The resource of that name; empty for an unknown name.
std::string_view FindPlayer(std::string_view name);

}  // namespace brisko
