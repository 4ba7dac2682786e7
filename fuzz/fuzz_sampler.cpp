// BuildMovePlan from arbitrary parameter bits, time, time scale,
// downsampling, layer size and source rectangle, then every pixel of a small
// output through the three samplers, each checked against the plain
// reference bit for bit.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/geometry/move_plan.h"
#include "core/sampling/frame_sampling.h"
#include "core/sampling/pixel_samplers.h"
#include "reference/reference_samplers.h"
#include "reference/sampler_sets.h"

using namespace pantoglide;

namespace {

// Runs one sampler over a width by height output and aborts at the first pixel that differs from
// reference::Sample. The input pixel pointer is null, so a sampler must take everything it needs
// from the state and the coordinates. A zero width or height compares nothing.
template <typename Pixel, typename Sampler>
void Compare(const FrameSampling& state, Sampler sampler, int width, int height) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Pixel expected{}, actual{};
      reference::Sample(state, x, y, &expected);
      sampler(const_cast<FrameSampling*>(&state), x, y, nullptr, &actual);
      // Comparing bytes rather than values tells 0.0 from -0.0 and lets two NaNs with the same
      // bits match, neither of which == would do.
      if (std::memcmp(&expected, &actual, sizeof(Pixel)) != 0) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The order of the draws below gives a saved input its meaning: moving, adding or removing one
  // changes what existing corpus files test.
  FuzzedDataProvider in(data, size);
  FrameMove move;
  move.time_value = in.ConsumeIntegral<std::int32_t>();
  move.time_scale = in.ConsumeIntegral<std::uint32_t>();
  move.downsample_x = {in.ConsumeIntegral<std::int32_t>(), in.ConsumeIntegral<std::uint32_t>()};
  move.downsample_y = {in.ConsumeIntegral<std::int32_t>(), in.ConsumeIntegral<std::uint32_t>()};
  // Any bit pattern for the sliders: NaN, infinities and denormals included.
  move.distance = in.ConsumeFloatingPoint<double>();
  move.speed = in.ConsumeFloatingPoint<double>();
  move.direction_fixed = in.ConsumeIntegral<std::int32_t>();
  move.tiling = static_cast<TilingMode>(in.ConsumeIntegral<std::int32_t>());

  // Drawn once, this applies to each later coordinate. The source is at most 12 pixels a side, so
  // full-range values would rarely land near it; -40 to 40 makes overlaps and edges common.
  const bool small_numbers = in.ConsumeBool();
  auto coordinate = [&] {
    return small_numbers ? in.ConsumeIntegralInRange<std::int32_t>(-40, 40)
                         : in.ConsumeIntegral<std::int32_t>();
  };
  const std::int32_t layer_width = coordinate();
  const std::int32_t layer_height = coordinate();
  const LayerRect rect{coordinate(), coordinate(), coordinate(), coordinate()};

  // A source big enough for the float depth; the same bytes serve all three.
  const int source_width = in.ConsumeIntegralInRange(0, 12);
  const int source_height = in.ConsumeIntegralInRange(0, 12);
  // The extra element keeps the buffer non-empty when a side is 0. ConsumeBytes may return fewer
  // bytes than asked for, and the remaining pixels then keep their initial values.
  std::vector<PixelFloat> pixels(static_cast<std::size_t>(source_width) * source_height + 1);
  const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(pixels.size() * 16);
  if (!bytes.empty()) std::memcpy(pixels.data(), bytes.data(), bytes.size());
  ImageView world{};
  world.width = source_width;
  world.height = source_height;
  world.data = pixels.data();
  const bool no_source = in.ConsumeBool();
  const bool bottom_up = in.ConsumeBool();

  const std::int32_t output_left = coordinate();
  const std::int32_t output_top = coordinate();
  const int out_width = in.ConsumeIntegralInRange(0, 10);
  const int out_height = in.ConsumeIntegralInRange(0, 10);

  for (std::size_t pixel_size : {sizeof(Pixel8), sizeof(Pixel16), sizeof(PixelFloat)}) {
    world.rowbytes = static_cast<std::int32_t>(source_width * pixel_size);
    world.data = pixels.data();
    // A bottom-up view starts at its last row and steps backwards: 4 by 3 Pixel8 gives an offset
    // of 32 bytes and a stride of -16. The offset must be computed before the stride is negated,
    // and a height of 0 has no last row. The next depth sets both fields afresh.
    if (bottom_up && source_height > 0) {
      world.data = reinterpret_cast<std::uint8_t*>(pixels.data()) +
                   static_cast<std::size_t>(source_height - 1) * world.rowbytes;
      world.rowbytes = -world.rowbytes;
    }
    const FrameSampling state(BuildMovePlan(move, no_source ? ImageView{} : world, rect,
                                            layer_width, layer_height, output_left, output_top));
    for (double frac : {state.frac_x, state.frac_y}) {
      // Written as a negated acceptance test so that a NaN, which fails every comparison, aborts
      // too. A fraction of 0.5 passes; 0.0001 is below 1/4096 and aborts.
      if (!(frac == 0.0 || (frac >= 1.0 / 4096 && frac <= 4095.0 / 4096))) std::abort();
    }
    // The plain samplers and the faster ones of each instruction set here.
    const std::vector<NamedSamplerSet> sets = RunnableSamplerSets();
    if (pixel_size == sizeof(Pixel8)) {
      Compare<Pixel8>(state, SamplePixel8, out_width, out_height);
      for (const NamedSamplerSet& named : sets) {
        const SamplerSet* set = named.set;
        // The copy samplers run whatever the fractions are, so they too must match the reference
        // when the move is not a whole number of pixels.
        for (auto sampler : {set->float_lanes8, set->double_lanes8, set->copy8}) {
          Compare<Pixel8>(state, sampler, out_width, out_height);
        }
      }
    }
    if (pixel_size == sizeof(Pixel16)) {
      Compare<Pixel16>(state, SamplePixel16, out_width, out_height);
      for (const NamedSamplerSet& named : sets) {
        const SamplerSet* set = named.set;
        Compare<Pixel16>(state, set->double_lanes16, out_width, out_height);
        Compare<Pixel16>(state, set->copy16, out_width, out_height);
      }
    }
    if (pixel_size == sizeof(PixelFloat)) {
      Compare<PixelFloat>(state, SamplePixelFloat, out_width, out_height);
      for (const NamedSamplerSet& named : sets) {
        const SamplerSet* set = named.set;
        Compare<PixelFloat>(state, set->double_lanes_float, out_width, out_height);
        Compare<PixelFloat>(state, set->copy_float, out_width, out_height);
      }
    }
  }
  return 0;
}
