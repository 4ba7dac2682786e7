// The frei0r filter's parameters and time, and how they become the values
// and the time the compositing host would hand the effect.
//
// frei0r parameters are doubles that editors built on MLT show as sliders
// from 0 to 1, so each parameter maps that range onto the useful part of the
// effect's own, by factors that are powers of two: a value typed as an exact
// binary fraction arrives as exactly the same pixels or degrees the host
// would send. Values outside 0..1 are allowed where they mean something.
#pragma once

#include <cmath>
#include <cstdint>

#include "geometry/tiling_mode.h"
#include "host/param_table.h"
#include "host_interface/pf_basic_types.h"

namespace frei0r_params {

inline constexpr char kPluginName[] = "pantoglide";
inline constexpr char kExplanation[] =
    "Moves the picture by Distance along Direction plus Speed x time, and fills what the move "
    "uncovers by Tiling (Off, Repeat, Mirror, Slide).";

struct Param {
  const char* name;
  const char* explanation;
  double default_value;
};

enum Index : int { kDistance = 0, kDirection = 1, kSpeed = 2, kTiling = 3, kCount = 4 };

inline constexpr double kPixelsPerDistance = 4096.0;        // 1.0 is 4096 pixels
inline constexpr double kDegreesPerTurn = 360.0;            // 1.0 is a full turn
inline constexpr double kPixelsPerSecondPerSpeed = 8192.0;  // 0.5 is still; 0 and 1 are ±4096 px/s

inline constexpr Param kParams[kCount] = {
    {"Distance", "How far to move: pixels = value x 4096, so 0.25 is 1024 pixels", 0.0},
    {"Direction", "Where to move, as a share of a full turn clockwise from up: 0.25 is right",
     0.25},
    {"Speed", "Motion over time: pixels per second = (value - 0.5) x 8192; 0.5 is still", 0.5},
    {"Tiling",
     "What fills the uncovered area: below 0.25 Off, then Repeat, Mirror, and from 0.75 Slide",
     0.375},
};

// The host's clamp to a slider's valid range; NaN is taken as 0.
inline double ClampToEffect(double value, ParamIndex index) {
  if (std::isnan(value)) return 0.0;
  const ParamSpec& spec = ParamSpecOf(index);
  return std::fmin(std::fmax(value, static_cast<double>(spec.valid_min)),
                   static_cast<double>(spec.valid_max));
}

inline double Distance(const double* values) {
  return ClampToEffect(values[kDistance] * kPixelsPerDistance, PARAM_DISTANCE);
}

// Degrees in the host's 16.16 fixed point; 0 for NaN or an angle beyond
// what the host's angle holds.
inline PF_Fixed Direction(const double* values) {
  return FixedFromDegrees(values[kDirection] * kDegreesPerTurn).value_or(0);
}

inline double Speed(const double* values) {
  return ClampToEffect((values[kSpeed] - 0.5) * kPixelsPerSecondPerSpeed, PARAM_SPEED);
}

// Equal bands of 0..1, one per mode in the menu's order (quarters for the
// four modes); NaN is the default mode.
inline A_long Tiling(const double* values) {
  const double v = values[kTiling];
  if (std::isnan(v)) return kDefaultTilingMode;
  const double band = std::floor(std::fmin(std::fmax(v, 0.0), 0.999) * kTilingModeCount);
  return kTilingModes[static_cast<int>(band)].mode;
}

// The host counts time in whole ticks of a time scale. 120000 ticks a second
// hold every common frame rate exactly (24, 25, 30, 50, 60 and the NTSC
// rates), so a frame's time reaches the effect as the same number of seconds
// the compositing host would give it, for about five hours either way. A
// time that is not finite or beyond that range (ffmpeg hands frei0r filters
// an unusable time) is taken as 0: the move then depends on Distance and
// Direction alone.
inline constexpr A_u_long kTimeScale = 120000;
inline A_long HostTime(double seconds) {
  const double ticks = std::round(seconds * static_cast<double>(kTimeScale));
  if (!(std::fabs(ticks) <= 2147483647.0)) return 0;
  return static_cast<A_long>(ticks);
}

}  // namespace frei0r_params
