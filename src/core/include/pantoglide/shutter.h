// Motion blur the way a compositing host renders it: the effect is rendered
// at several moments while the shutter is open and the results averaged.
// This file says when those moments are; blur_average.h averages them. The
// command and the frei0r filter both use it, so a blurred frame is the same
// wherever it renders.
//
// The shutter opens at t + phase/360 x T and stays open for angle/360 x T,
// where t is the frame's time and T one frame's duration. Its N samples are
// evenly spaced from the opening, the first at the opening, none at the
// closing: sample i is at t + (phase + i x angle / N) / 360 x T. Angle and
// phase are whole degrees, as the compositing host's own shutter settings
// are, so every sample time is an exact fraction of a second and reaches the
// effect as exactly that time on a time scale of its own.
#pragma once

#include <cstdint>

#include "pantoglide/effect_settings.h"
#include "pantoglide/pixel.h"

namespace pantoglide {

namespace motion_blur {

// The shutter's settings and their ranges, from the settings table.
inline constexpr int kMinAngle = static_cast<int>(SettingSpecOf(Setting::kShutterAngle).min);
inline constexpr int kMaxAngle = static_cast<int>(SettingSpecOf(Setting::kShutterAngle).max);
inline constexpr int kMinPhase = static_cast<int>(SettingSpecOf(Setting::kShutterPhase).min);
inline constexpr int kMaxPhase = static_cast<int>(SettingSpecOf(Setting::kShutterPhase).max);
inline constexpr int kMinSamples = static_cast<int>(SettingSpecOf(Setting::kSamples).min);
inline constexpr int kMaxSamples = static_cast<int>(SettingSpecOf(Setting::kSamples).max);

struct Shutter {
  // degrees of a frame the shutter stays open; 360 is a whole frame
  int angle = static_cast<int>(SettingSpecOf(Setting::kShutterAngle).default_value);
  // degrees of a frame from the frame's time to the opening
  int phase = static_cast<int>(SettingSpecOf(Setting::kShutterPhase).default_value);
  // renders averaged per frame
  int samples = static_cast<int>(SettingSpecOf(Setting::kSamples).default_value);
};
inline constexpr Shutter kDefaultShutter{};

// Whether blurring changes the frame: only when the shutter is open for some
// time and the picture moves while it is (Speed not 0, or keys). Otherwise
// every sample shows the frame's own picture, which is what the average
// gives back, so every front end renders the frame once instead.
constexpr bool BlurChangesTheFrame(const Shutter& shutter, bool picture_moves) {
  return shutter.angle > 0 && picture_moves;
}

// A time as the host writes it: value / scale seconds.
struct SampleTime {
  std::int32_t value = 0;
  std::uint32_t scale = 1;
};

namespace detail {
// Products of a time, a rate and a turn of samples need more than 64 bits.
__extension__ typedef __int128 Wide;

inline Wide Gcd(Wide a, Wide b) {
  if (a < 0) a = -a;
  while (b != 0) {
    const Wide r = a % b;
    a = b;
    b = r;
  }
  return a;
}
// p / q rounded to the nearest whole number, halves away from zero; q > 0.
inline Wide RoundedQuotient(Wide p, Wide q) {
  return p >= 0 ? (2 * p + q) / (2 * q) : -((-2 * p + q) / (2 * q));
}
}  // namespace detail

// Sample i of the frame whose time is frame_value / frame_scale seconds, at
// rate_num / rate_den frames per second. The time is the exact fraction in
// lowest terms whenever both terms fit the host's 32-bit time; only beyond
// that (hours into a film at rates such as 30000/1001) it is the nearest
// tick of the finest scale that still holds it. The result depends on the
// fraction alone, not on how the frame's time was written, so the command
// (frame n of n x den / num) and the frei0r filter (ticks of its own scale)
// give the effect the same time for the same moment.
inline SampleTime SampleTimeOf(std::int64_t frame_value, std::uint64_t frame_scale,
                               std::int64_t rate_num, std::int64_t rate_den, const Shutter& shutter,
                               int sample) {
  using detail::Wide;
  const Wide turn = 360 * static_cast<Wide>(shutter.samples);
  // Seconds = frame_value / frame_scale + offset x rate_den / (turn x rate_num).
  const Wide offset = static_cast<Wide>(shutter.phase) * shutter.samples +
                      static_cast<Wide>(sample) * shutter.angle;
  const Wide q = static_cast<Wide>(frame_scale) * turn * rate_num;
  const Wide p = static_cast<Wide>(frame_value) * turn * rate_num +
                 offset * rate_den * static_cast<Wide>(frame_scale);
  const Wide common = detail::Gcd(p, q);
  Wide value = p / common;
  Wide scale = q / common;
  constexpr Wide kLargest = 0x7FFFFFFF;
  if (scale > kLargest || value > kLargest || value < -kLargest) {
    // The finest scale whose ticks still count this time in 32 bits.
    const Wide whole_seconds = (value < 0 ? -value : value) / scale;
    const Wide finer = kLargest / (whole_seconds + 1);
    value = detail::RoundedQuotient(value * finer, scale);
    scale = finer;
  }
  return SampleTime{static_cast<std::int32_t>(value), static_cast<std::uint32_t>(scale)};
}

}  // namespace motion_blur

}  // namespace pantoglide
