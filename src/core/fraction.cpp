/*
 * Finds a whole-number fraction for a time in seconds, with both parts at most 2147483647. It
 * steps through ever closer convergents and stops when one divides back to the same double or the
 * next would be too large.
 */
#include "pantoglide/fraction.h"

#include <cmath>

namespace pantoglide {

bool FractionOf(double seconds, Fraction* fraction) {
  constexpr double kLargest = 2147483647.0;
  // NaN, infinities and times out of range return false with the fraction unwritten.
  if (!std::isfinite(seconds) || std::fabs(seconds) > kLargest) return false;
  const bool negative = seconds < 0.0;
  const double magnitude = std::fabs(seconds);
  // The magnitude is exactly mantissa / 2^shift; its continued fraction's
  // convergents come from Euclid's algorithm on those two whole numbers.
  int exponent = 0;
  const double mantissa = std::frexp(magnitude, &exponent);
  const int shift = 53 - exponent;
  __extension__ typedef unsigned __int128 Wide;
  std::uint32_t best_p = static_cast<std::uint32_t>(std::llround(magnitude));
  std::uint32_t best_q = 1;
  // Zero and magnitudes too small for the 128-bit shift keep the rounded start, 0/1.
  if (magnitude != 0.0 && shift > 0 && shift < 120) {
    Wide a = static_cast<Wide>(std::ldexp(mantissa, 53));
    Wide b = static_cast<Wide>(1) << shift;
    Wide p0 = 0, q0 = 1, p1 = 1, q1 = 0;  // the convergents before the next
    while (b != 0) {
      // For 2.5 the terms are 2 and 2, giving 2/1 and then 5/2, which matches exactly.
      const Wide term = a / b;
      const Wide p2 = term * p1 + p0;
      const Wide q2 = term * q1 + q0;
      // Tested before narrowing to 32 bits; the previous convergent stands.
      if (p2 > static_cast<Wide>(kLargest) || q2 > static_cast<Wide>(kLargest)) break;
      best_p = static_cast<std::uint32_t>(p2);
      best_q = static_cast<std::uint32_t>(q2);
      if (static_cast<double>(best_p) / static_cast<double>(best_q) == magnitude) break;
      const Wide rest = a - term * b;
      a = b;
      b = rest;
      p0 = p1;
      q0 = q1;
      p1 = p2;
      q1 = q2;
    }
  }
  fraction->value =
      negative ? -static_cast<std::int32_t>(best_p) : static_cast<std::int32_t>(best_p);
  fraction->scale = best_q;
  return true;
}

}  // namespace pantoglide
