// Whole frames in bands of rows: the bands and threads change no byte, and
// seconds reach the effect as the fraction they are.
#include "core/frame_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/sampling/sampler_choice.h"

using namespace pantoglide;

namespace {

// Renders layers of random pixels and compares the results byte by byte, first across thread
// counts, then against the per-pixel sampler called by hand. RandomPixel tells the float pixel by
// its 16 bytes and draws its channels from beyond 0 to 1 as well, so clamping would be noticed.
// The generators have fixed seeds, so a failure can be repeated. The last test checks FractionOf,
// which turns seconds into a value and a scale.
template <typename Pixel>
Pixel RandomPixel(std::mt19937& rng) {
  if constexpr (sizeof(Pixel) == 16) {
    std::uniform_real_distribution<float> unit(-0.25f, 1.25f);
    return Pixel{unit(rng), unit(rng), unit(rng), unit(rng)};
  } else {
    using Channel = decltype(Pixel::alpha);
    // Full scale at 16 bits is 32768, not 65535, and the remainder by full + 1 below lets full
    // scale itself occur.
    const unsigned full = sizeof(Channel) == 1 ? 255u : 32768u;
    auto channel = [&] { return static_cast<Channel>(rng() % (full + 1)); };
    return Pixel{channel(), channel(), channel(), channel()};
  }
}

template <typename Pixel>
void ExpectBandsChangeNothing() {
  // Large enough for several bands; an odd height so they are uneven.
  constexpr std::int32_t kWidth = 640, kHeight = 479;
  std::mt19937 rng(11);
  std::vector<Pixel> layer(static_cast<std::size_t>(kWidth) * kHeight);
  for (Pixel& p : layer) p = RandomPixel<Pixel>(rng);
  const std::int64_t rowbytes = kWidth * static_cast<std::int64_t>(sizeof(Pixel));
  const ImageView source{layer.data(), rowbytes, kWidth, kHeight};

  for (const TilingModeInfo& tiling : kTilingModes) {
    FrameMove move;
    // The travel is 10.5 + 33 * 7 / 24 = 20.125 pixels, fractional on both axes at 30 degrees, so
    // the rows are blended and not copied.
    move.distance = 10.5;
    move.direction_fixed = 30 << 16;
    move.speed = 33.0;
    move.time_value = 7;
    move.time_scale = 24;
    move.tiling = tiling.mode;
    // One band on this thread is the reference.
    std::vector<Pixel> one(layer.size());
    RenderLayer<Pixel>(move, source, ImageView{one.data(), rowbytes, kWidth, kHeight}, 1);
    for (int threads : {2, 3, 0, 64}) {
      std::vector<Pixel> banded(layer.size());
      RenderLayer<Pixel>(move, source, ImageView{banded.data(), rowbytes, kWidth, kHeight},
                         threads);
      // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 would count as different.
      ASSERT_EQ(0, std::memcmp(one.data(), banded.data(), one.size() * sizeof(Pixel)))
          << tiling.name << " on " << threads << " threads";
    }
  }
}

TEST(FrameRender, BandsAndThreadsChangeNoByte) {
  ExpectBandsChangeNothing<Pixel8>();
  ExpectBandsChangeNothing<Pixel16>();
  ExpectBandsChangeNothing<PixelFloat>();
}

TEST(FrameRender, OneBandIsThePerPixelFunctionOverTheFrame) {
  // A small frame renders on this thread with the function the plug-in
  // would hand the host for it.
  constexpr std::int32_t kWidth = 9, kHeight = 7;
  std::mt19937 rng(5);
  std::vector<Pixel8> layer(kWidth * kHeight);
  for (Pixel8& p : layer) p = RandomPixel<Pixel8>(rng);
  const ImageView source{layer.data(), kWidth * 4, kWidth, kHeight};
  FrameMove move;
  move.distance = 2.25;
  move.direction_fixed = 200 << 16;
  move.tiling = TILING_MIRROR;
  std::vector<Pixel8> rendered(layer.size());
  RenderLayer<Pixel8>(move, source, ImageView{rendered.data(), kWidth * 4, kWidth, kHeight}, 0);

  // The plan's output is the whole frame at offset 0, so x and y in the loops below are frame
  // positions.
  FrameSampling sampling(
      BuildMovePlan(move, source, LayerRect{0, 0, kWidth, kHeight}, kWidth, kHeight, 0, 0));
  const SamplePixel8Func sample = ChooseSampler8(&sampling, kWidth * kHeight);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      Pixel8 expected{};
      // The same pixel serves as input and output, as when the host iterates a world onto itself.
      sample(&sampling, x, y, &expected, &expected);
      const Pixel8& got = rendered[y * kWidth + x];
      ASSERT_EQ(std::memcmp(&got, &expected, 4), 0) << x << "," << y;
    }
  }
}

TEST(FrameRender, SecondsBecomeTheFractionTheyAre) {
  // Fractions are in lowest terms: 5 * 1001 / 30000 reduces to 1001 / 6000. The scale is unsigned,
  // so the value carries the sign, as in -5 / 2.
  const struct {
    double seconds;
    std::int32_t value;
    std::uint32_t scale;
  } cases[] = {
      {0.0, 0, 1},
      {2.0, 2, 1},
      {-2.5, -5, 2},
      {1.0 / 24.0, 1, 24},
      {5.0 / (30000.0 / 1001.0), 1001, 6000},  // frame 5 at 29.97
      {24000.0 / 1001.0, 24000, 1001},
      {0.1, 1, 10},  // the double nearest 1/10 is 1.0 / 10.0
      {2147483647.0, 2147483647, 1},
  };
  for (const auto& c : cases) {
    Fraction f{};
    ASSERT_TRUE(FractionOf(c.seconds, &f)) << c.seconds;
    EXPECT_EQ(f.value, c.value) << c.seconds;
    EXPECT_EQ(f.scale, c.scale) << c.seconds;
    // Exact on purpose: dividing the two terms must give back the very double that went in.
    EXPECT_EQ(static_cast<double>(f.value) / f.scale, c.seconds);
  }
  // Pi is no fraction of 32-bit terms: the closest convergent that fits.
  Fraction pi{};
  ASSERT_TRUE(FractionOf(M_PI, &pi));
  EXPECT_NEAR(static_cast<double>(pi.value) / pi.scale, M_PI, 1e-15);
  // Besides the values that are not finite, 3e9 seconds is refused because it exceeds 2147483647,
  // the largest value the numerator can hold.
  for (double bad : {double{NAN}, double{INFINITY}, -double{INFINITY}, 3e9, -3e9}) {
    Fraction f{};
    EXPECT_FALSE(FractionOf(bad, &f)) << bad;
  }
}

}  // namespace
