// The float-lane 8-bit samplers on one-axis moves, for every pair of taps:
// all 256 × 256 alpha pairs with all 256 × 256 colour pairs (2^32 cases per
// fraction), each output byte against the plain blend's. The fractions
// include the ones where values sit on rounding boundaries most: 0.5 (ties),
// 1/4096 and 4095/4096 (weights near zero and one).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "geometry/sampler_state.h"
#include "reference/reference_samplers.h"
#include "sampling/sampler_choice.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kAlphaStep = 51;  // sanitized builds are far slower: a sample of the left alphas
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kAlphaStep = 51;
#else
constexpr int kAlphaStep = 1;
#endif
#else
constexpr int kAlphaStep = 1;
#endif

// Colour pair j is (j / 256, j % 256); a pixel pair carries three of them,
// in red, green and blue.
constexpr int kPairsPerRow = (65536 + 2) / 3;

struct Mismatch {
  int a0 = -1, a1 = -1, c0 = -1, c1 = -1, channel = -1, expected = -1, actual = -1;
};

// One colour channel of the plain two-tap blend for every colour pair:
// j = c0 × 256 + c1. The sums start from zero as the reference's do.
void PlainChannels(double wa0, double wa1, double a, std::uint8_t* out) {
  double left[256], right[256];
  for (int c = 0; c < 256; ++c) {
    left[c] = 0.0 + reference::Unit(static_cast<std::uint8_t>(c)) * wa0;
    right[c] = reference::Unit(static_cast<std::uint8_t>(c)) * wa1;
  }
  for (int c0 = 0; c0 < 256; ++c0) {
    for (int c1 = 0; c1 < 256; ++c1) {
      const double v = (left[c0] + right[c1]) / a;
      const double clamped = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
      out[c0 * 256 + c1] = static_cast<std::uint8_t>(static_cast<int>(clamped * 255.0 + 0.5));
    }
  }
}

// Every case for the left alphas a0 = first, first + step, ...; the source
// holds one row per right alpha.
void CheckLeftAlphas(PF_IteratePixel8Func sampler, double fraction, int first, int step,
                     std::atomic<bool>* failed, Mismatch* mismatch) {
  const int width = 2 * kPairsPerRow;
  std::vector<PF_Pixel8> pixels(static_cast<std::size_t>(width) * 257);
  auto at = [&](int x, int y) -> PF_Pixel8& {
    return pixels[static_cast<std::size_t>(y) * width + x];
  };
  for (int a1 = 0; a1 < 256; ++a1) {
    for (int k = 0; k < kPairsPerRow; ++k) {
      auto pair = [&](int lane) { return (3 * k + lane) % 65536; };
      at(2 * k, a1) = {0, static_cast<A_u_char>(pair(0) >> 8), static_cast<A_u_char>(pair(1) >> 8),
                       static_cast<A_u_char>(pair(2) >> 8)};
      at(2 * k + 1, a1) = {static_cast<A_u_char>(a1), static_cast<A_u_char>(pair(0) & 255),
                           static_cast<A_u_char>(pair(1) & 255),
                           static_cast<A_u_char>(pair(2) & 255)};
    }
  }
  PF_EffectWorld world{};
  world.width = width;
  world.height = 257;
  world.rowbytes = width * static_cast<A_long>(sizeof(PF_Pixel8));
  world.data = pixels.data();
  SamplerState s{};
  s.tiling = TILING_OFF;
  s.frac_x = fraction;
  s.source = &world;
  s.source_width = world.width;
  s.source_height = world.height;
  s.tile_width = world.width;
  s.tile_height = world.height;
  DeriveSamplerFields(&s);

  std::vector<std::uint8_t> expected(65536);
  for (int a0 = first; a0 < 256 && !failed->load(); a0 += step) {
    for (int a1 = 0; a1 < 256; ++a1) {
      for (int k = 0; k < kPairsPerRow; ++k) at(2 * k, a1).alpha = static_cast<A_u_char>(a0);
    }
    for (int a1 = 0; a1 < 256 && !failed->load(); ++a1) {
      const double wa0 =
          reference::Alpha(PF_Pixel8{static_cast<A_u_char>(a0), 0, 0, 0}, s.tap_weight[0]);
      const double wa1 =
          reference::Alpha(PF_Pixel8{static_cast<A_u_char>(a1), 0, 0, 0}, s.tap_weight[1]);
      const double a = 0.0 + wa0 + wa1;
      const bool clear = a <= 1e-9;
      const auto alpha =
          clear ? 0 : static_cast<std::uint8_t>(std::trunc(std::min(a, 1.0) * 255.0 + 0.5));
      if (!clear) PlainChannels(wa0, wa1, a, expected.data());
      for (int k = 0; k < kPairsPerRow; ++k) {
        PF_Pixel8 out{};
        sampler(&s, 2 * k, a1, nullptr, &out);
        const A_u_char channels[4] = {out.alpha, out.red, out.green, out.blue};
        for (int lane = 0; lane < 4; ++lane) {
          const int j = lane == 0 ? 0 : (3 * k + lane - 1) % 65536;
          const int want = clear ? 0 : lane == 0 ? alpha : expected[j];
          if (channels[lane] != want && !failed->exchange(true)) {
            *mismatch = {a0, a1, j >> 8, j & 255, lane, want, channels[lane]};
          }
        }
      }
    }
  }
}

