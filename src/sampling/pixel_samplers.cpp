// One sampler body for all depths: a whole-pixel copy when the offset is
// whole on both axes, otherwise an alpha-weighted bilinear blend of the four
// source pixels around the position. PixelTraits holds the depth differences.
#include "sampling/pixel_samplers.h"

#include <cstdint>
#include <cstring>

#include "geometry/sampler_state.h"
#include "host_interface/pf_constants.h"
#include "sampling/pixel_traits.h"
#include "sampling/wrap_coordinate.h"

namespace {

// 32-bit sums that wrap instead of overflowing, for coordinates near the
// ends of the range.
std::int32_t AddWrapping(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The source pixel that stands for layer position (x, y), or null when the
// tiling or the source buffer's extent leaves none there.
template <typename Pixel>
const Pixel* LookUp(const SamplerState& s, std::int32_t x, std::int32_t y) {
  const std::int32_t wx = WrapCoordinate(x, s.tile_width, s.tiling);
  const std::int32_t wy = WrapCoordinate(y, s.tile_height, s.tiling);
  if (wx < 0 || wy < 0) return nullptr;
  const std::int64_t column = static_cast<std::int64_t>(wx) - s.source_left;
  const std::int64_t row = static_cast<std::int64_t>(wy) - s.source_top;
  if (column < 0 || row < 0 || column >= s.source_width || row >= s.source_height) return nullptr;
  const auto* base = static_cast<const std::uint8_t*>(s.source->data);
  return reinterpret_cast<const Pixel*>(base + row * static_cast<std::int64_t>(s.source->rowbytes) +
                                        column * static_cast<std::int64_t>(sizeof(Pixel)));
}

struct Blend {
  double a = 0.0;
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
};

template <typename Pixel>
void AddTap(const SamplerState& s, std::int32_t x, std::int32_t y, double weight, Blend& sum) {
  if (weight <= 0.0) return;
  const Pixel* p = LookUp<Pixel>(s, x, y);
  if (p == nullptr) return;
  using Traits = PixelTraits<Pixel>;
  const double wa = Traits::WeighAlpha(p->alpha, weight);
  sum.a += wa;
  sum.r += Traits::Unit(p->red) * wa;
  sum.g += Traits::Unit(p->green) * wa;
  sum.b += Traits::Unit(p->blue) * wa;
}

// Colour was blended weighted by alpha; dividing by the blended alpha gives
// straight colour again.
template <typename Pixel>
void Resolve(const Blend& sum, Pixel* out) {
  if (sum.a <= 1e-9) {
    *out = Pixel{};
    return;
  }
  using Traits = PixelTraits<Pixel>;
  out->alpha = Traits::AlphaFromUnit(sum.a);
  out->red = Traits::FromUnit(sum.r / sum.a);
  out->green = Traits::FromUnit(sum.g / sum.a);
  out->blue = Traits::FromUnit(sum.b / sum.a);
}

template <typename Pixel>
PF_Err SamplePixel(void* refcon, A_long x, A_long y, Pixel* out) {
  if (refcon == nullptr) return PF_Err_NONE;
  const SamplerState& s = *static_cast<const SamplerState*>(refcon);
  const std::int32_t sx = AddWrapping(AddWrapping(x, s.output_left), s.shift_x);
  const std::int32_t sy = AddWrapping(AddWrapping(y, s.output_top), s.shift_y);

  if (s.whole_pixels) {
    const Pixel* p = LookUp<Pixel>(s, sx, sy);
    if (p != nullptr) {
      std::memcpy(out, p, sizeof(Pixel));
    } else {
      *out = Pixel{};
    }
    return PF_Err_NONE;
  }

  const double fx = s.frac_x;
  const double fy = s.frac_y;
  const std::int32_t sx1 = AddWrapping(sx, 1);
  const std::int32_t sy1 = AddWrapping(sy, 1);
  Blend sum;
  AddTap<Pixel>(s, sx, sy, (1.0 - fy) * (1.0 - fx), sum);
  AddTap<Pixel>(s, sx1, sy, (1.0 - fy) * fx, sum);
  AddTap<Pixel>(s, sx, sy1, (1.0 - fx) * fy, sum);
  AddTap<Pixel>(s, sx1, sy1, fy * fx, sum);
  Resolve(sum, out);
  return PF_Err_NONE;
}

}  // namespace

PF_Err SamplePixel8(void* refcon, A_long x, A_long y, PF_Pixel8* /*in*/, PF_Pixel8* out) {
  return SamplePixel(refcon, x, y, out);
}

PF_Err SamplePixel16(void* refcon, A_long x, A_long y, PF_Pixel16* /*in*/, PF_Pixel16* out) {
  return SamplePixel(refcon, x, y, out);
}

PF_Err SamplePixelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* /*in*/,
                        PF_PixelFloat* out) {
  return SamplePixel(refcon, x, y, out);
}
