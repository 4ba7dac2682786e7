// Frames rendered by the effect's core in rows, as the plug-in renders them
// when the host calls it pixel by pixel: the same bytes (`make check`
// renders its cases both ways and compares), without the host's calls.
// `--engine module` renders through the built module instead, the
// reference.
#pragma once

#include <cstdint>

#include "core/animation/move_tracks.h"
#include "core/motion_blur/shutter.h"
#include "core/render_request.h"
#include "files/frame_pool.h"
#include "options/option_parsing.h"
#include "standalone_host/standalone_host.h"

namespace cli {

// Whether the core renders a request as the host's smart pipeline does:
// the whole layer at full resolution. Regions, downsampling and the
// single-call render keep the host's own extents, through the module.
bool CoreRenders(const standalone_host::FrameRequest& request, bool smart);

// The frame `request` asks of `layer` (its move, blur and tracks; the
// pixels are the layer's and a new frame's), on `threads` threads, in
// memory from `frames` where there is some.
standalone_host::Image RenderThroughCore(const standalone_host::Image& layer, RenderRequest request,
                                         int threads, FramePool* frames = nullptr);

// The request's frame at its time, the controls from `tracks` at that time,
// on `threads` threads, in memory from `frames` where there is some.
standalone_host::Image RenderThroughCore(const standalone_host::FrameRequest& request,
                                         const MoveTracks& tracks, int threads,
                                         FramePool* frames = nullptr);

// Frame n (at n / rate seconds) blurred over the shutter in one pass, each
// sample's controls from `tracks` at its time, when the frame's time fits
// the effect's 32 bits; false otherwise, and `frame` is untouched.
bool RenderBlurredThroughCore(const standalone_host::FrameRequest& request,
                              const MoveTracks& tracks, std::int64_t n, const FrameRate& rate,
                              const motion_blur::Shutter& shutter, int threads,
                              standalone_host::Image* frame, FramePool* frames = nullptr);

}  // namespace cli
