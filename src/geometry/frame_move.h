// One frame's move as plain values: what the controls, the time and the
// downsampling say, whoever supplies them. The plug-in's render paths fill
// it from the host's records (render/host_frame_move.h); the frei0r filter,
// the tests and the fuzzers fill it directly.
#pragma once

#include "geometry/tiling_mode.h"
#include "host_interface/pf_basic_types.h"

struct FrameMove {
  double distance = 0.0;  // full-resolution layer pixels
  // Degrees clockwise from up in the host's 16.16 fixed point, as the
  // Direction control holds them (FixedFromDegrees converts).
  PF_Fixed direction_fixed = 0;
  double speed = 0.0;  // layer pixels per second
  // The Tiling popup's value as given; values outside the menu behave as Off.
  TilingMode tiling = TILING_OFF;
  // The frame's time is time_value / time_scale seconds; a scale of 0 reads as 1.
  A_long time_value = 0;
  A_u_long time_scale = 1;
  // The render's downsampling; a denominator of 0 reads as 1.
  PF_RationalScale downsample_x{1, 1};
  PF_RationalScale downsample_y{1, 1};
};
