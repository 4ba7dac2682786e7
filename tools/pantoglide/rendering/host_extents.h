// What only the host's own render gives, and so what sends a render through
// the built plug-in (module_engine.h): the layer at a reduced resolution,
// part of the output.
#pragma once

#include <optional>

#include "options/option_parsing.h"

namespace cli {

struct HostExtents {
  int downsample_x = 1, downsample_y = 1;
  std::optional<PixelRect> region;  // the output's area at the render's resolution
  bool Whole() const { return downsample_x == 1 && downsample_y == 1 && !region; }
};

}  // namespace cli
