// SMPTE timecodes as text, "HH:MM:SS:FF" (";" before the frames for
// drop-frame), counted on by frames: a video's timecode is its first
// frame's, and each frame after it is one further.
#pragma once

#include <cstdint>
#include <string>

#include "options/option_parsing.h"

namespace cli {

// The timecode `frames` frames after `start` at `rate`, wrapping at 24
// hours; drop-frame counting where `start` says so (29.97 and 59.94 fps).
// Empty when `start` is no timecode.
std::string TimecodeAfter(const std::string& start, std::int64_t frames, FrameRate rate);

}  // namespace cli
