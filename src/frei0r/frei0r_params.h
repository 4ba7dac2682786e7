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
#include <iterator>
#include <numeric>

#include "pantoglide/effect_settings.h"
#include "pantoglide/fixed_angle.h"
#include "pantoglide/fraction.h"
#include "pantoglide/shutter.h"
#include "pantoglide/tiling_mode.h"

namespace frei0r_params {

// The core's names the filter's parameters are written in.
using namespace ::pantoglide;

inline constexpr char kPluginName[] = "pantoglide";
inline constexpr char kExplanation[] =
    "Moves the picture by Distance along Direction plus Speed x time, and fills what the move "
    "uncovers by Tiling (Off, Repeat, Mirror, Slide).";

// How an editor's description file shows a parameter (editors built on MLT
// list a frei0r filter only with such a description).
enum class Editor {
  kSlider,  // a value from `shown_min` to `shown_max`, the frei0r value x `factor`
  kList,    // the tiling modes by name
  kHidden,  // not shown: it keeps its default
};

struct Param {
  const char* name;
  const char* explanation;
  double default_value;
  Editor editor;
  const char* shown_name;  // the editor's label
  double factor, shown_min, shown_max;
  int decimals;
  const char* suffix;
};

// The four controls, motion blur, then the fine parts of Distance and
// Speed. Every default lies in 0..1 (GStreamer refuses a filter whose
// default lies outside) and every value of the effect can be reached from
// 0..1, since GStreamer clamps there.
enum Index : int {
  kDistance = 0,
  kDirection = 1,
  kSpeed = 2,
  kTiling = 3,
  kShutterAngle = 4,
  kShutterPhase = 5,
  kSamples = 6,
  kFrameRate = 7,
  kDistanceFine = 8,
  kSpeedFine = 9,
  kCount = 10
};

// Distance and Speed are a coarse value centred on 0.5, reaching the whole
// range from 0..1 (1/65536 is one pixel), plus a fine value of 64 pixels
// to 1.0 for small moves on a slider. Fine values may go beyond 0..1 where
// a host allows it: an editor's description shows them in pixels.
inline constexpr double kCoarsePixels = 65536.0;            // (value - 0.5) x 65536
inline constexpr double kFinePixels = 64.0;                 // value x 64
inline constexpr double kDegreesPerTurn = 360.0;            // 1.0 is a full turn
inline constexpr double kPhaseSpan = 720.0;                 // 0 is -360 degrees, 1 is +360
inline constexpr double kSamplesPerValue = 64.0;            // 0.25 is 16 samples
inline constexpr double kFramesPerSecondPerValue = 1000.0;  // 0.024 is 24 fps
static_assert(kCoarsePixels / 2 >= SettingSpecOf(Setting::kDistance).max &&
                  kCoarsePixels / 2 >= -SettingSpecOf(Setting::kDistance).min &&
                  kCoarsePixels / 2 >= SettingSpecOf(Setting::kSpeed).max &&
                  kCoarsePixels / 2 >= -SettingSpecOf(Setting::kSpeed).min,
              "the coarse values reach the controls' whole ranges from 0..1");

// Each tiling mode's own band of values, from `from` up to the next band:
// saved values keep their mode whatever modes are added later. `value` is
// the one editors write for it.
struct TilingBand {
  TilingMode mode;
  double from;
  double value;
};
inline constexpr TilingBand kTilingBands[] = {
    {TILING_OFF, 0.0, 0.125},
    {TILING_REPEAT, 0.25, 0.375},
    {TILING_MIRROR, 0.5, 0.625},
    {TILING_SLIDE, 0.75, 0.875},
};
static_assert(std::size(kTilingBands) == kTilingModeCount, "every tiling mode has its own band");

inline constexpr Param kParams[kCount] = {
    {"Distance",
     "How far to move, coarse: pixels = (value - 0.5) x 65536, so 0.5 is none; the fine "
     "Distance adds to it",
     0.5, Editor::kHidden, "", 1, 0, 1, 0, ""},
    // An editor's slider spans ten turns each way, so that a spin of
    // several turns can be keyed (values beyond 0..1 are whole turns more).
    {"Direction", "Where to move, as a share of a full turn clockwise from up: 0.25 is right", 0.25,
     Editor::kSlider, "Direction", kDegreesPerTurn, -3600, 3600, 2, " deg"},
    {"Speed",
     "Motion over time, coarse: pixels per second = (value - 0.5) x 65536, so 0.5 is still; the "
     "fine Speed adds to it",
     0.5, Editor::kHidden, "", 1, 0, 1, 0, ""},
    {"Tiling",
     "What fills the uncovered area: below 0.25 Off, then Repeat, Mirror, and from 0.75 Slide",
     0.375, Editor::kList, "Tiling", 1, 0, 1, 0, ""},
    {"Shutter angle",
     "Motion blur: how long the shutter stays open, as a share of 360 degrees of a frame "
     "(0.5 is 180 degrees, 1 a whole frame, up to 2); 0 is no blur",
     0.0, Editor::kSlider, "Shutter angle (0: no blur)", kDegreesPerTurn, 0, 720, 0, " deg"},
    {"Shutter phase",
     "Where the shutter opens: degrees = value x 720 - 360 from the frame's time; 0.375 is -90, "
     "which centres a 180-degree shutter on the frame",
     0.375, Editor::kHidden, "", 1, 0, 1, 0, ""},
    {"Samples", "Renders averaged per blurred frame: value x 64, from 1 to 64; 0.25 is 16", 0.25,
     Editor::kSlider, "Blur samples", kSamplesPerValue, 1, 64, 0, ""},
    {"Frame rate",
     "The frames per second the shutter's angle is a share of: value x 1000, so 0.025 is 25; "
     "0.02997 is 30000/1001",
     0.025, Editor::kSlider, "Frame rate (for the blur)", kFramesPerSecondPerValue, 1, 1000, 3,
     " fps"},
    {"Distance fine",
     "Pixels added to the coarse Distance: value x 64, so 1 is 64 pixels; beyond 0..1 where the "
     "host allows",
     0.0, Editor::kSlider, "Distance", kFinePixels, SettingSpecOf(Setting::kDistance).min,
     SettingSpecOf(Setting::kDistance).max, 2, " px"},
    {"Speed fine",
     "Pixels per second added to the coarse Speed: value x 64; beyond 0..1 where the host allows",
     0.0, Editor::kSlider, "Speed", kFinePixels, SettingSpecOf(Setting::kSpeed).min,
     SettingSpecOf(Setting::kSpeed).max, 2, " px/s"},
};

// The host's clamp to a slider's valid range; NaN is taken as 0.
inline double ClampToEffect(double value, Setting setting) {
  if (std::isnan(value)) return 0.0;
  const SettingSpec& spec = SettingSpecOf(setting);
  return std::fmin(std::fmax(value, spec.min), spec.max);
}

inline double Distance(const double* values) {
  return ClampToEffect(
      (values[kDistance] - 0.5) * kCoarsePixels + values[kDistanceFine] * kFinePixels,
      Setting::kDistance);
}

// Degrees in the host's 16.16 fixed point; 0 for NaN or an angle beyond
// what the host's angle holds.
inline std::int32_t Direction(const double* values) {
  return FixedFromDegrees(values[kDirection] * kDegreesPerTurn).value_or(0);
}

inline double Speed(const double* values) {
  return ClampToEffect((values[kSpeed] - 0.5) * kCoarsePixels + values[kSpeedFine] * kFinePixels,
                       Setting::kSpeed);
}

// The mode whose band holds the value (below 0 the first, above 1 the
// last); NaN is the default mode.
inline TilingMode Tiling(const double* values) {
  const double v = values[kTiling];
  if (std::isnan(v)) return kDefaultTilingMode;
  TilingMode mode = kTilingBands[0].mode;
  for (const TilingBand& band : kTilingBands) {
    if (v >= band.from) mode = band.mode;
  }
  return mode;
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
  const auto thousandths = static_cast<std::int64_t>(std::round(fps * 1000.0));
  const std::int64_t common = std::gcd(thousandths, std::int64_t{1000});
  return {thousandths / common, 1000 / common};
}

// The host counts time in whole ticks of a time scale. 120000 ticks a second
// hold every common frame rate exactly (24, 25, 30, 50, 60 and the NTSC
// rates), so a frame's time reaches the effect as the same number of seconds
// the compositing host would give it, for about five hours either way;
// beyond that (a long timeline) the time is the fraction of a second closest
// to it whose terms fit 32 bits, as the Python module takes seconds. A time
// that is not finite or beyond ±2^31 - 1 seconds (ffmpeg's time for a frame
// without a timestamp) is no time: the filter then counts the frame's time
// itself, and HostTime takes anything beyond the range as 0.
inline constexpr std::uint32_t kTimeScale = 120000;
inline bool IsUsableTime(double seconds) {
  Fraction fraction{};
  return FractionOf(seconds, &fraction);
}
inline Fraction HostTime(double seconds) {
  const double ticks = std::round(seconds * static_cast<double>(kTimeScale));
  if (std::fabs(ticks) <= 2147483647.0)
    return Fraction{static_cast<std::int32_t>(ticks), kTimeScale};
  Fraction fraction{0, 1};
  if (!FractionOf(seconds, &fraction)) return Fraction{0, 1};
  return fraction;
}

}  // namespace frei0r_params
