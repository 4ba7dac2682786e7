#include "sampling/sampler_choice.h"

#include <new>

namespace {

// Probed positions per frame; more than one in a hundred falling back
// makes the exact lanes faster than the float lanes.
constexpr int kProbePositions = 2048;
constexpr int kMostFallbacks = kProbePositions / 100;
// Filling the opaque-pairs table costs about as much as blending 2^16
// pixels: worth it from four times that, with most pairs opaque.
constexpr std::int64_t kFewestPixelsForPairs = std::int64_t{1} << 18;

}  // namespace

bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

const SamplerSet& Samplers() { return ProcessorHasAvx2() ? kAvx2Samplers : kBaselineSamplers; }

Sampler8 ChooseSampler8(SamplerState* s, std::int64_t output_pixels) {
  const SamplerSet& set = Samplers();
  if (s->whole_pixels) return {set.copy8, nullptr};
  const Probe8 probe = set.probe8(*s, kProbePositions);
  const bool one_axis = s->frac_x == 0.0 || s->frac_y == 0.0;
  if (one_axis && output_pixels >= kFewestPixelsForPairs &&
      probe.opaque_pairs * 2 > probe.positions) {
    Sampler8 chosen{set.one_axis8, std::unique_ptr<std::uint8_t[]>(
                                       new (std::nothrow) std::uint8_t[kOpaquePairsSize])};
    if (chosen.opaque_pairs != nullptr) {
      set.fill_opaque_pairs(s, chosen.opaque_pairs.get());
      return chosen;
    }
  }
  return {probe.fallbacks > kMostFallbacks ? set.exact8 : set.lanes8, nullptr};
}

PF_IteratePixel16Func ChooseSampler16(const SamplerState& s) {
  const SamplerSet& set = Samplers();
  return s.whole_pixels ? set.copy16 : set.exact16;
}

PF_IteratePixelFloatFunc ChooseSamplerFloat(const SamplerState& s) {
  const SamplerSet& set = Samplers();
  return s.whole_pixels ? set.copy_float : set.exact_float;
}
