// How the picture continues beyond the layer's edges; the Tiling popup's
// value. The table below is the one place that lists the modes: the host's
// menu, the command line, the demo, the tools and the tests read it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pantoglide {

// Popup values count from 1. Any other value behaves as TILING_OFF.
enum TilingMode : std::int32_t {
  TILING_OFF = 1,
  TILING_REPEAT = 2,
  TILING_MIRROR = 3,
  TILING_SLIDE = 4,
};

struct TilingModeInfo {
  TilingMode mode;
  const char* label;  // as the host's menu shows it
  const char* name;   // as the command line takes it
  // How many layer extents a move must cover for the picture to come back
  // to itself: 1 for Repeat, 2 for Mirror (there and back); 0 for never.
  int period_in_tiles;
};

// In the menu's order, which is the order of the popup values.
inline constexpr TilingModeInfo kTilingModes[] = {
    {TILING_OFF, "Off", "off", 0},
    {TILING_REPEAT, "Repeat", "repeat", 1},
    {TILING_MIRROR, "Mirror", "mirror", 2},
    {TILING_SLIDE, "Slide", "slide", 0},
};
inline constexpr int kTilingModeCount = static_cast<int>(std::size(kTilingModes));
inline constexpr TilingMode kDefaultTilingMode = TILING_REPEAT;

// The mode's entry; values outside the menu behave as Off.
constexpr const TilingModeInfo& TilingModeInfoOf(std::int32_t value) {
  for (const TilingModeInfo& info : kTilingModes) {
    if (info.mode == value) return info;
  }
  return kTilingModes[0];
}

// The popup's choices as the host wants them: the labels joined by '|'.
inline constexpr auto kTilingMenu = [] {
  constexpr std::size_t kLength = [] {
    std::size_t length = 0;
    for (const TilingModeInfo& info : kTilingModes) {
      length += std::char_traits<char>::length(info.label) + 1;  // a separator or the end
    }
    return length;
  }();
  std::array<char, kLength> menu{};
  std::size_t at = 0;
  for (const TilingModeInfo& info : kTilingModes) {
    if (at > 0) menu[at++] = '|';
    for (const char* c = info.label; *c != '\0'; ++c) menu[at++] = *c;
  }
  return menu;
}();

}  // namespace pantoglide