void CheckEveryPair(PF_IteratePixel8Func sampler, double fraction) {
  std::atomic<bool> failed{false};
  Mismatch mismatches[2];
  std::thread helper(CheckLeftAlphas, sampler, fraction, 1, 2 * kAlphaStep, &failed,
                     &mismatches[1]);
  CheckLeftAlphas(sampler, fraction, 0, 2 * kAlphaStep, &failed, &mismatches[0]);
  helper.join();
  for (const Mismatch& m : mismatches) {
    EXPECT_EQ(m.channel, -1) << "fraction " << fraction << ": alphas " << m.a0 << ", " << m.a1
                             << ", colours " << m.c0 << ", " << m.c1 << ", channel " << m.channel
                             << ": expected " << m.expected << ", got " << m.actual;
  }
}

const double kFractions[] = {0.5, 1.0 / 4096.0, 4095.0 / 4096.0, 0.3};

TEST(LanesExhaustive, BaselineEveryTapPair) {
  for (double fraction : kFractions) CheckEveryPair(kBaselineSamplers.lanes8, fraction);
}

TEST(LanesExhaustive, Avx2EveryTapPair) {
  if (!ProcessorHasAvx2()) GTEST_SKIP() << "this processor has no AVX2";
  for (double fraction : kFractions) CheckEveryPair(kAvx2Samplers.lanes8, fraction);
}

}  // namespace

