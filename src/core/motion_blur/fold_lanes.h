// The blur's fold in lanes, one table per instruction set: each folds as
// many of `pixels` pixels as its lanes take from the first, as FoldSamples
// says, and returns how many; sample_fold.cpp folds the rest one at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pantoglide/instruction_set.h"
#include "pantoglide/pixel.h"

namespace pantoglide::motion_blur {

template <typename Pixel, typename Sum>
using FoldLanesFunc = std::size_t (*)(const Pixel* const* samples, int count, std::size_t pixels,
                                      bool first, bool last, int total, Sum* sums, Pixel* out);

struct FoldLanes {
  FoldLanesFunc<Pixel8, std::int32_t> fold8;
  FoldLanesFunc<Pixel16, std::int64_t> fold16;
  FoldLanesFunc<PixelFloat, double> fold_float;
  FoldLanesFunc<PixelFloatRgba, double> fold_float_rgba;
};

extern const FoldLanes kBaselineFoldLanes;
extern const FoldLanes kAvx2FoldLanes;
extern const FoldLanes kAvx512FoldLanes;

// The table built for `set` (run it only where the processor offers it).
const FoldLanes& FoldLanesFor(InstructionSet set);

}  // namespace pantoglide::motion_blur
