// What the filter can learn of the program that calls it. frei0r hands a
// filter only a frame's pointers and a time, and promises packed rows and
// seconds; ffmpeg's frei0r filter keeps neither promise (its frames' rows
// are padded to 64 bytes, its times are milliseconds), so the filter asks
// which library called it and takes that library's conventions.
#pragma once

#include <cstdint>

namespace frei0r_caller {

struct Conventions {
  std::int64_t row_bytes = 0;     // from one row of the caller's frames to the next
  double seconds_per_unit = 1.0;  // the caller's unit of time
};

// ffmpeg (5.1 and since) allocates the frames it hands a frei0r filter with
// rows aligned to 64 bytes, on every processor, and passes a frame's
// presentation time times 1000.
inline constexpr std::int64_t kFfmpegRowAlignment = 64;
inline constexpr double kFfmpegSecondsPerUnit = 0.001;

// The conventions of a caller, from its library: ffmpeg's when the library
// at `return_address` is ffmpeg's libavfilter, frei0r's otherwise.
Conventions ConventionsOf(const void* return_address, unsigned width);

}  // namespace frei0r_caller
