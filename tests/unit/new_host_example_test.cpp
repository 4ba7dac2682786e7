// The new host's example in docs/examples renders what its values say.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace my_host {
struct Params {
  double distance = 0.0, direction = 90.0, speed = 0.0;
  std::string tiling = "repeat";
};
std::string Render(const Params& p, double seconds, const std::uint8_t* in, std::uint8_t* out,
                   std::int32_t width, std::int32_t height, std::int64_t stride);
}  // namespace my_host

namespace {

TEST(NewHostExample, RendersTheMoveItsValuesSay) {
  // Three pixels in a row, rows padded to 16 bytes: one pixel to the right
  // with Repeat brings the last round to the front.
  const std::vector<std::uint8_t> in = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 0, 0, 0, 0};
  std::vector<std::uint8_t> out(in.size(), 0xEE);
  my_host::Params p;
  p.distance = 0.5;
  p.speed = 0.25;  // half a pixel more after two seconds
  EXPECT_EQ(my_host::Render(p, 2.0, in.data(), out.data(), 3, 1, 16), "");
  const std::vector<std::uint8_t> moved = {7, 8, 9, 255, 1,    2,    3,    255,
                                           4, 5, 6, 255, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(out, moved);

  p.tiling = "wrap";
  EXPECT_EQ(my_host::Render(p, 0.0, in.data(), out.data(), 3, 1, 16),
            "Tiling: 'wrap' is not off, repeat, mirror or slide");
  p.tiling = "Mirror";
  p.distance = 40000;
  EXPECT_EQ(my_host::Render(p, 0.0, in.data(), out.data(), 3, 1, 16),
            "Distance: 40000 is outside -30000 to 30000 pixels");
}

}  // namespace
