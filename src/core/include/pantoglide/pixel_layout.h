// How a program's frames hold their pixels, and rows turned from that into
// the effect's own pixels and back. frei0r, numpy and most image libraries
// keep red first and alpha last, and 16-bit samples from 0 to 65535; the
// effect keeps alpha first and 16-bit channels from 0 to 32768.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pantoglide/pixel.h"

namespace pantoglide {

enum class SampleDepth { k8, k16, kFloat };
enum class ChannelOrder {
  kArgb,  // the effect's: alpha, red, green, blue
  kRgba,  // red, green, blue, alpha
};
enum class Range16 {
  kEffect,  // 0 .. 32768, the effect's
  kFull,    // 0 .. 65535, as files keep them
};

struct PixelLayout {
  SampleDepth depth = SampleDepth::k8;
  ChannelOrder order = ChannelOrder::kArgb;
  Range16 range16 = Range16::kEffect;  // for 16-bit samples only
};

// Whether frames in `layout` are the effect's pixels as they are.
constexpr bool IsEffectLayout(const PixelLayout& layout) {
  return layout.order == ChannelOrder::kArgb &&
         (layout.depth != SampleDepth::k16 || layout.range16 == Range16::kEffect);
}

// `count` pixels in `layout` into the effect's pixels of the same depth;
// `to` may be `from` itself. 16-bit samples go through Wide16ToPixel16;
// nothing else changes a value.
void ToEffectPixels(const void* from, const PixelLayout& layout, std::size_t count, void* to);

// `count` of the effect's pixels turned into `layout` where they lie.
// 16-bit samples go through Pixel16ToWide16.
void FromEffectPixelsInPlace(void* pixels, const PixelLayout& layout, std::size_t count);

}  // namespace pantoglide
