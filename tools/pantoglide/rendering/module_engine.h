// What `--engine module` needs to hand the controls to the built plug-in
// through the standalone host: their values as the host holds them, and
// over time as the host's animation, which the host asks at each time.
#pragma once

#include <functional>

#include "core/animation/move_tracks.h"
#include "standalone_host/standalone_host.h"

namespace cli {

// A move's controls as the host hands them to the effect.
standalone_host::ParamValues HostValuesOf(const FrameMove& move);

// The tracks as the host's animation: the values at a time in the host's ticks.
std::function<standalone_host::ParamValues(A_long what_time, A_u_long time_scale)> HostAnimation(
    MoveTracks tracks);

}  // namespace cli
