// Frames rendered by the effect's core in rows, as the plug-in renders them
// when the host calls it pixel by pixel: the same bytes (`make check`
// renders its cases both ways and compares), without the host's calls.
// `--engine module` renders through the built module instead, the
// reference.
#pragma once

#include <cstdint>

#include "core/motion_blur/shutter.h"
#include "files/frame_pool.h"
#include "options/option_parsing.h"
#include "standalone_host/standalone_host.h"

namespace cli {

// Whether the core renders a request as the host's smart pipeline does:
// the whole layer at full resolution. Regions, downsampling and the
// single-call render keep the host's own extents, through the module.
bool CoreRenders(const standalone_host::FrameRequest& request, bool smart);

// The request's frame at its time, on `threads` threads, in memory from
// `frames` where there is some.
standalone_host::Image RenderThroughCore(const standalone_host::FrameRequest& request, int threads,
                                         FramePool* frames = nullptr);

// Frame n (at n / rate seconds) blurred over the shutter, when the core can
// take its samples in one pass: fixed values (no keys) and a time that fits
// the host's 32 bits; false otherwise, and `frame` is untouched.
bool RenderBlurredThroughCore(const standalone_host::FrameRequest& request, std::int64_t n,
                              const FrameRate& rate, const motion_blur::Shutter& shutter,
                              int threads, standalone_host::Image* frame,
                              FramePool* frames = nullptr);

}  // namespace cli
