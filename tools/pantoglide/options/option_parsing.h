// Parsing of the render command's compound options: frame rates, frame
// ranges, regions, downsampling, directions and output-name patterns.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "core_names.h"

namespace cli {

struct FrameRate {
  std::int64_t num = kDefaultFramesPerSecond;  // frames per second = num / den, in lowest terms
  std::int64_t den = 1;
  // "24" or "24000/1001", as --fps takes it.
  std::string Text() const {
    return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
  }
};

struct FrameRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// "24", "29.97" or "30000/1001".
FrameRate ParseFrameRate(const std::string& text);
// "A-B", inclusive, A <= B.
FrameRange ParseFrameRange(const std::string& text);
// A rectangle of pixels, [left, right) x [top, bottom).
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// "L,T,R,B" with L < R and T < B.
PixelRect ParseRegion(const std::string& text);
// "N" or "NX,NY", each a whole number from 1 to 256.
std::pair<int, int> ParseDownsample(const std::string& text);

// An output path with a frame-number field: a run of '#' (zero-padded to its
// length) or a printf-style %d / %0Nd. Empty when the path has none.
struct FramePattern {
  std::string prefix, suffix;
  int width = 0;
};
// "; @ padding is not a frame-number field here, use #### or %04d" when the
// file name holds an @ (other tools' padding), else nothing: @ stays an
// ordinary character of names such as "me@home.png".
std::string AtPaddingHint(const std::string& path);

std::optional<FramePattern> FindFramePattern(const std::string& path);
std::string FramePath(const FramePattern& pattern, std::int64_t frame);
// The frame numbers that have a file of the pattern, found by listing its
// folder once: the cost follows the folder, not the length of any range.
std::set<std::int64_t> FramesOnDisk(const FramePattern& pattern);
// The frame a file name (without its folder) is of the pattern, if any.
std::optional<std::int64_t> FrameOfFileName(const FramePattern& pattern, const std::string& name);

// "black", "white", "#RRGGBB" or "R,G,B" (each 0..255).
std::array<std::uint8_t, 3> ParseBackground(const std::string& text);

// True for outputs that go to ffmpeg as a video.
bool IsVideoPath(const std::string& path);

}  // namespace cli
