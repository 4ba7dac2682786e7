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
#include "motion_blur/shutter.h"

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

// The four controls, then motion blur: appended, so every value saved for
// the first four means what it meant, and the defaults leave blur off.
enum Index : int {
  kDistance = 0,
  kDirection = 1,
  kSpeed = 2,
  kTiling = 3,
  kShutterAngle = 4,
  kShutterPhase = 5,
  kSamples = 6,
  kFrameRate = 7,
  kCount = 8
};

inline constexpr double kPixelsPerDistance = 4096.0;        // 1.0 is 4096 pixels
inline constexpr double kDegreesPerTurn = 360.0;            // 1.0 is a full turn
inline constexpr double kPixelsPerSecondPerSpeed = 8192.0;  // 0.5 is still; 0 and 1 are ±4096 px/s
inline constexpr double kPhaseSpan = 720.0;                 // 0 is -360 degrees, 1 is +360
inline constexpr double kSamplesPerValue = 64.0;            // 0.25 is 16 samples
inline constexpr double kFramesPerSecondPerValue = 1000.0;  // 0.024 is 24 fps

inline constexpr Param kParams[kCount] = {
    {"Distance", "How far to move: pixels = value x 4096, so 0.25 is 1024 pixels", 0.0},
    {"Direction", "Where to move, as a share of a full turn clockwise from up: 0.25 is right",
     0.25},
    {"Speed", "Motion over time: pixels per second = (value - 0.5) x 8192; 0.5 is still", 0.5},
    {"Tiling",
     "What fills the uncovered area: below 0.25 Off, then Repeat, Mirror, and from 0.75 Slide",
     0.375},
    {"Shutter angle",
     "Motion blur: how long the shutter stays open, as a share of 360 degrees of a frame "
     "(0.5 is 180 degrees, 1 a whole frame, up to 2); 0 is no blur",
     0.0},
    {"Shutter phase",
     "Where the shutter opens: degrees = value x 720 - 360 from the frame's time; 0.375 is -90, "
     "which centres a 180-degree shutter on the frame",
     0.375},
    {"Samples", "Renders averaged per blurred frame: value x 64, from 1 to 64; 0.25 is 16", 0.25},
    {"Frame rate",
     "The frames per second the shutter's angle is a share of: value x 1000, so 0.025 is 25; "
     "0.02997 is 30000/1001",
     0.025},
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

// The shutter for the blur parameters; an angle of 0 (the default) is no
// blur. Angle and phase are whole degrees, as the command takes them.
inline motion_blur::Shutter Shutter(const double* values) {
  auto whole = [](double v, double low, double high) {
    if (std::isnan(v)) return static_cast<int>(low);
    return static_cast<int>(std::round(std::fmin(std::fmax(v, low), high)));
  };
  motion_blur::Shutter shutter;
  shutter.angle = whole(values[kShutterAngle] * kDegreesPerTurn, motion_blur::kMinAngle,
                        motion_blur::kMaxAngle);
  shutter.phase = whole(values[kShutterPhase] * kPhaseSpan - kPhaseSpan / 2, motion_blur::kMinPhase,
                        motion_blur::kMaxPhase);
  shutter.samples = whole(values[kSamples] * kSamplesPerValue, motion_blur::kMinSamples,
                          motion_blur::kMaxSamples);
  return shutter;
}

// The frame rate as a fraction num / den: a whole number of frames per
// second, an NTSC rate (n x 1000/1001, as 29.97 is), or else thousandths;
// from 1 to 1000 frames per second.
struct Rate {
  std::int64_t num;
  std::int64_t den;
};
inline Rate FrameRate(const double* values) {
  const double v = values[kFrameRate];
  const double fps =
      std::isnan(v) ? 25.0 : std::fmin(std::fmax(v * kFramesPerSecondPerValue, 1.0), 1000.0);
  if (std::fabs(fps - std::round(fps)) < 1e-6) {
    return {static_cast<std::int64_t>(std::round(fps)), 1};
  }
  const double ntsc = std::round(fps * 1.001);
  if (std::fabs(fps - ntsc * 1000.0 / 1001.0) < 5e-4) {
    return {static_cast<std::int64_t>(ntsc) * 1000, 1001};
  }
  std::int64_t num = static_cast<std::int64_t>(std::round(fps * 1000.0));
  std::int64_t den = 1000;
  while (num % 2 == 0 && den % 2 == 0) num /= 2, den /= 2;
  while (num % 5 == 0 && den % 5 == 0) num /= 5, den /= 5;
  return {num, den};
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
