// Times as the effect takes them: a fraction of a second, value / scale,
// with terms of 32 bits.
#pragma once

#include <cstdint>

namespace pantoglide {

// The fraction of a second, value / scale, that is the same double as
// `seconds` when divided, or else the closest one whose terms fit 32 bits;
// none for a time that is not finite or beyond ±2^31 - 1.
struct Fraction {
  std::int32_t value;
  std::uint32_t scale;
};
bool FractionOf(double seconds, Fraction* fraction);

}  // namespace pantoglide
