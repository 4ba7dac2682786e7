// How the picture continues beyond the layer's edges; the Tiling popup's value.
#pragma once

#include <cstdint>

using TilingMode = std::int32_t;

// Popup values count from 1. Any other value behaves as TILING_OFF.
inline constexpr TilingMode TILING_OFF = 1;
inline constexpr TilingMode TILING_REPEAT = 2;
inline constexpr TilingMode TILING_MIRROR = 3;
inline constexpr TilingMode TILING_SLIDE = 4;
