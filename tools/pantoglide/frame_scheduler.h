// Renders a list of frames on several threads at once and hands each
// finished frame on, in order for a video or as each finishes for files.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "standalone_host/image.h"

namespace cli {

// Renders `frames` (in increasing order) on `jobs` threads and hands each
// finished frame to `deliver`: in that order when `ordered` (a video), as each
// finishes otherwise. At most two frames per job are rendered ahead of the
// next to deliver, so memory does not grow with the range. Returns false
// when Ctrl-C stopped it before every frame was delivered; a frame that was
// rendered when the interrupt came is not delivered.
bool ForEachFrame(const std::vector<std::int64_t>& frames, int jobs, bool ordered,
                  const std::function<standalone_host::Image(std::int64_t)>& render,
                  const std::function<void(std::int64_t, const standalone_host::Image&)>& deliver);

}  // namespace cli
