// The samplers written plainly, one operation after another as the blend is
// defined, with no table, shortcut or fast path. The effect's optimized
// samplers must match them bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/geometry/move_plan.h"
#include "pantoglide/pixel.h"

using namespace pantoglide;

namespace reference {

// Computes one output pixel of a move from its plan, as the yardstick for faster samplers. Sample
// shifts the pixel's position into the layer, then copies one source pixel for a whole-pixel move
// or blends up to four. Find turns a layer position into an address, with Wrap bringing positions
// outside the layer back in by the tiling mode, and gives null where there is no pixel. Store
// divides the alpha-weighted sums by the alpha. Regrouping the double arithmetic can change the
// last bit, so the order of operations is part of the definition.
inline std::int32_t Wrap(std::int32_t c, std::int32_t n, std::int32_t mode) {
  if (c >= 0 && c < n) return c;
  // Must come before the remainders below, which would divide by zero for an empty layer.
  if (n <= 0) return -1;
  if (mode == TILING_REPEAT) {
    std::int64_t r = c % n;
    return static_cast<std::int32_t>(r < 0 ? r + n : r);
  }
  if (mode == TILING_MIRROR) {
    // Twice the size may not fit in 32 bits, hence the wider type.
    const std::int64_t p = 2 * static_cast<std::int64_t>(n);
    std::int64_t r = c % p;
    if (r < 0) r += p;
    // For n = 4, c = 4 gives 8 - 4 - 1 = 3 and c = -1 becomes 7, then 0: the edge pixel appears
    // twice at each fold.
    return static_cast<std::int32_t>(r >= n ? p - r - 1 : r);
  }
  if (mode == TILING_SLIDE) return c < 0 ? 0 : n - 1;
  return -1;
}

template <typename Pixel>
const Pixel* Find(const MovePlan& s, std::int64_t x, std::int64_t y) {
  const std::int32_t wx = Wrap(static_cast<std::int32_t>(x), s.layer_width, s.tiling);
  const std::int32_t wy = Wrap(static_cast<std::int32_t>(y), s.layer_height, s.tiling);
  if (wx < 0 || wy < 0) return nullptr;
  // The source may hold only a window of the layer, so the wrapped position is made relative to
  // that window and checked again.
  const std::int64_t sx = static_cast<std::int64_t>(wx) - s.source_left;
  const std::int64_t sy = static_cast<std::int64_t>(wy) - s.source_top;
  if (sx < 0 || sy < 0 || sx >= s.source_width || sy >= s.source_height) return nullptr;
  const auto* base = static_cast<const std::uint8_t*>(s.source.data);
  return reinterpret_cast<const Pixel*>(base + sy * static_cast<std::int64_t>(s.source.rowbytes) +
                                        sx * static_cast<std::int64_t>(sizeof(Pixel)));
}

inline double Alpha(const Pixel8& p, double w) {
  return (static_cast<double>(p.alpha) * w) / 255.0;
}
// 1/32768 is a power of two and exact, so multiplying equals dividing. 1/255 is not exact, which
// is why the 8-bit version divides.
inline double Alpha(const Pixel16& p, double w) {
  return (static_cast<double>(p.alpha) * w) * (1.0 / 32768.0);
}
inline double Alpha(const PixelFloat& p, double w) { return static_cast<double>(p.alpha) * w; }
inline double Unit(std::uint8_t c) { return static_cast<double>(c) / 255.0; }
inline double Unit(std::uint16_t c) { return static_cast<double>(c) * (1.0 / 32768.0); }
inline double Unit(float c) { return static_cast<double>(c); }

// Needs a above zero, which Sample ensures. Adding 0.5 before truncating rounds to nearest: 0.5 *
// 255 + 0.5 = 128.
inline void Store(double a, double r, double g, double b, Pixel8* out) {
  auto channel = [](double v) {
    return static_cast<std::uint8_t>(std::trunc(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5));
  };
  out->alpha = static_cast<std::uint8_t>(std::trunc(std::min(a, 1.0) * 255.0 + 0.5));
  out->red = channel(r / a);
  out->green = channel(g / a);
  out->blue = channel(b / a);
}
inline void Store(double a, double r, double g, double b, Pixel16* out) {
  auto channel = [](double v) {
    return static_cast<std::uint16_t>(std::trunc(std::clamp(v, 0.0, 1.0) * 32768.0 + 0.5));
  };
  out->alpha = static_cast<std::uint16_t>(std::trunc(std::min(a, 1.0) * 32768.0 + 0.5));
  out->red = channel(r / a);
  out->green = channel(g / a);
  out->blue = channel(b / a);
}
// Float channels are not clamped, so values below 0 or above 1 survive.
inline void Store(double a, double r, double g, double b, PixelFloat* out) {
  out->alpha = static_cast<float>(a);
  out->red = static_cast<float>(r / a);
  out->green = static_cast<float>(g / a);
  out->blue = static_cast<float>(b / a);
}

template <typename Pixel>
void Sample(const MovePlan& s, std::int32_t x, std::int32_t y, Pixel* out) {
  // Adding as unsigned lets a huge shift wrap around, where signed overflow would be undefined.
  const std::int64_t X = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) +
                                                   static_cast<std::uint32_t>(s.output_left) +
                                                   static_cast<std::uint32_t>(s.shift_x));
  const std::int64_t Y = static_cast<std::int32_t>(static_cast<std::uint32_t>(y) +
                                                   static_cast<std::uint32_t>(s.output_top) +
                                                   static_cast<std::uint32_t>(s.shift_y));
  if (s.whole_pixels) {
    const Pixel* p = Find<Pixel>(s, X, Y);
    if (p) {
      std::memcpy(out, p, sizeof(Pixel));
    } else {
      std::memset(out, 0, sizeof(Pixel));
    }
    return;
  }
  const std::int64_t X1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(X) + 1u);
  const std::int64_t Y1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(Y) + 1u);
  const double fx = s.frac_x, fy = s.frac_y;
  // The weights sum to 1. With fx = 0.25 and fy = 0.5 they are 0.375, 0.125, 0.375 and 0.125.
  const struct {
    std::int64_t x, y;
    double w;
  } taps[4] = {{X, Y, (1 - fy) * (1 - fx)},
               {X1, Y, (1 - fy) * fx},
               {X, Y1, (1 - fx) * fy},
               {X1, Y1, fy * fx}};
  double A = 0, R = 0, G = 0, B = 0;
  for (const auto& t : taps) {
    // Skipping matters for float pixels, where an infinite channel times zero would turn the sum
    // into NaN.
    if (t.w <= 0) continue;
    const Pixel* p = Find<Pixel>(s, t.x, t.y);
    // A missing pixel adds neither colour nor alpha, so edges fade out without darkening.
    if (!p) continue;
    const double wa = Alpha(*p, t.w);
    A += wa;
    R += Unit(p->red) * wa;
    G += Unit(p->green) * wa;
    B += Unit(p->blue) * wa;
  }
  if (A <= 1e-9) {
    std::memset(out, 0, sizeof(Pixel));
    return;
  }
  Store(A, R, G, B, out);
}

}  // namespace reference
