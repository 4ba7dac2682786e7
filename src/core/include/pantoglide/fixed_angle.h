// Degrees and the host's 16.16 fixed-point angle, converted in one place.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace pantoglide {

// An angle in degrees as the host's 16.16 fixed point, rounded to the
// nearest 1/65536 degree with halves away from zero, as the host's own
// float-to-fixed conversion rounds; none for a value that is not finite or
// beyond what the angle holds (about ±32768 degrees).
inline std::optional<std::int32_t> FixedFromDegrees(double degrees) {
  const double fixed = std::round(degrees * 65536.0);
  if (!(fixed >= -2147483648.0 && fixed <= 2147483647.0)) return std::nullopt;
  return static_cast<std::int32_t>(fixed);
}

// The degrees a 16.16 angle holds, exactly.
constexpr double DegreesFromFixed(std::int32_t fixed) {
  return static_cast<double>(fixed) / 65536.0;
}

}  // namespace pantoglide
