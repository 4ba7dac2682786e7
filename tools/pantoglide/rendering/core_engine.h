// Frames rendered by the effect's core, the command's own engine: one
// RenderFrame call a frame, with the frame's time and the controls' tracks,
// on the command's RGBA frames as they are. The same bytes the plug-in
// gives when the host calls it pixel by pixel (`make check` renders its
// cases both ways and compares); `--engine module` renders through the
// built plug-in instead (module_engine.h), the reference.
#pragma once

#include <cstdint>

#include "core_names.h"
#include "files/frame.h"
#include "files/frame_pool.h"
#include "options/option_parsing.h"

namespace cli {

// The frame `request` asks of `layer` (its move, blur and tracks; the
// source and output are the layer and a new frame of its size), on
// `threads` threads, in memory from `frames` where there is some.
Frame RenderThroughCore(const Frame& layer, RenderRequest request, int threads,
                        FramePool* frames = nullptr);

// Frame n of the render (n frames after time 0, at `rate`), its controls
// from `tracks` at its time, blurred over `shutter` when one is given. A
// still's layer, prepared once (`prepared`), serves every frame.
Frame RenderFrameOfTracks(const Frame& layer, const MoveTracks& tracks, std::int64_t n,
                          const FrameRate& rate, const motion_blur::Shutter* shutter, int threads,
                          FramePool* frames = nullptr, const PreparedLayer* prepared = nullptr);

}  // namespace cli
