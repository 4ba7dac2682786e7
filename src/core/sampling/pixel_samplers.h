// The per-pixel functions the host's iteration suites call for every output
// pixel, one per depth. The reference value is the frame's FrameSampling; the
// input pixel is never read.
#pragma once

#include "pantoglide/pixel.h"

namespace pantoglide {

std::int32_t SamplePixel8(void* refcon, std::int32_t x, std::int32_t y, Pixel8* in, Pixel8* out);
std::int32_t SamplePixel16(void* refcon, std::int32_t x, std::int32_t y, Pixel16* in, Pixel16* out);
std::int32_t SamplePixelFloat(void* refcon, std::int32_t x, std::int32_t y, PixelFloat* in,
                              PixelFloat* out);
// The same for float pixels with alpha last, which the host never sees.
std::int32_t SamplePixelFloatRgba(void* refcon, std::int32_t x, std::int32_t y, PixelFloatRgba* in,
                                  PixelFloatRgba* out);

}  // namespace pantoglide
