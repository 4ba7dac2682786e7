// `--engine module`, and what only the host's own render gives (regions,
// downsampling, the single-call render): frames through the built plug-in,
// called through the standalone host as the host calls it. The only room of
// the command that knows the host's types: the controls go in as the host's
// values and animation, the command's RGBA frames as the host's pixels and
// back, and a blurred frame is the average of the shutter's samples, as a
// host blurs an effect.
#pragma once

#include <cstdint>
#include <functional>

#include "core_names.h"
#include "files/frame.h"
#include "options/option_parsing.h"
#include "rendering/host_extents.h"
#include "standalone_host/standalone_host.h"

namespace cli {

// A layer side of `full` pixels at 1/`factor` resolution, as the host hands it over.
int HostExtent(int full, int factor);

// What the module renders with, the same for every frame.
struct ModuleRender {
  const standalone_host::StandaloneHost* host = nullptr;
  bool smart = true;  // the smart pipeline; else the single-call render
  HostExtents extents;
  const MoveTracks* tracks = nullptr;
  FrameRate rate;
};

// Frame n of the render (n frames after time 0) through the module: at its
// time, or averaged over the shutter's samples when one is given.
Frame RenderThroughModule(const ModuleRender& render, const Frame& layer, std::int64_t n,
                          const motion_blur::Shutter* shutter);

}  // namespace cli