// Moves along one axis with the table of opaque pairs: every pair of opaque
// colours, across and down, next to random partly transparent pixels, at
// every position of the frame (edges and tiling included).
TEST(LanesExhaustive, OneAxisTableEveryOpaquePair) {
  std::vector<const SamplerSet*> sets{&kBaselineSamplers};
  if (ProcessorHasAvx2()) sets.push_back(&kAvx2Samplers);
  std::mt19937 rng(7);
  for (const bool across : {true, false}) {
    // Across: pair k at (2k, 0) and (2k + 1, 0); down: at (k, 0) and (k, 1).
    const int width = across ? 2 * kPairsPerRow : kPairsPerRow;
    const int height = 4;
    std::vector<PF_Pixel8> pixels(static_cast<std::size_t>(width) * height);
    for (PF_Pixel8& p : pixels) {
      p = {static_cast<A_u_char>(rng() % 2 ? 255 : rng()), static_cast<A_u_char>(rng()),
           static_cast<A_u_char>(rng()), static_cast<A_u_char>(rng())};
    }
    for (int k = 0; k < kPairsPerRow; ++k) {
      auto channel = [&](int lane, int shift) {
        return static_cast<A_u_char>((((3 * k + lane) % 65536) >> shift) & 255);
      };
      const PF_Pixel8 first{255, channel(0, 8), channel(1, 8), channel(2, 8)};
      const PF_Pixel8 second{255, channel(0, 0), channel(1, 0), channel(2, 0)};
      pixels[across ? 2 * k : k] = first;
      pixels[across ? 2 * k + 1 : width + k] = second;
    }
    PF_EffectWorld world{};
    world.width = width;
    world.height = height;
    world.rowbytes = width * static_cast<A_long>(sizeof(PF_Pixel8));
    world.data = pixels.data();
    for (double fraction : kFractions) {
      SamplerState s{};
      s.tiling = TILING_REPEAT;
      (across ? s.frac_x : s.frac_y) = fraction;
      s.source = &world;
      s.source_width = s.tile_width = width;
      s.source_height = s.tile_height = height;
      DeriveSamplerFields(&s);
      for (const SamplerSet* set : sets) {
        std::vector<std::uint8_t> table(kOpaquePairsSize);
        set->fill_opaque_pairs(&s, table.data());
        for (int y = -1; y <= height; ++y) {
          for (int x = -1; x <= width; ++x) {
            PF_Pixel8 expected{}, actual{};
            reference::Sample(s, x, y, &expected);
            set->one_axis8(&s, x, y, nullptr, &actual);
            ASSERT_EQ(std::memcmp(&expected, &actual, sizeof(actual)), 0)
                << (across ? "across" : "down") << " fraction " << fraction << " at " << x << ", "
                << y;
          }
        }
      }
    }
  }
}

// Opaque pictures at fractions on both axes (the frame's own weights, no
// division), with the ties of halves and the weights near zero and one:
// every position against the plain blend, for the float lanes of each set.
TEST(LanesExhaustive, OpaqueNeighbourhoodsBothAxes) {
  std::vector<const SamplerSet*> sets{&kBaselineSamplers};
  if (ProcessorHasAvx2()) sets.push_back(&kAvx2Samplers);
  std::mt19937 rng(11);
  const int width = 96, height = 64;
  std::vector<PF_Pixel8> pixels(static_cast<std::size_t>(width) * height);
  for (PF_Pixel8& p : pixels) {
    // Mostly opaque, with a few transparent and partly transparent pixels.
    const unsigned kind = rng() % 16;
    p = {static_cast<A_u_char>(kind == 0   ? 0
                               : kind == 1 ? rng()
                                           : 255),
         static_cast<A_u_char>(rng()), static_cast<A_u_char>(rng()), static_cast<A_u_char>(rng())};
  }
  PF_EffectWorld world{};
  world.width = width;
  world.height = height;
  world.rowbytes = width * static_cast<A_long>(sizeof(PF_Pixel8));
  world.data = pixels.data();
  std::vector<std::pair<double, double>> fractions;
  for (double fx : {0.5, 1.0 / 4096.0, 4095.0 / 4096.0, 0.3, 0.25}) {
    for (double fy : {0.5, 1.0 / 4096.0, 4095.0 / 4096.0, 0.7, 0.125})
      fractions.push_back({fx, fy});
  }
  std::uniform_int_distribution<int> steps(1, 4095);
  for (int i = 0; i < 40; ++i) {
    fractions.push_back({steps(rng) / 4096.0, steps(rng) / 4096.0});
  }
  for (const auto& [fx, fy] : fractions) {
    SamplerState s{};
    s.tiling = TILING_MIRROR;
    s.frac_x = fx;
    s.frac_y = fy;
    s.source = &world;
    s.source_width = s.tile_width = width;
    s.source_height = s.tile_height = height;
    DeriveSamplerFields(&s);
    for (const SamplerSet* set : sets) {
      for (int y = -1; y <= height; ++y) {
        for (int x = -1; x <= width; ++x) {
          PF_Pixel8 expected{}, actual{};
          reference::Sample(s, x, y, &expected);
          set->lanes8(&s, x, y, nullptr, &actual);
          ASSERT_EQ(std::memcmp(&expected, &actual, sizeof(actual)), 0)
              << "fractions " << fx << ", " << fy << " at " << x << ", " << y;
        }
      }
    }
  }
}
