// Maps a layer coordinate outside the layer back inside it by the tiling.
#pragma once

#include <cstdint>

#include "pantoglide/tiling_mode.h"

namespace pantoglide {

// Returns the coordinate in 0 .. n - 1 that stands for c, or -1 when no
// source pixel lies there. Inlined at every tap: a coordinate inside the
// layer costs two comparisons, and only Repeat and Mirror outside it divide.
inline std::int32_t WrapCoordinate(std::int32_t c, std::int32_t n, TilingMode mode) {
  if (c >= 0 && c < n) return c;
  if (n <= 0) return -1;
  switch (mode) {
    case TILING_REPEAT: {
      std::int32_t r = c % n;
      if (r < 0) r += n;
      return r;
    }
    case TILING_MIRROR: {
      // The period 2n is formed in 64 bits so that no size can overflow it.
      const std::int64_t period = 2 * static_cast<std::int64_t>(n);
      std::int64_t r = c % period;
      if (r < 0) r += period;
      if (r >= n) r = period - r - 1;
      return static_cast<std::int32_t>(r);
    }
    case TILING_SLIDE:
      return c < 0 ? 0 : n - 1;
    default:
      return -1;
  }
}

}  // namespace pantoglide
