// `pantoglide render --motion-blur`: the shutter's options, and one output
// frame rendered at each of the shutter's sample times and averaged, the way
// a compositing host blurs an effect that moves on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/motion_blur/shutter.h"
#include "options/option_parsing.h"
#include "standalone_host/standalone_host.h"

namespace cli {

// --shutter-angle, --shutter-phase and --samples, each checked: whole
// degrees within the host's ranges, and a sample count from 1 to 64.
motion_blur::Shutter ParseShutter(const std::string& angle, const std::string& phase,
                                  const std::string& samples);

// Frame n at `rate`, blurred: `render_at` renders the frame at one time and
// the samples, all of `depth`, are averaged.
standalone_host::Image RenderBlurred(
    std::int64_t n, const FrameRate& rate, const motion_blur::Shutter& shutter,
    standalone_host::Depth depth,
    const std::function<standalone_host::Image(const standalone_host::FrameTime&)>& render_at);

}  // namespace cli
