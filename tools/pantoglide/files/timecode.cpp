/*
 * Counts a timecode on by turning it into a running frame number, adding the frames, wrapping at
 * one day and spelling the result out again; a start or rate it cannot use gives an empty text.
 */
#include "files/timecode.h"

#include <cstdio>

namespace cli {

std::string TimecodeAfter(const std::string& start, std::int64_t frames, FrameRate rate) {
  int h = 0, m = 0, s = 0, f = 0;
  char separator = 0;
  char rest = 0;
  if (start.size() != 11 ||
      std::sscanf(start.c_str(), "%2d:%2d:%2d%c%2d%c", &h, &m, &s, &separator, &f, &rest) != 5 ||
      (separator != ':' && separator != ';') || rate.num <= 0 || rate.den <= 0) {
    return "";
  }
  // Timecode counts whole frames a second: 30 at 29.97.
  const std::int64_t base = (rate.num + rate.den / 2) / rate.den;
  if (base <= 0 || m > 59 || s > 59 || f >= base) return "";
  // Drop-frame skips the first 2 (at 60: 4) frame numbers of every minute
  // but each tenth.
  const bool drop = separator == ';' && base % 30 == 0;
  const std::int64_t dropped = drop ? base / 15 : 0;
  const std::int64_t per_minute = base * 60 - dropped;
  const std::int64_t per_ten_minutes = base * 600 - dropped * 9;
  const std::int64_t per_day = per_ten_minutes * 6 * 24;
  const std::int64_t minutes = 60 * h + m;
  // The numbers skipped so far come off, to count real frames: at 29.97, 00:00:59;29 is 59 * 30 +
  // 29 = 1799, with nothing dropped yet.
  std::int64_t n = (3600 * h + 60 * m + s) * base + f - dropped * (minutes - minutes / 10);
  n = ((n + frames) % per_day + per_day) % per_day;
  if (drop) {
    const std::int64_t tens = n / per_ten_minutes, within = n % per_ten_minutes;
    // The skipped numbers go back in for printing: one frame on, 1800 becomes 1802 and reads
    // 00:01:00;02.
    n += dropped * 9 * tens + (within > dropped ? dropped * ((within - dropped) / per_minute) : 0);
  }
  char text[96];
  std::snprintf(text, sizeof(text), "%02lld:%02lld:%02lld%c%02lld",
                static_cast<long long>(n / (base * 3600) % 24),
                static_cast<long long>(n / (base * 60) % 60), static_cast<long long>(n / base % 60),
                separator, static_cast<long long>(n % base));
  return text;
}

}  // namespace cli
