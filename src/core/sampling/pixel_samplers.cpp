// One sampler body for all depths: a whole-pixel copy when the offset is
// whole on both axes, otherwise an alpha-weighted bilinear blend of the four
// source pixels around the position. PixelTraits holds the depth differences.
// Positions whose taps all lie inside the source are read directly; only the
// rest go through the edge modes.
#include "core/sampling/pixel_samplers.h"

#include <cstdint>
#include <cstring>

#include "core/sampling/frame_sampling.h"
#include "core/sampling/pixel_traits.h"
#include "core/sampling/wrap_coordinate.h"
#include "pantoglide/pixel.h"

namespace pantoglide {

namespace {

// 32-bit sums that wrap instead of overflowing, for coordinates near the
// ends of the range.
std::int32_t AddWrapping(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The source pixel at a layer position inside the frame's inside area.
template <typename Pixel>
const Pixel* Direct(const FrameSampling& s, std::int32_t x, std::int32_t y) {
  const auto* base = static_cast<const std::uint8_t*>(s.source.data);
  const std::int64_t row = static_cast<std::int64_t>(y) - s.source_top;
  const std::int64_t column = static_cast<std::int64_t>(x) - s.source_left;
  return reinterpret_cast<const Pixel*>(base + row * static_cast<std::int64_t>(s.source.rowbytes) +
                                        column * static_cast<std::int64_t>(sizeof(Pixel)));
}

// The source pixel that stands for layer position (x, y), or null when the
// tiling or the source buffer's extent leaves none there.
template <typename Pixel>
const Pixel* LookUp(const FrameSampling& s, std::int32_t x, std::int32_t y) {
  const std::int32_t wx = WrapCoordinate(x, s.layer_width, s.tiling);
  const std::int32_t wy = WrapCoordinate(y, s.layer_height, s.tiling);
  if (wx < 0 || wy < 0) return nullptr;
  const std::int64_t column = static_cast<std::int64_t>(wx) - s.source_left;
  const std::int64_t row = static_cast<std::int64_t>(wy) - s.source_top;
  if (column < 0 || row < 0 || column >= s.source_width || row >= s.source_height) return nullptr;
  return Direct<Pixel>(s, wx, wy);
}

// Whether the `extra` columns and rows after (x, y) lie inside as well.
bool Inside(const FrameSampling& s, std::int32_t x, std::int32_t y, int extra) {
  return x >= s.inside_left && static_cast<std::int64_t>(x) + extra < s.inside_right &&
         y >= s.inside_top && static_cast<std::int64_t>(y) + extra < s.inside_bottom;
}

// Two doubles that take the same operation at once; each lane rounds
// exactly as a lone double would.
using Pair = double __attribute__((vector_size(16)));

// The four sums, alpha with red and green with blue. Alpha's term is
// 1 × wa, which is wa exactly, so all four take the same form.
struct Blend {
  Pair alpha_red = {0.0, 0.0};
  Pair green_blue = {0.0, 0.0};
};

template <typename Pixel>
void AddTap(const FrameSampling& s, int tap, const Pixel* p, Blend& sum) {
  if (p == nullptr) return;
  using Traits = PixelTraits<Pixel>;
  const double wa = Traits::WeighAlpha(s, tap, p->alpha);
  const Pair weight = {wa, wa};
  sum.alpha_red += Pair{1.0, Traits::Unit(p->red)} * weight;
  sum.green_blue += Pair{Traits::Unit(p->green), Traits::Unit(p->blue)} * weight;
}

// Colour was blended weighted by alpha; dividing by the blended alpha gives
// straight colour again.
template <typename Pixel>
void Resolve(const Blend& sum, Pixel* out) {
  const double a = sum.alpha_red[0];
  if (a <= 1e-9) {
    *out = Pixel{};
    return;
  }
  using Traits = PixelTraits<Pixel>;
  const Pair red_green = Pair{sum.alpha_red[1], sum.green_blue[0]} / Pair{a, a};
  out->alpha = Traits::AlphaFromUnit(a);
  out->red = Traits::FromUnit(red_green[0]);
  out->green = Traits::FromUnit(red_green[1]);
  out->blue = Traits::FromUnit(sum.green_blue[1] / a);
}

// Taps of weight 0 are skipped before any lookup: the weights are the same
// for every pixel of a frame, so these branches always go the same way.
template <typename Pixel>
[[gnu::noinline]] void BlendPixel(const FrameSampling& s, std::int32_t x, std::int32_t y,
                                  Pixel* out) {
  const double* w = s.tap_weight;
  Blend sum;
  if (Inside(s, x, y, 1)) {
    const Pixel* p = Direct<Pixel>(s, x, y);
    const Pixel* below = reinterpret_cast<const Pixel*>(reinterpret_cast<const std::uint8_t*>(p) +
                                                        s.source.rowbytes);
    if (w[0] > 0.0) AddTap(s, 0, p, sum);
    if (w[1] > 0.0) AddTap(s, 1, p + 1, sum);
    if (w[2] > 0.0) AddTap(s, 2, below, sum);
    if (w[3] > 0.0) AddTap(s, 3, below + 1, sum);
  } else {
    // Each tap wraps its own coordinates, formed from the unwrapped ones.
    const std::int32_t x1 = AddWrapping(x, 1);
    const std::int32_t y1 = AddWrapping(y, 1);
    if (w[0] > 0.0) AddTap(s, 0, LookUp<Pixel>(s, x, y), sum);
    if (w[1] > 0.0) AddTap(s, 1, LookUp<Pixel>(s, x1, y), sum);
    if (w[2] > 0.0) AddTap(s, 2, LookUp<Pixel>(s, x, y1), sum);
    if (w[3] > 0.0) AddTap(s, 3, LookUp<Pixel>(s, x1, y1), sum);
  }
  Resolve(sum, out);
}

template <typename Pixel>
std::int32_t SamplePixel(void* refcon, std::int32_t x, std::int32_t y, Pixel* out) {
  if (refcon == nullptr) return kNoError;
  const FrameSampling& s = *static_cast<const FrameSampling*>(refcon);
  const std::int32_t sx = AddWrapping(AddWrapping(x, s.output_left), s.shift_x);
  const std::int32_t sy = AddWrapping(AddWrapping(y, s.output_top), s.shift_y);
  if (!s.whole_pixels) {
    BlendPixel(s, sx, sy, out);
    return kNoError;
  }
  const Pixel* p = Inside(s, sx, sy, 0) ? Direct<Pixel>(s, sx, sy) : LookUp<Pixel>(s, sx, sy);
  if (p != nullptr) {
    std::memcpy(out, p, sizeof(Pixel));
  } else {
    *out = Pixel{};
  }
  return kNoError;
}

}  // namespace

std::int32_t SamplePixel8(void* refcon, std::int32_t x, std::int32_t y, Pixel8* /*in*/,
                          Pixel8* out) {
  return SamplePixel(refcon, x, y, out);
}

std::int32_t SamplePixel16(void* refcon, std::int32_t x, std::int32_t y, Pixel16* /*in*/,
                           Pixel16* out) {
  return SamplePixel(refcon, x, y, out);
}

std::int32_t SamplePixelFloat(void* refcon, std::int32_t x, std::int32_t y, PixelFloat* /*in*/,
                              PixelFloat* out) {
  return SamplePixel(refcon, x, y, out);
}

std::int32_t SamplePixelFloatRgba(void* refcon, std::int32_t x, std::int32_t y,
                                  PixelFloatRgba* /*in*/, PixelFloatRgba* out) {
  return SamplePixel(refcon, x, y, out);
}

}  // namespace pantoglide
