// The per-frame tables of the blends, worked out from the frame's plan.
#include "core/sampling/frame_sampling.h"

#include "core/sampling/pixel_traits.h"

namespace pantoglide {

FrameSampling::FrameSampling(const MovePlan& plan) : MovePlan(plan) {
  const double fx = frac_x;
  const double fy = frac_y;
  tap_weight[0] = (1.0 - fy) * (1.0 - fx);
  tap_weight[1] = (1.0 - fy) * fx;
  tap_weight[2] = (1.0 - fx) * fy;
  tap_weight[3] = fy * fx;
  for (int tap = 0; tap < 4; ++tap) {
    tap_weight8_lanes[tap] = static_cast<float>(tap_weight[tap] / 255.0);
    tap_weight16_lanes[tap] = static_cast<float>(tap_weight[tap]);
    for (int alpha = 0; alpha < 256; ++alpha) {
      tap_alpha8[tap][alpha] = (static_cast<double>(alpha) * tap_weight[tap]) / 255.0;
      tap_alpha8_lanes[tap][alpha] = static_cast<float>(tap_alpha8[tap][alpha]);
    }
  }

  // The plain blend's alpha for four opaque taps: their weights summed in
  // tap order, skipping taps of weight zero, as every blend sums them.
  double opaque_sum = 0.0;
  for (int tap = 0; tap < 4; ++tap) {
    if (tap_weight[tap] > 0.0) opaque_sum += tap_alpha8[tap][255];
  }
  opaque_alpha = opaque_sum <= 1e-9 ? 0 : PixelTraits<Pixel8>::AlphaFromUnit(opaque_sum);
  for (int tap = 0; tap < 4; ++tap) {
    const double share = opaque_sum > 0.0 ? tap_alpha8[tap][255] / opaque_sum : 0.0;
    for (int lane = 0; lane < 4; ++lane) {
      opaque_lanes8[4 * tap + lane] = static_cast<float>(share);
    }
  }
  // The second tap of a move along one axis: to the right, or below.
  pair_offset = frac_x > 0.0 ? static_cast<std::int64_t>(sizeof(Pixel8)) : source_rowbytes;
}

}  // namespace pantoglide
