// BuildSamplerState from arbitrary parameter bits, time, time scale,
// downsampling, tile size and source rectangle, then every pixel of a small
// output through the three samplers, each checked against the plain
// reference bit for bit.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geometry/sampler_state.h"
#include "host/param_indices.h"
#include "reference/reference_samplers.h"
#include "reference/sampler_sets.h"
#include "sampling/pixel_samplers.h"

namespace {

template <typename Pixel, typename Sampler>
void Compare(const SamplerState& state, Sampler sampler, int width, int height) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Pixel expected{}, actual{};
      reference::Sample(state, x, y, &expected);
      sampler(const_cast<SamplerState*>(&state), x, y, nullptr, &actual);
      if (std::memcmp(&expected, &actual, sizeof(Pixel)) != 0) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  PF_InData in_data{};
  in_data.current_time = in.ConsumeIntegral<A_long>();
  in_data.time_scale = in.ConsumeIntegral<A_u_long>();
  in_data.downsample_x = {in.ConsumeIntegral<A_long>(), in.ConsumeIntegral<A_u_long>()};
  in_data.downsample_y = {in.ConsumeIntegral<A_long>(), in.ConsumeIntegral<A_u_long>()};
  PF_ParamDef defs[PARAM_COUNT]{};
  // Any bit pattern for the sliders: NaN, infinities and denormals included.
  defs[PARAM_DISTANCE].u.fs_d.value = in.ConsumeFloatingPoint<double>();
  defs[PARAM_SPEED].u.fs_d.value = in.ConsumeFloatingPoint<double>();
  defs[PARAM_DIRECTION].u.ad.value = in.ConsumeIntegral<PF_Fixed>();
  defs[PARAM_TILING].u.pd.value = in.ConsumeIntegral<A_long>();
  const PF_ParamDef* params[PARAM_COUNT] = {nullptr, &defs[1], &defs[2], &defs[3], &defs[4]};

  const bool small_numbers = in.ConsumeBool();
  auto coordinate = [&] {
    return small_numbers ? in.ConsumeIntegralInRange<A_long>(-40, 40)
                         : in.ConsumeIntegral<A_long>();
  };
  const A_long tile_width = coordinate();
  const A_long tile_height = coordinate();
  const PF_LRect rect{coordinate(), coordinate(), coordinate(), coordinate()};

  // A source big enough for the float depth; the same bytes serve all three.
  const int source_width = in.ConsumeIntegralInRange(0, 12);
  const int source_height = in.ConsumeIntegralInRange(0, 12);
  std::vector<PF_PixelFloat> pixels(static_cast<std::size_t>(source_width) * source_height + 1);
  const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(pixels.size() * 16);
  if (!bytes.empty()) std::memcpy(pixels.data(), bytes.data(), bytes.size());
  PF_EffectWorld world{};
  world.width = source_width;
  world.height = source_height;
  world.data = pixels.data();
  const bool no_source = in.ConsumeBool();
  const bool bottom_up = in.ConsumeBool();

  SamplerState state{};
  state.output_left = coordinate();
  state.output_top = coordinate();
  const int out_width = in.ConsumeIntegralInRange(0, 10);
  const int out_height = in.ConsumeIntegralInRange(0, 10);

  for (std::size_t pixel_size : {sizeof(PF_Pixel8), sizeof(PF_Pixel16), sizeof(PF_PixelFloat)}) {
    world.rowbytes = static_cast<A_long>(source_width * pixel_size);
    world.data = pixels.data();
    if (bottom_up && source_height > 0) {
      world.data = reinterpret_cast<std::uint8_t*>(pixels.data()) +
                   static_cast<std::size_t>(source_height - 1) * world.rowbytes;
      world.rowbytes = -world.rowbytes;
    }
    BuildSamplerState(&in_data, params, no_source ? nullptr : &world, rect, tile_width, tile_height,
                      &state);
    for (double frac : {state.frac_x, state.frac_y}) {
      if (!(frac == 0.0 || (frac >= 1.0 / 4096 && frac <= 4095.0 / 4096))) std::abort();
    }
    // The plain samplers and the faster ones of each instruction set here.
    const std::vector<NamedSamplerSet> sets = RunnableSamplerSets();
    if (pixel_size == sizeof(PF_Pixel8)) {
      Compare<PF_Pixel8>(state, SamplePixel8, out_width, out_height);
      for (const NamedSamplerSet& named : sets) {
        const SamplerSet* set = named.set;
        for (auto sampler : {set->lanes8, set->exact8, set->copy8}) {
          Compare<PF_Pixel8>(state, sampler, out_width, out_height);
        }
      }
    }
    if (pixel_size == sizeof(PF_Pixel16)) {
      Compare<PF_Pixel16>(state, SamplePixel16, out_width, out_height);
      for (const NamedSamplerSet& named : sets) {
        const SamplerSet* set = named.set;
        Compare<PF_Pixel16>(state, set->exact16, out_width, out_height);
        Compare<PF_Pixel16>(state, set->copy16, out_width, out_height);
      }
    }
    if (pixel_size == sizeof(PF_PixelFloat)) {
      Compare<PF_PixelFloat>(state, SamplePixelFloat, out_width, out_height);
      for (const NamedSamplerSet& named : sets) {
        const SamplerSet* set = named.set;
        Compare<PF_PixelFloat>(state, set->exact_float, out_width, out_height);
        Compare<PF_PixelFloat>(state, set->copy_float, out_width, out_height);
      }
    }
  }
  return 0;
}
