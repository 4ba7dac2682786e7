// Small pixel buffers for tests, viewed as the host's worlds.
#pragma once

#include <cstdint>
#include <vector>

#include "host_interface/pf_records.h"

template <typename Pixel>
struct TestWorld {
  TestWorld(int width, int height) : pixels(static_cast<std::size_t>(width) * height) {
    world.width = width;
    world.height = height;
    world.rowbytes = static_cast<A_long>(width * sizeof(Pixel));
    world.data = pixels.data();
  }
  Pixel& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * world.width + x]; }

  std::vector<Pixel> pixels;
  PF_EffectWorld world{};
};
