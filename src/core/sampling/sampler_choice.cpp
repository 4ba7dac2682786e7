#include "core/sampling/sampler_choice.h"

#include <xmmintrin.h>

#include <new>

#include "core/sampling/pixel_samplers.h"

namespace pantoglide {

namespace {

// Probed positions per frame; more than one in a hundred falling back
// makes the exact lanes faster than the float lanes.
constexpr int kProbePositions = 2048;
constexpr int kMostFallbacks = kProbePositions / 100;
// Filling the opaque-pairs table costs about as much as blending 2^16
// pixels: worth it from four times that, with most pairs opaque.
constexpr std::int64_t kFewestPixelsForPairs = std::int64_t{1} << 18;
// Groups of eight positions the 16-bit probe tries. A fallback costs about
// four times a float lane's estimate: up to half the positions falling
// back, the float kernel is still the faster.
constexpr int kProbeGroups16 = 128;

}  // namespace

const SamplerSet& SamplersFor(InstructionSet set) {
  switch (set) {
    case InstructionSet::kAvx512:
      return kAvx512Samplers;
    case InstructionSet::kAvx2:
      return kAvx2Samplers;
    case InstructionSet::kBaseline:
      break;
  }
  return kBaselineSamplers;
}

const SamplerSet& SamplersForThisProcessor() { return SamplersFor(InstructionSetInUse()); }

bool RoundsToNearest() {
  // Every sampler computes in SSE registers, whose rounding MXCSR controls.
  return (_mm_getcsr() & _MM_ROUND_MASK) == _MM_ROUND_NEAREST;
}

namespace {

// ChooseSampler8, telling what its probe found (nothing where it made none).
SamplePixel8Func ChooseSampler8Probing(FrameSampling* s, std::int64_t output_pixels,
                                       LaneProbe* found) {
  if (!RoundsToNearest()) return SamplePixel8;
  const SamplerSet& set = SamplersForThisProcessor();
  if (s->whole_pixels) return set.copy8;
  const LaneProbe probe = set.probe8(*s, kProbePositions);
  *found = probe;
  const bool one_axis = s->frac_x == 0.0 || s->frac_y == 0.0;
  if (one_axis && output_pixels >= kFewestPixelsForPairs &&
      probe.opaque_pairs * 2 > probe.positions) {
    s->opaque_pairs_buffer.reset(new (std::nothrow) std::uint8_t[kOpaquePairsSize]);
    if (s->opaque_pairs_buffer != nullptr) {
      set.fill_opaque_pairs(s, s->opaque_pairs_buffer.get());
      return set.one_axis8;
    }
  }
  return probe.fallbacks > kMostFallbacks ? set.double_lanes8 : set.float_lanes8;
}

}  // namespace

SamplePixel8Func ChooseSampler8(FrameSampling* s, std::int64_t output_pixels) {
  LaneProbe probe;
  return ChooseSampler8Probing(s, output_pixels, &probe);
}

RowSampler<Pixel8> ChooseRowSampler8(FrameSampling* s, std::int64_t output_pixels) {
  LaneProbe probe;
  const SamplePixel8Func pixel = ChooseSampler8Probing(s, output_pixels, &probe);
  const SamplerSet& set = SamplersForThisProcessor();
  if (pixel == set.float_lanes8) return {pixel, set.float_row8};
  // A fallback costs the row kernel much less than it costs the per-pixel
  // float lanes: the kernel stays the faster up to half the positions.
  if (pixel == set.double_lanes8) {
    return {pixel, probe.fallbacks * 2 > probe.positions ? set.exact_row8 : set.float_row8};
  }
  if (pixel == set.one_axis8) return {pixel, set.one_axis_row8};
  return {pixel, nullptr};
}

RowSampler<Pixel16> ChooseRowSampler16(const FrameSampling& s) {
  const SamplePixel16Func pixel = ChooseSampler16(s);
  const SamplerSet& set = SamplersForThisProcessor();
  if (pixel != set.double_lanes16) return {pixel, nullptr};
  const LaneProbe probe = set.probe_row16(s, kProbeGroups16);
  return {pixel, probe.fallbacks * 2 > probe.positions ? set.exact_row16 : set.float_row16};
}

RowSampler<PixelFloat> ChooseRowSamplerFloat(const FrameSampling& s) {
  const SamplePixelFloatFunc pixel = ChooseSamplerFloat(s);
  const SamplerSet& set = SamplersForThisProcessor();
  return {pixel, pixel == set.double_lanes_float ? set.exact_row_float : nullptr};
}

RowSampler<PixelFloatRgba> ChooseRowSamplerFloatRgba(const FrameSampling& s) {
  if (!RoundsToNearest() || s.whole_pixels) return {SamplePixelFloatRgba, nullptr};
  return {SamplePixelFloatRgba, SamplersForThisProcessor().exact_row_float_rgba};
}

SamplePixel16Func ChooseSampler16(const FrameSampling& s) {
  if (!RoundsToNearest()) return SamplePixel16;
  const SamplerSet& set = SamplersForThisProcessor();
  return s.whole_pixels ? set.copy16 : set.double_lanes16;
}

SamplePixelFloatFunc ChooseSamplerFloat(const FrameSampling& s) {
  if (!RoundsToNearest()) return SamplePixelFloat;
  const SamplerSet& set = SamplersForThisProcessor();
  return s.whole_pixels ? set.copy_float : set.double_lanes_float;
}

}  // namespace pantoglide
