/*
 * Splits a fold between the lanes of the instruction set in use, which take pixels from the first
 * and say how many they did, and a scalar loop that finishes the rest. Both parts get the same
 * flags, total, sums and output and must treat them alike, or values would shift where one hands
 * over to the other. Sums that go on from group to group live in the caller's buffer; nothing is
 * kept here between calls.
 */
#include "core/motion_blur/sample_fold.h"

#include <cstdint>
#include <cstring>

#include "core/motion_blur/fold_lanes.h"

namespace pantoglide {

namespace motion_blur {

// A value outside the listed cases also ends at the baseline table.
const FoldLanes& FoldLanesFor(InstructionSet set) {
  switch (set) {
    case InstructionSet::kAvx512:
      return kAvx512FoldLanes;
    case InstructionSet::kAvx2:
      return kAvx2FoldLanes;
    case InstructionSet::kBaseline:
      break;
  }
  return kBaselineFoldLanes;
}

namespace {

// Pixels [begin, end) one at a time, in AddToSums's and AveragePixel's own
// operations: the reference the lanes below keep to, and their tail.
template <typename Pixel>
void FoldPlain(const Pixel* const* samples, int count, std::size_t begin, std::size_t end,
               bool first, bool last, int total, SumOf<Pixel>* sums, Pixel* out) {
  using Sum = SumOf<Pixel>;
  for (std::size_t i = begin; i < end; ++i) {
    Sum sum[4] = {Sum{0}, Sum{0}, Sum{0}, Sum{0}};
    // Pixel i owns sums[4i .. 4i + 3]. The buffer may be null or hold old values when `first` is
    // set, so it is read only when the sums go on.
    if (!first) std::memcpy(sum, sums + 4 * i, sizeof(sum));
    for (int k = 0; k < count; ++k) AddToSums(samples[k][i], sum);
    if (last) {
      AveragePixel(sum, static_cast<Sum>(total), out + i);
    } else {
      std::memcpy(sums + 4 * i, sum, sizeof(sum));
    }
  }
}

// The pixels the lanes of the instruction set in use fold, from the first.
const FoldLanes& Lanes() { return FoldLanesFor(InstructionSetInUse()); }
// These overloads let the template below call one name: the pixel type picks the table entry and
// fixes the matching sum type.
std::size_t FoldInLanes(const Pixel8* const* samples, int count, std::size_t pixels, bool first,
                        bool last, int total, std::int32_t* sums, Pixel8* out) {
  return Lanes().fold8(samples, count, pixels, first, last, total, sums, out);
}
std::size_t FoldInLanes(const Pixel16* const* samples, int count, std::size_t pixels, bool first,
                        bool last, int total, std::int64_t* sums, Pixel16* out) {
  return Lanes().fold16(samples, count, pixels, first, last, total, sums, out);
}
std::size_t FoldInLanes(const PixelFloat* const* samples, int count, std::size_t pixels, bool first,
                        bool last, int total, double* sums, PixelFloat* out) {
  return Lanes().fold_float(samples, count, pixels, first, last, total, sums, out);
}
std::size_t FoldInLanes(const PixelFloatRgba* const* samples, int count, std::size_t pixels,
                        bool first, bool last, int total, double* sums, PixelFloatRgba* out) {
  return Lanes().fold_float_rgba(samples, count, pixels, first, last, total, sums, out);
}

}  // namespace

template <typename Pixel>
void FoldSamples(const Pixel* const* samples, int count, std::size_t pixels, bool first, bool last,
                 int total, SumOf<Pixel>* sums, Pixel* out) {
  // If the lanes return 16 of 19 pixels, the plain loop folds 16, 17 and 18; if they return 0, it
  // folds the whole run.
  const std::size_t done = FoldInLanes(samples, count, pixels, first, last, total, sums, out);
  FoldPlain(samples, count, done, pixels, first, last, total, sums, out);
}

// The template's body is visible only here, so callers elsewhere link to these four. Another pixel
// type needs a line here, a FoldInLanes overload and a table entry.
template void FoldSamples<Pixel8>(const Pixel8* const*, int, std::size_t, bool, bool, int,
                                  std::int32_t*, Pixel8*);
template void FoldSamples<Pixel16>(const Pixel16* const*, int, std::size_t, bool, bool, int,
                                   std::int64_t*, Pixel16*);
template void FoldSamples<PixelFloat>(const PixelFloat* const*, int, std::size_t, bool, bool, int,
                                      double*, PixelFloat*);
template void FoldSamples<PixelFloatRgba>(const PixelFloatRgba* const*, int, std::size_t, bool,
                                          bool, int, double*, PixelFloatRgba*);

}  // namespace motion_blur

}  // namespace pantoglide
