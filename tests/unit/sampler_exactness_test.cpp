// The effect's samplers against the plain reference, bit for bit, over many
// random sampling states and sources in every depth and tiling mode.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include "core/frame_render.h"
#include "core/geometry/move_plan.h"
#include "core/sampling/frame_sampling.h"
#include "core/sampling/pixel_samplers.h"
#include "reference/reference_samplers.h"
#include "reference/sampler_sets.h"
#include "test_worlds.h"

using namespace pantoglide;

namespace {

template <typename Pixel>
Pixel RandomPixel(std::mt19937& rng) {
  Pixel p{};
  auto* c = reinterpret_cast<std::uint8_t*>(&p);
  for (std::size_t i = 0; i < sizeof(Pixel); ++i) c[i] = static_cast<std::uint8_t>(rng());
  if constexpr (std::is_same_v<Pixel, PixelFloat>) {
    std::uniform_real_distribution<float> value(-0.5f, 2.0f);
    p = {value(rng), value(rng), value(rng), value(rng)};
    if (rng() % 4 == 0) p.alpha = 0.0f;
    if (rng() % 4 == 0) p.alpha = 1.0f;
    // An infinity, which a tap of weight zero must not multiply (into NaN).
    if (rng() % 16 == 0 && p.alpha > 0.0f) p.green = std::numeric_limits<float>::infinity();
  } else {
    // Plenty of the alphas that matter: fully transparent and fully opaque.
    const auto full = std::is_same_v<Pixel, Pixel8> ? 255 : 32768;
    if (rng() % 4 == 0) p.alpha = 0;
    if (rng() % 4 == 0) p.alpha = static_cast<decltype(p.alpha)>(full);
  }
  return p;
}

// A random frame's sampling state over random pixels (which it points
// into), with parameters of every kind through the real plan builder, and
// the layer's size.
template <typename Pixel>
struct RandomFrame {
  std::vector<Pixel> pixels;
  std::unique_ptr<FrameSampling> state;
  int layer_w = 0, layer_h = 0;
};

template <typename Pixel>
RandomFrame<Pixel> MakeRandomFrame(std::mt19937& rng, bool whole_layer = false) {
  RandomFrame<Pixel> frame;
  {
    const int width = 1 + static_cast<int>(rng() % 23);
    const int height = 1 + static_cast<int>(rng() % 17);
    std::vector<Pixel>& pixels = frame.pixels;
    pixels.resize(static_cast<std::size_t>(width) * height);
    for (Pixel& p : pixels) p = RandomPixel<Pixel>(rng);
    ImageView world{};
    world.width = width;
    world.height = height;
    const bool bottom_up = rng() % 5 == 0;
    world.rowbytes = static_cast<std::int32_t>(width * sizeof(Pixel)) * (bottom_up ? -1 : 1);
    world.data = bottom_up ? &pixels[static_cast<std::size_t>(height - 1) * width] : pixels.data();

    // Parameters of every kind, through the real plan builder.
    FrameMove move;
    move.time_scale = 24;
    move.time_value = static_cast<std::int32_t>(rng() % 100);
    move.downsample_x = {1, 1 + static_cast<std::uint32_t>(rng() % 3)};
    move.downsample_y = {1, 1 + static_cast<std::uint32_t>(rng() % 3)};
    // A source that is the whole layer moves as far as 30000 pixels, so
    // that the tiling wraps most positions.
    std::uniform_real_distribution<double> travel(whole_layer ? -30000.0 : -60.0,
                                                  whole_layer ? 30000.0 : 60.0);
    move.distance = rng() % 3 == 0 ? std::round(travel(rng)) : travel(rng);
    // Halves put many blends on a rounding tie.
    if (rng() % 5 == 0) move.distance = std::round(travel(rng)) + 0.5;
    move.speed = rng() % 2 ? 0.0 : travel(rng);
    move.direction_fixed = static_cast<std::int32_t>(rng() % (720 << 16)) - (360 << 16);
    if (rng() % 4 == 0) move.direction_fixed = static_cast<std::int32_t>(rng() % 4) * (90 << 16);
    // Every mode, and values around the menu that behave as Off.
    move.tiling = static_cast<TilingMode>(rng() % (kTilingModeCount + 2));

    // The buffer may cover only part of a larger layer, or be the layer.
    const int left = !whole_layer && rng() % 3 == 0 ? static_cast<int>(rng() % 5) : 0;
    const int top = !whole_layer && rng() % 3 == 0 ? static_cast<int>(rng() % 5) : 0;
    const int layer_w = left + width + (whole_layer ? 0 : static_cast<int>(rng() % 4));
    const int layer_h = top + height + (whole_layer ? 0 : static_cast<int>(rng() % 4));
    const LayerRect rect{left, top, left + width - (whole_layer ? 0 : static_cast<int>(rng() % 2)),
                         top + height};
    const ImageView source = !whole_layer && rng() % 10 == 0 ? ImageView{} : world;
    const auto output_left = static_cast<std::int32_t>(rng() % 7);
    const auto output_top = static_cast<std::int32_t>(rng() % 7);
    frame.state = std::make_unique<FrameSampling>(
        BuildMovePlan(move, source, rect, layer_w, layer_h, output_left, output_top));
    frame.layer_w = layer_w;
    frame.layer_h = layer_h;
  }
  return frame;
}

template <typename Pixel, typename Sampler>
void CompareDepth(Sampler sampler, unsigned seed) {
  std::mt19937 rng(seed);
  int compared = 0;
  for (int round = 0; round < 300; ++round) {
    const RandomFrame<Pixel> frame = MakeRandomFrame<Pixel>(rng);
    FrameSampling& state = *frame.state;
    const int layer_w = frame.layer_w, layer_h = frame.layer_h;
    for (int y = -2; y < layer_h + 2; ++y) {
      for (int x = -2; x < layer_w + 2; ++x) {
        Pixel expected{}, actual{};
        std::memset(&actual, 0x5A, sizeof(actual));
        reference::Sample(state, x, y, &expected);
        ASSERT_EQ(sampler(&state, x, y, nullptr, &actual), kNoError);
        ASSERT_EQ(std::memcmp(&expected, &actual, sizeof(Pixel)), 0)
            << "round " << round << " pixel " << x << "," << y << " tiling " << state.tiling
            << " frac " << state.frac_x << "," << state.frac_y;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 50000);
}

TEST(SamplerExactness, EightBitMatchesTheReference) { CompareDepth<Pixel8>(SamplePixel8, 1); }
TEST(SamplerExactness, SixteenBitMatchesTheReference) { CompareDepth<Pixel16>(SamplePixel16, 2); }
TEST(SamplerExactness, FloatMatchesTheReference) { CompareDepth<PixelFloat>(SamplePixelFloat, 3); }

// Every faster sampler of every instruction set this processor has.
TEST(SamplerExactness, FasterSamplersMatchTheReference) {
  for (const NamedSamplerSet& s : RunnableSamplerSets()) {
    SCOPED_TRACE(s.name);
    CompareDepth<Pixel8>(s.set->float_lanes8, 4);
    CompareDepth<Pixel8>(s.set->double_lanes8, 5);
    CompareDepth<Pixel16>(s.set->double_lanes16, 6);
    CompareDepth<PixelFloat>(s.set->double_lanes_float, 7);
    CompareDepth<Pixel8>(s.set->copy8, 8);
    CompareDepth<Pixel16>(s.set->copy16, 9);
    CompareDepth<PixelFloat>(s.set->copy_float, 10);
  }
}

// Whole frames through RenderRows with a set's per-pixel function and its
// row kernel (and, for one-axis moves at 8 bits, the table of opaque pairs),
// against the plain reference at every output pixel: the stretches each
// row kernel takes, the copies of whole-pixel moves and the per-pixel edges.
template <typename Pixel>
void CompareRows(RowSampler<Pixel> sampler, unsigned seed, const SamplerSet* pairs_of = nullptr) {
  std::mt19937 rng(seed);
  std::int64_t compared = 0;
  for (int round = 0; round < 600; ++round) {
    // Half the frames have a source that is the whole layer, whose wrapped
    // positions the kernels take too.
    const RandomFrame<Pixel> frame = MakeRandomFrame<Pixel>(rng, round % 2 == 1);
    FrameSampling& state = *frame.state;
    std::vector<std::uint8_t> table;
    if (pairs_of != nullptr && !state.whole_pixels &&
        (state.frac_x == 0.0 || state.frac_y == 0.0)) {
      table.resize(kOpaquePairsSize);
      pairs_of->fill_opaque_pairs(&state, table.data());
    }
    const int width = frame.layer_w + 2, height = frame.layer_h + 2;
    std::vector<Pixel> out(static_cast<std::size_t>(width) * height);
    std::memset(out.data(), 0x5A, out.size() * sizeof(Pixel));
    const ImageView view{out.data(), width * static_cast<std::int64_t>(sizeof(Pixel)), width,
                         height};
    RenderRows<Pixel>(state, sampler, view, 0, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        Pixel expected{};
        reference::Sample(state, x, y, &expected);
        ASSERT_EQ(
            std::memcmp(&expected, &out[static_cast<std::size_t>(y) * width + x], sizeof(Pixel)), 0)
            << "round " << round << " pixel " << x << "," << y << " tiling " << state.tiling
            << " frac " << state.frac_x << "," << state.frac_y;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 50000);
}

// Float pixels with alpha last through their row kernel and the plain
// sampler: random frames as the reference samples them with alpha first,
// then reordered in place and rendered again, channel for channel.
void CompareRgbaRows(const SamplerSet& set, unsigned seed) {
  std::mt19937 rng(seed);
  for (int round = 0; round < 600; ++round) {
    RandomFrame<PixelFloat> frame = MakeRandomFrame<PixelFloat>(rng, round % 2 == 1);
    const FrameSampling& state = *frame.state;
    const int width = frame.layer_w + 2, height = frame.layer_h + 2;
    std::vector<PixelFloat> expected(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        reference::Sample(state, x, y, &expected[static_cast<std::size_t>(y) * width + x]);
      }
    }
    for (PixelFloat& p : frame.pixels) {
      const PixelFloatRgba rgba{p.red, p.green, p.blue, p.alpha};
      std::memcpy(&p, &rgba, sizeof(p));
    }
    std::vector<PixelFloatRgba> out(expected.size());
    const ImageView view{out.data(), width * static_cast<std::int64_t>(sizeof(PixelFloatRgba)),
                         width, height};
    RenderRows<PixelFloatRgba>(state, {SamplePixelFloatRgba, set.exact_row_float_rgba}, view, 0,
                               height);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const PixelFloat& e = expected[i];
      const PixelFloatRgba as_expected{e.red, e.green, e.blue, e.alpha};
      ASSERT_EQ(std::memcmp(&as_expected, &out[i], sizeof(PixelFloatRgba)), 0)
          << "round " << round << " pixel " << i % width << "," << i / width << " tiling "
          << state.tiling << " frac " << state.frac_x << "," << state.frac_y;
    }
  }
}

// Every row kernel of every instruction set this processor has.
TEST(SamplerExactness, RowKernelsMatchTheReference) {
  for (const NamedSamplerSet& s : RunnableSamplerSets()) {
    SCOPED_TRACE(s.name);
    const SamplerSet& set = *s.set;
    CompareRows<Pixel8>({set.float_lanes8, set.float_row8}, 11);
    CompareRows<Pixel8>({set.double_lanes8, set.exact_row8}, 12);
    CompareRows<Pixel8>({set.one_axis8, set.one_axis_row8}, 13, &set);
    CompareRows<Pixel16>({set.double_lanes16, set.exact_row16}, 14);
    CompareRows<Pixel16>({set.double_lanes16, set.float_row16}, 18);
    CompareRows<PixelFloat>({set.double_lanes_float, set.exact_row_float}, 15);
    CompareRgbaRows(set, 21);
    // Whole-pixel moves copy their stretches; the plain samplers have no kernel.
    CompareRows<Pixel8>({set.copy8, nullptr}, 16);
    CompareRows<Pixel16>({SamplePixel16, nullptr}, 17);
  }
}

// The float row kernels on long rows of the pixels that bring values near
// a rounding boundary most (opaque neighbours, near colours, small alphas,
// and bright ones: at 16 bits a lane's margin grows with its value) at the
// fractions that make ties, and at random ones, through RenderRows
// against the plain reference at every pixel.
template <typename Pixel>
void CompareFloatKernelNearBoundaries(BlendRowFunc<Pixel> SamplerSet::*kernel,
                                      SamplePixelFunc<Pixel> SamplerSet::*pixel, unsigned seed) {
  using Channel = decltype(Pixel::alpha);
  constexpr std::uint32_t kFull = std::is_same_v<Pixel, Pixel8> ? 255 : 32768;
  std::mt19937 rng(seed);
  const double fixed[][2] = {{0.5, 0.5},   {0.5, 0.0},          {0.0, 0.5},
                             {0.25, 0.75}, {0.3, 0.7},          {1.0 / 4096, 4095.0 / 4096},
                             {0.1, 0.0},   {4095.0 / 4096, 0.5}};
  auto fraction = [&] { return static_cast<double>(1 + rng() % 4095) / 4096.0; };
  for (const NamedSamplerSet& named : RunnableSamplerSets()) {
    SCOPED_TRACE(named.name);
    const SamplerSet& set = *named.set;
    for (int round = 0; round < 60; ++round) {
      const bool random_fraction = round >= 40;
      const double fx = random_fraction ? fraction() : fixed[round % 8][0];
      const double fy = random_fraction ? (round % 3 == 0 ? 0.0 : fraction()) : fixed[round % 8][1];
      TestWorld<Pixel> source(1031, 3);
      const auto base = static_cast<std::uint32_t>(rng() % (kFull - 2));
      auto any = [&] { return static_cast<Channel>(rng()); };  // beyond full at 16 bits
      auto upto = [&](std::uint32_t most) { return static_cast<Channel>(rng() % (most + 1)); };
      auto near = [&] { return static_cast<Channel>(base + rng() % 3); };
      auto bright = [&] { return static_cast<Channel>(kFull - rng() % (kFull / 8)); };
      const auto full = static_cast<Channel>(kFull);
      for (Pixel& p : source.pixels) {
        switch (round % 5) {
          case 0:
            p = {any(), any(), any(), any()};
            break;
          case 1:
            p = {full, upto(kFull), upto(kFull), upto(kFull)};
            break;
          case 2:
            p = {upto(40), upto(kFull), any(), upto(kFull)};
            break;
          case 3:
            p = {bright(), bright(), bright(), bright()};
            break;
          default:
            p = {rng() % 2 == 0 ? full : near(), near(), near(), near()};
        }
      }
      FrameSampling state(PlanOver(source, fx, fy));
      std::vector<Pixel> out(source.pixels.size());
      const ImageView view{out.data(), source.world.rowbytes, source.world.width,
                           source.world.height};
      RenderRows<Pixel>(state, {set.*pixel, set.*kernel}, view, 0, view.height);
      for (int y = 0; y < view.height; ++y) {
        for (int x = 0; x < view.width; ++x) {
          Pixel expected{};
          reference::Sample(state, x, y, &expected);
          ASSERT_EQ(std::memcmp(&expected, &out[static_cast<std::size_t>(y) * view.width + x],
                                sizeof(Pixel)),
                    0)
              << "round " << round << " pixel " << x << "," << y << " frac " << fx << "," << fy;
        }
      }
    }
  }
}

TEST(SamplerExactness, FloatRowKernelsNearRoundingBoundaries) {
  CompareFloatKernelNearBoundaries<Pixel8>(&SamplerSet::float_row8, &SamplerSet::float_lanes8, 19);
  CompareFloatKernelNearBoundaries<Pixel16>(&SamplerSet::float_row16, &SamplerSet::double_lanes16,
                                            20);
}

}  // namespace
