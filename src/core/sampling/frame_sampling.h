// Everything the per-pixel functions read for one frame: the frame's
// MovePlan, the tables the blends look up, and the opaque-pairs table's
// buffer, which it owns. Built once per frame and only read by every
// per-pixel call; the per-pixel functions get it as their reference value.
#pragma once

#include <cstdint>
#include <memory>

#include "core/geometry/move_plan.h"

namespace pantoglide {

struct FrameSampling : MovePlan {
  // Works out the tables from the plan.
  explicit FrameSampling(const MovePlan& plan);

  double tap_weight[4];            // the bilinear weights of the four taps, in tap order
  double tap_alpha8[4][256];       // (alpha × tap weight) / 255 for every 8-bit alpha
  float tap_alpha8_lanes[4][256];  // the same, rounded to float for the float-lane samplers
  float tap_weight8_lanes[4];      // each tap weight / 255, rounded to float: the row kernel's
  float tap_weight16_lanes[4];     // each tap weight rounded to float: the 16-bit row kernel's

  // Where every tap is opaque at 8 bits, the blend's alpha is the same for
  // the whole frame, and each tap weighs its weight over their sum.
  std::uint8_t opaque_alpha;
  float opaque_lanes8[16];  // those weights as floats, each over four lanes

  // Moves along one axis at 8 bits may carry a table, filled per frame by
  // the sampler choice: the exact colour byte two opaque taps of colours c0
  // and c1 blend to at opaque_pairs[c0 * 256 + c1]. Null without a table.
  const std::uint8_t* opaque_pairs = nullptr;
  std::int64_t pair_offset;  // bytes from an 8-bit move's first tap to its second
  // The buffer opaque_pairs points into, when the choice made one.
  std::unique_ptr<std::uint8_t[]> opaque_pairs_buffer;
};

}  // namespace pantoglide
