// The effect's pixels, one type per depth, in the compositing host's own
// layout: alpha first, then red, green and blue, with no padding. The
// host's interface declarations name these same types for its pixels, so
// the per-pixel functions the core builds are the host's per-pixel
// functions as they are, with no conversion and no cast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace pantoglide {

struct Pixel8 {
  std::uint8_t alpha;
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// 16-bit channels run from 0 to 32768 (the host's 16-bit range), not 65535.
struct Pixel16 {
  std::uint16_t alpha;
  std::uint16_t red;
  std::uint16_t green;
  std::uint16_t blue;
};

// Float channels are nominally 0 .. 1 and may lie outside it.
struct PixelFloat {
  float alpha;
  float red;
  float green;
  float blue;
};

// Float pixels in the order numpy arrays and most image libraries keep,
// alpha last: not the host's, but the core renders them too (through the
// plain sampler and the exact row kernel), so that callers holding such
// frames need not reorder them twice.
struct PixelFloatRgba {
  float red;
  float green;
  float blue;
  float alpha;
};
static_assert(std::is_standard_layout_v<PixelFloatRgba> && sizeof(PixelFloatRgba) == 16 &&
              offsetof(PixelFloatRgba, red) == 0 && offsetof(PixelFloatRgba, alpha) == 12);

// The host reads and writes these bytes directly: four channels, alpha at
// offset 0, blue last, nothing else.
#define ZQ_CHECK_PIXEL_LAYOUT(Pixel, Channel)                                             \
  static_assert(std::is_standard_layout_v<Pixel> && std::is_trivially_copyable_v<Pixel>); \
  static_assert(sizeof(Pixel) == 4 * sizeof(Channel));                                    \
  static_assert(offsetof(Pixel, alpha) == 0 && offsetof(Pixel, red) == sizeof(Channel) && \
                offsetof(Pixel, green) == 2 * sizeof(Channel) &&                          \
                offsetof(Pixel, blue) == 3 * sizeof(Channel))
ZQ_CHECK_PIXEL_LAYOUT(Pixel8, std::uint8_t);
ZQ_CHECK_PIXEL_LAYOUT(Pixel16, std::uint16_t);
ZQ_CHECK_PIXEL_LAYOUT(PixelFloat, float);
#undef ZQ_CHECK_PIXEL_LAYOUT

inline constexpr std::uint32_t kFull16 = 32768;  // the 16-bit channel value of 1

// A 16-bit file sample (0 .. 65535) in the effect's 16-bit range and back,
// each to the nearest value (halves up), so that every effect value
// survives the round trip.
//
// The way in is (v × 32768 + 32767) / 65535; below 2^31, n / 65535 is
// (n + n / 65536 + 1) / 65536 (every sample checked in the tests), which
// takes shifts instead of a division, so whole rows convert in vector lanes.
constexpr std::uint16_t Wide16ToPixel16(std::uint16_t v) {
  const std::uint32_t n = v * kFull16 + 32767u;
  return static_cast<std::uint16_t>((n + (n >> 16) + 1u) >> 16);
}
constexpr std::uint16_t Pixel16ToWide16(std::uint32_t h) {
  const std::uint32_t wide = (h * 65535u + kFull16 / 2) / kFull16;
  return static_cast<std::uint16_t>(wide < 65535u ? wide : 65535u);
}

// A per-pixel function as the host's iteration suites call it: the
// reference value, the output pixel's position in the output buffer, the
// input pixel (the effect never reads it) and the output pixel to write.
// It returns kNoError.
template <typename Pixel>
using SamplePixelFunc = std::int32_t (*)(void* refcon, std::int32_t x, std::int32_t y, Pixel* in,
                                         Pixel* out);
using SamplePixel8Func = SamplePixelFunc<Pixel8>;
using SamplePixel16Func = SamplePixelFunc<Pixel16>;
using SamplePixelFloatFunc = SamplePixelFunc<PixelFloat>;
inline constexpr std::int32_t kNoError = 0;  // the host's "no error"

}  // namespace pantoglide
