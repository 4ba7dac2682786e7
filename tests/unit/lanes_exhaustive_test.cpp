// The float-lane 8-bit samplers and row kernels on one-axis moves, for
// every pair of taps: all 256 × 256 alpha pairs with all 256 × 256 colour
// pairs (2^32 cases per fraction), each output byte against the plain
// blend's. The fractions include the ones where values sit on rounding
// boundaries most: 0.5 (ties), 1/4096 and 4095/4096 (weights near zero and
// one).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/sampling/frame_sampling.h"
#include "core/sampling/sampler_choice.h"
#include "reference/reference_samplers.h"
#include "reference/sampler_sets.h"
#include "test_worlds.h"

using namespace pantoglide;

namespace {

// Sanitized and unoptimised builds are far slower: they take a sample of the
// left alphas; the release build takes every one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
constexpr int kAlphaStep = 51;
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

// The two taps that carry colour pairs 3k, 3k + 1 and 3k + 2 (the last
// pairs wrap to the first), with the given alphas.
std::pair<Pixel8, Pixel8> PairTaps(int k, std::uint8_t first_alpha, std::uint8_t second_alpha) {
  auto channel = [&](int lane, int shift) {
    return static_cast<std::uint8_t>((((3 * k + lane) % 65536) >> shift) & 255);
  };
  return {{first_alpha, channel(0, 8), channel(1, 8), channel(2, 8)},
          {second_alpha, channel(0, 0), channel(1, 0), channel(2, 0)}};
}

// Every position of the frame (edges and tiling included) through `sampler`
// against the plain blend.
void ExpectFrameMatchesReference(const FrameSampling& s, SamplePixel8Func sampler,
                                 const std::string& what) {
  for (int y = -1; y <= s.layer_height; ++y) {
    for (int x = -1; x <= s.layer_width; ++x) {
      Pixel8 expected{}, actual{};
      reference::Sample(s, x, y, &expected);
      sampler(const_cast<FrameSampling*>(&s), x, y, nullptr, &actual);
      ASSERT_EQ(std::memcmp(&expected, &actual, sizeof(actual)), 0)
          << what << " at " << x << ", " << y;
    }
  }
}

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
// holds one row per right alpha. Each case goes through the set's float
// lanes pixel by pixel and through its float row kernel a row at a time.
void CheckLeftAlphas(const SamplerSet* set, double fraction, int first, int step,
                     std::atomic<bool>* failed, Mismatch* mismatch) {
  TestWorld<Pixel8> source(2 * kPairsPerRow, 257);
  for (int a1 = 0; a1 < 256; ++a1) {
    for (int k = 0; k < kPairsPerRow; ++k) {
      std::tie(source.At(2 * k, a1), source.At(2 * k + 1, a1)) =
          PairTaps(k, 0, static_cast<std::uint8_t>(a1));
    }
  }
  FrameSampling s(PlanOver(source, fraction, 0.0));

  std::vector<std::uint8_t> expected(65536);
  // The row kernel's stretch: every pixel whose right neighbour exists.
  const int stretch = 2 * kPairsPerRow - 1;
  std::vector<Pixel8> row(stretch);
  for (int a0 = first; a0 < 256 && !failed->load(); a0 += step) {
    for (int a1 = 0; a1 < 256; ++a1) {
      for (int k = 0; k < kPairsPerRow; ++k)
        source.At(2 * k, a1).alpha = static_cast<std::uint8_t>(a0);
    }
    for (int a1 = 0; a1 < 256 && !failed->load(); ++a1) {
      const double wa0 =
          reference::Alpha(Pixel8{static_cast<std::uint8_t>(a0), 0, 0, 0}, s.tap_weight[0]);
      const double wa1 =
          reference::Alpha(Pixel8{static_cast<std::uint8_t>(a1), 0, 0, 0}, s.tap_weight[1]);
      const double a = 0.0 + wa0 + wa1;
      const bool clear = a <= 1e-9;
      const auto alpha =
          clear ? 0 : static_cast<std::uint8_t>(std::trunc(std::min(a, 1.0) * 255.0 + 0.5));
      if (!clear) PlainChannels(wa0, wa1, a, expected.data());
      set->float_row8(s, &source.At(0, a1), &source.At(0, a1 + 1), stretch, row.data());
      for (int k = 0; k < kPairsPerRow; ++k) {
        Pixel8 out{};
        set->float_lanes8(&s, 2 * k, a1, nullptr, &out);
        for (const Pixel8& p : {out, row[2 * k]}) {
          const std::uint8_t channels[4] = {p.alpha, p.red, p.green, p.blue};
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
}

void CheckEveryPair(const SamplerSet& set, double fraction) {
  std::atomic<bool> failed{false};
  Mismatch mismatches[2];
  std::thread helper(CheckLeftAlphas, &set, fraction, 1, 2 * kAlphaStep, &failed, &mismatches[1]);
  CheckLeftAlphas(&set, fraction, 0, 2 * kAlphaStep, &failed, &mismatches[0]);
  helper.join();
  for (const Mismatch& m : mismatches) {
    EXPECT_EQ(m.channel, -1) << "fraction " << fraction << ": alphas " << m.a0 << ", " << m.a1
                             << ", colours " << m.c0 << ", " << m.c1 << ", channel " << m.channel
                             << ": expected " << m.expected << ", got " << m.actual;
  }
}

const double kFractions[] = {0.5, 1.0 / 4096.0, 4095.0 / 4096.0, 0.3};

class LanesExhaustive : public testing::TestWithParam<InstructionSet> {};

TEST_P(LanesExhaustive, EveryTapPair) {
  if (!ProcessorOffers(GetParam())) {
    GTEST_SKIP() << InstructionSetName(GetParam()) << ": not run, this processor lacks it";
  }
  for (double fraction : kFractions) CheckEveryPair(SamplersFor(GetParam()), fraction);
}

INSTANTIATE_TEST_SUITE_P(EveryInstructionSet, LanesExhaustive,
                         testing::ValuesIn(AllInstructionSets()),
                         [](const testing::TestParamInfo<InstructionSet>& set) {
                           return std::string(InstructionSetName(set.param));
                         });

}  // namespace

// Moves along one axis with the table of opaque pairs: every pair of opaque
// colours, across and down, next to random partly transparent pixels, at
// every position of the frame (edges and tiling included).
TEST(LanesExhaustive, OneAxisTableEveryOpaquePair) {
  std::mt19937 rng(7);
  for (const bool across : {true, false}) {
    // Across: pair k at (2k, 0) and (2k + 1, 0); down: at (k, 0) and (k, 1).
    TestWorld<Pixel8> source(across ? 2 * kPairsPerRow : kPairsPerRow, 4);
    for (Pixel8& p : source.pixels) {
      p = {static_cast<std::uint8_t>(rng() % 2 ? 255 : rng()), static_cast<std::uint8_t>(rng()),
           static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    }
    for (int k = 0; k < kPairsPerRow; ++k) {
      std::tie(source.At(across ? 2 * k : k, 0),
               source.At(across ? 2 * k + 1 : k, across ? 0 : 1)) = PairTaps(k, 255, 255);
    }
    for (double fraction : kFractions) {
      FrameSampling s(
          PlanOver(source, across ? fraction : 0.0, across ? 0.0 : fraction, TILING_REPEAT));
      for (const NamedSamplerSet& named : RunnableSamplerSets()) {
        std::vector<std::uint8_t> table(kOpaquePairsSize);
        named.set->fill_opaque_pairs(&s, table.data());
        ASSERT_NO_FATAL_FAILURE(
            ExpectFrameMatchesReference(s, named.set->one_axis8,
                                        std::string(named.name) + (across ? " across" : " down") +
                                            ", fraction " + std::to_string(fraction)));
      }
    }
  }
}

// Opaque pictures at fractions on both axes (the frame's own weights, no
// division), with the ties of halves and the weights near zero and one:
// every position against the plain blend, for the float lanes of each set.
TEST(LanesExhaustive, OpaqueNeighbourhoodsBothAxes) {
  std::mt19937 rng(11);
  TestWorld<Pixel8> source(96, 64);
  for (Pixel8& p : source.pixels) {
    // Mostly opaque, with a few transparent and partly transparent pixels.
    const unsigned kind = rng() % 16;
    p = {static_cast<std::uint8_t>(kind == 0   ? 0
                                   : kind == 1 ? rng()
                                               : 255),
         static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
         static_cast<std::uint8_t>(rng())};
  }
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
    const FrameSampling s(PlanOver(source, fx, fy, TILING_MIRROR));
    for (const NamedSamplerSet& named : RunnableSamplerSets()) {
      ASSERT_NO_FATAL_FAILURE(ExpectFrameMatchesReference(s, named.set->float_lanes8,
                                                          std::string(named.name) + ", fractions " +
                                                              std::to_string(fx) + ", " +
                                                              std::to_string(fy)));
    }
  }
}
