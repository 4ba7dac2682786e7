// Generated layers for tests, benchmarks and the conformance runner: a
// deterministic picture with edges, gradients and partial alpha.
#pragma once

#include <cstdint>

#include "standalone_host/image.h"

namespace standalone_host {

// The same picture for a seed at every depth; float adds values outside 0..1.
Image MakePicture(int width, int height, Depth depth, std::uint32_t seed = 1);

}  // namespace standalone_host
