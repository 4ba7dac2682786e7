// One frame's move as plain values: what the controls, the time and the
// downsampling say, whoever supplies them. The plug-in's render paths fill
// it from the host's records (render/host_frame_move.h); the frei0r filter,
// the tests and the fuzzers fill it directly.
#pragma once

#include <cstdint>

#include "pantoglide/tiling_mode.h"

namespace pantoglide {

// A ratio such as the render's downsampling: num / den, where a
// denominator of 0 reads as 1.
struct ScaleRatio {
  std::int32_t num = 1;
  std::uint32_t den = 1;
};

struct FrameMove {
  double distance = 0.0;  // full-resolution layer pixels
  // Degrees clockwise from up in the host's 16.16 fixed point, as the
  // Direction control holds them (FixedFromDegrees converts).
  std::int32_t direction_fixed = 0;
  double speed = 0.0;  // layer pixels per second
  // The Tiling popup's value as given; values outside the menu behave as Off.
  TilingMode tiling = TILING_OFF;
  // The frame's time is time_value / time_scale seconds; a scale of 0 reads as 1.
  std::int32_t time_value = 0;
  std::uint32_t time_scale = 1;
  // The render's downsampling; a denominator of 0 reads as 1.
  ScaleRatio downsample_x;
  ScaleRatio downsample_y;
};

}  // namespace pantoglide
