// The samplers that give the plain samplers' bytes faster, one set per
// instruction set, and the choice among all samplers for a frame.
#pragma once

#include "geometry/sampler_state.h"
#include "host_interface/pf_suites.h"

struct SamplerSet {
  // 8-bit bilinear in float lanes, falling back on the exact blend where
  // the float result could differ from it.
  PF_IteratePixel8Func lanes8;
  // The exact blend in double lanes, per depth.
  PF_IteratePixel8Func exact8;
  PF_IteratePixel16Func exact16;
  PF_IteratePixelFloatFunc exact_float;
  // Whole-pixel moves, per depth.
  PF_IteratePixel8Func copy8;
  PF_IteratePixel16Func copy16;
  PF_IteratePixelFloatFunc copy_float;
  // How many of `count` positions spread over the frame the float lanes
  // would hand to the exact blend.
  int (*lanes8_fallbacks)(const SamplerState& s, int count);
};

extern const SamplerSet kBaselineSamplers;  // any x86-64 processor
extern const SamplerSet kAvx2Samplers;      // processors with AVX2
bool ProcessorHasAvx2();

// The set for this processor.
const SamplerSet& Samplers();

// The per-pixel function for a frame whose state is built. Whole-pixel
// moves copy. For 8-bit blends, the float lanes, unless a probe of the
// frame finds so many positions near a rounding boundary (fractions such as
// 0.5 or 0.3 make such ties common) that the exact lanes are faster.
PF_IteratePixel8Func ChooseSampler8(const SamplerState& s);
PF_IteratePixel16Func ChooseSampler16(const SamplerState& s);
PF_IteratePixelFloatFunc ChooseSamplerFloat(const SamplerState& s);
