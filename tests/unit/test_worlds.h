// Small pixel buffers for tests, with views of them as the core reads them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry/move_plan.h"
#include "pantoglide/image_view.h"
#include "pantoglide/pixel.h"

using namespace pantoglide;

template <typename Pixel>
struct TestWorld {
  TestWorld(int width, int height) : pixels(static_cast<std::size_t>(width) * height) {
    world.width = width;
    world.height = height;
    world.rowbytes = static_cast<std::int64_t>(width * sizeof(Pixel));
    world.data = pixels.data();
  }
  Pixel& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * world.width + x]; }

  std::vector<Pixel> pixels;
  ImageView world{};
};

// The plan over a whole test world as its own layer, with the given
// fractions and tiling and no whole shift.
template <typename Pixel>
MovePlan PlanOver(TestWorld<Pixel>& source, double frac_x, double frac_y,
                  TilingMode tiling = TILING_OFF) {
  MovePlan s{};
  s.tiling = tiling;
  s.frac_x = frac_x;
  s.frac_y = frac_y;
  s.whole_pixels = frac_x == 0.0 && frac_y == 0.0;
  s.source = source.world;
  s.source_width = source.world.width;
  s.source_height = source.world.height;
  s.layer_width = source.world.width;
  s.layer_height = source.world.height;
  DeriveInsideArea(&s);
  return s;
}
