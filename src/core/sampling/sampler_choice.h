// The samplers that give the plain samplers' bytes faster, one set per
// instruction set, and the choice among all samplers for a frame.
#pragma once

#include <cstdint>

#include "core/sampling/frame_sampling.h"
#include "pantoglide/instruction_set.h"
#include "pantoglide/pixel.h"

namespace pantoglide {

// A row kernel: output pixels 0 .. count - 1 of a stretch of a row whose
// taps are consecutive source pixels, output pixel i blending top[i],
// top[i + 1], bottom[i] and bottom[i + 1] (row_kernels.h).
template <typename Pixel>
using BlendRowFunc = void (*)(const FrameSampling& s, const Pixel* top, const Pixel* bottom,
                              std::int32_t count, Pixel* out);

// What a probe of positions spread over a frame's inside area found.
struct LaneProbe {
  int positions = 0;
  int fallbacks = 0;     // the float lanes would hand them to the exact blend
  int opaque_pairs = 0;  // a move along one axis reads two opaque taps there (8-bit only)
};

struct SamplerSet {
  // 8-bit bilinear in float lanes, falling back on the exact blend where
  // the float result could differ from it.
  SamplePixel8Func float_lanes8;
  // The exact blend in double lanes, per depth.
  SamplePixel8Func double_lanes8;
  SamplePixel16Func double_lanes16;
  SamplePixelFloatFunc double_lanes_float;
  // Whole-pixel moves, per depth.
  SamplePixel8Func copy8;
  SamplePixel16Func copy16;
  SamplePixelFloatFunc copy_float;
  // 8-bit moves along one axis: opaque taps from the frame's opaque_pairs
  // table, which fill_opaque_pairs fills with the exact blend's bytes.
  SamplePixel8Func one_axis8;
  void (*fill_opaque_pairs)(FrameSampling* s, std::uint8_t* table);
  LaneProbe (*probe8)(const FrameSampling& s, int count);
  // The row kernels that give the bytes of float_lanes8, double_lanes8,
  // one_axis8, double_lanes16 and double_lanes_float.
  BlendRowFunc<Pixel8> float_row8;
  BlendRowFunc<Pixel8> exact_row8;
  BlendRowFunc<Pixel8> one_axis_row8;
  BlendRowFunc<Pixel16> exact_row16;
  BlendRowFunc<PixelFloat> exact_row_float;
  // The 16-bit row kernel in float lanes with its own margin, giving the
  // bytes of double_lanes16, and its probe over groups of eight positions.
  BlendRowFunc<Pixel16> float_row16;
  LaneProbe (*probe_row16)(const FrameSampling& s, int groups);
  // The exact float blend for pixels with alpha last (which only the row
  // path renders: their per-pixel function is the plain sampler).
  BlendRowFunc<PixelFloatRgba> exact_row_float_rgba;
};

extern const SamplerSet kBaselineSamplers;  // any x86-64 processor
extern const SamplerSet kAvx2Samplers;      // processors with AVX2
extern const SamplerSet kAvx512Samplers;    // processors with AVX-512

// The set built for `set` (run it only where the processor offers it).
const SamplerSet& SamplersFor(InstructionSet set);
// The set of the instruction set in use (pantoglide/instruction_set.h).
const SamplerSet& SamplersForThisProcessor();

// Whether the floating-point unit rounds to nearest, as the faster sets'
// exactness argument assumes; a host may have changed it. Elsewhere only
// the plain samplers run.
bool RoundsToNearest();

inline constexpr int kOpaquePairsSize = 256 * 256;

// Picks the 8-bit per-pixel function for a frame `output_pixels` pixels
// large. Whole-pixel moves copy. Blends probe the frame: moves along one
// axis over mostly opaque pixels get the table of opaque pairs (filled into
// the frame's own buffer, when the frame is large enough to repay it and
// memory allows); otherwise the float lanes, unless so many positions lie
// near a rounding boundary (fractions such as 0.5 or 0.3 make ties common)
// that the exact lanes are faster.
SamplePixel8Func ChooseSampler8(FrameSampling* s, std::int64_t output_pixels);
SamplePixel16Func ChooseSampler16(const FrameSampling& s);
SamplePixelFloatFunc ChooseSamplerFloat(const FrameSampling& s);

// A frame's per-pixel function, and the row kernel that gives its bytes
// for the stretches of rows whose taps lie inside (null where there is
// none: whole-pixel moves copy those stretches, and the plain samplers
// have no kernel).
template <typename Pixel>
struct RowSampler {
  SamplePixelFunc<Pixel> pixel;
  BlendRowFunc<Pixel> row = nullptr;
};
// The per-pixel function of ChooseSampler8 (and the rest) with its kernel.
RowSampler<Pixel8> ChooseRowSampler8(FrameSampling* s, std::int64_t output_pixels);
// At 16 bits the row kernel is the float one unless the probe finds that
// most positions would fall back on the exact blend.
RowSampler<Pixel16> ChooseRowSampler16(const FrameSampling& s);
RowSampler<PixelFloat> ChooseRowSamplerFloat(const FrameSampling& s);
// Float pixels with alpha last: the plain sampler for the pixels the row
// kernel leaves, which the host never calls.
RowSampler<PixelFloatRgba> ChooseRowSamplerFloatRgba(const FrameSampling& s);

}  // namespace pantoglide
