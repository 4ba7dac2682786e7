// What differs between the three pixel depths: how a tap's alpha is
// weighted, how a channel is brought to the scale 0 .. 1, and how a blended
// value goes back into a channel. The order of each multiplication and
// division is part of the result; tables hold exact results computed ahead.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/sampling/frame_sampling.h"
#include "pantoglide/pixel.h"

namespace pantoglide {

namespace pixel_traits_detail {
// channel / 255 for every 8-bit value: the same quotients, divided once.
constexpr std::array<double, 256> MakeUnit8() {
  std::array<double, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<double>(i) / 255.0;
  return table;
}
inline constexpr std::array<double, 256> kUnit8 = MakeUnit8();
}  // namespace pixel_traits_detail

template <typename Pixel>
struct PixelTraits;

template <>
struct PixelTraits<Pixel8> {
  // (alpha × weight) / 255, looked up from the frame's table.
  static double WeighAlpha(const FrameSampling& s, int tap, std::uint8_t alpha) {
    return s.tap_alpha8[tap][alpha];
  }
  static double Unit(std::uint8_t channel) { return pixel_traits_detail::kUnit8[channel]; }
  static constexpr double kFull = 255.0;  // the channel value of 1
  static std::uint8_t FromUnit(double v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 1.0) * kFull + 0.5);
  }
  static std::uint8_t AlphaFromUnit(double a) {
    return static_cast<std::uint8_t>(std::min(a, 1.0) * kFull + 0.5);
  }
};

template <>
struct PixelTraits<Pixel16> {
  static constexpr double kInverseMax = 0x1p-15;  // 1 / 32768, exactly
  static double WeighAlpha(const FrameSampling& s, int tap, std::uint16_t alpha) {
    return (static_cast<double>(alpha) * s.tap_weight[tap]) * kInverseMax;
  }
  static double Unit(std::uint16_t channel) { return static_cast<double>(channel) * kInverseMax; }
  static constexpr double kFull = 32768.0;
  static std::uint16_t FromUnit(double v) {
    return static_cast<std::uint16_t>(std::clamp(v, 0.0, 1.0) * kFull + 0.5);
  }
  static std::uint16_t AlphaFromUnit(double a) {
    return static_cast<std::uint16_t>(std::min(a, 1.0) * kFull + 0.5);
  }
};

// Float keeps values outside 0 .. 1: nothing is clamped on the way out.
template <>
struct PixelTraits<PixelFloat> {
  static double WeighAlpha(const FrameSampling& s, int tap, float alpha) {
    return static_cast<double>(alpha) * s.tap_weight[tap];
  }
  static double Unit(float channel) { return static_cast<double>(channel); }
  static float FromUnit(double v) { return static_cast<float>(v); }
  static float AlphaFromUnit(double a) { return static_cast<float>(a); }
};
// Alpha last: the same arithmetic.
template <>
struct PixelTraits<PixelFloatRgba> : PixelTraits<PixelFloat> {};

}  // namespace pantoglide
