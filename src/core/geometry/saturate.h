// Float-to-integer conversion that stays defined for any finite value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace pantoglide {

// Truncates toward zero like a plain cast, but values beyond the 32-bit
// range come back as its ends instead of being undefined.
inline std::int32_t SaturateToInt32(double value) {
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(value, kLow, kHigh));
}

}  // namespace pantoglide
