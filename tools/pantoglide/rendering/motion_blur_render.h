// `pantoglide render --motion-blur`: the shutter's options. The core blurs
// each frame itself (RenderFrame with a BlurRequest); through the module,
// module_engine.h averages the samples as a host does.
#pragma once

#include <string>

#include "core_names.h"

namespace cli {

// --shutter-angle, --shutter-phase and --samples, each checked: whole
// degrees within the host's ranges, and a sample count from 1 to 64.
motion_blur::Shutter ParseShutter(const std::string& angle, const std::string& phase,
                                  const std::string& samples);

}  // namespace cli
