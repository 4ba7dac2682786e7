// The blur's samples folded into their average in one pass: each pixel's
// sums stay in registers while every sample of a group is added, and the
// last group's sums go straight to the average. What a frame-sized sum
// would cost (a pass over the sums for every sample, and one to clear them)
// is not paid. The values are BlurAverage's, bit for bit: whole-number sums
// are exact in any order, float sums take the samples in order, and each
// pixel's average is AveragePixel's. (Where two NaNs meet, which payload
// survives is not part of that: compilers order the operands of BlurAverage's
// sums freely.)
#pragma once

#include <cstddef>

#include "pantoglide/blur_average.h"
#include "pantoglide/pixel.h"

namespace pantoglide {

namespace motion_blur {

// Adds samples[0 .. count) (each `pixels` pixels long) to the pixels' sums,
// four a pixel as BlurAverage keeps them. With `first` the sums start from
// nothing (`sums` is not read); otherwise they go on from `sums`. With `last`
// the average over `total` samples goes to out[0 .. pixels) (`sums` is not
// written, and may be null when `first` is also true); otherwise the sums
// go back to `sums`.
template <typename Pixel>
void FoldSamples(const Pixel* const* samples, int count, std::size_t pixels, bool first, bool last,
                 int total, SumOf<Pixel>* sums, Pixel* out);

}  // namespace motion_blur

}  // namespace pantoglide
