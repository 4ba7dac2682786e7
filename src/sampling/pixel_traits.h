// What differs between the three pixel depths: how a channel is brought to
// the scale 0 .. 1 and how a blended value goes back into a channel. The
// order of each multiplication and division is part of the result.
#pragma once

#include <algorithm>
#include <cstdint>

#include "host_interface/pf_basic_types.h"

template <typename Pixel>
struct PixelTraits;

template <>
struct PixelTraits<PF_Pixel8> {
  static double WeighAlpha(A_u_char alpha, double weight) {
    return (static_cast<double>(alpha) * weight) / 255.0;
  }
  static double Unit(A_u_char channel) { return static_cast<double>(channel) / 255.0; }
  static A_u_char FromUnit(double v) {
    return static_cast<A_u_char>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
  }
  static A_u_char AlphaFromUnit(double a) {
    return static_cast<A_u_char>(std::min(a, 1.0) * 255.0 + 0.5);
  }
};

template <>
struct PixelTraits<PF_Pixel16> {
  static constexpr double kInverseMax = 0x1p-15;  // 1 / 32768, exactly
  static double WeighAlpha(A_u_short alpha, double weight) {
    return (static_cast<double>(alpha) * weight) * kInverseMax;
  }
  static double Unit(A_u_short channel) { return static_cast<double>(channel) * kInverseMax; }
  static A_u_short FromUnit(double v) {
    return static_cast<A_u_short>(std::clamp(v, 0.0, 1.0) * 32768.0 + 0.5);
  }
  static A_u_short AlphaFromUnit(double a) {
    return static_cast<A_u_short>(std::min(a, 1.0) * 32768.0 + 0.5);
  }
};

// Float keeps values outside 0 .. 1: nothing is clamped on the way out.
template <>
struct PixelTraits<PF_PixelFloat> {
  static double WeighAlpha(PF_FpShort alpha, double weight) {
    return static_cast<double>(alpha) * weight;
  }
  static double Unit(PF_FpShort channel) { return static_cast<double>(channel); }
  static PF_FpShort FromUnit(double v) { return static_cast<PF_FpShort>(v); }
  static PF_FpShort AlphaFromUnit(double a) { return static_cast<PF_FpShort>(a); }
};
