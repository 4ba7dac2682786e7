#include "sampling/sampler_choice.h"

namespace {

// Probed positions per frame, and how many of them may fall back.
constexpr int kProbePositions = 2048;
constexpr int kMostFallbacks = kProbePositions / 100;

}  // namespace

bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

const SamplerSet& Samplers() { return ProcessorHasAvx2() ? kAvx2Samplers : kBaselineSamplers; }

PF_IteratePixel8Func ChooseSampler8(const SamplerState& s) {
  const SamplerSet& set = Samplers();
  if (s.whole_pixels) return set.copy8;
  if (set.lanes8_fallbacks(s, kProbePositions) > kMostFallbacks) return set.exact8;
  return set.lanes8;
}

PF_IteratePixel16Func ChooseSampler16(const SamplerState& s) {
  const SamplerSet& set = Samplers();
  return s.whole_pixels ? set.copy16 : set.exact16;
}

PF_IteratePixelFloatFunc ChooseSamplerFloat(const SamplerState& s) {
  const SamplerSet& set = Samplers();
  return s.whole_pixels ? set.copy_float : set.exact_float;
}
