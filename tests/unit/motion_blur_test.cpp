// The shutter's sample times and the blur's average, with values worked out
// by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pantoglide/blur_average.h"
#include "pantoglide/shutter.h"

using namespace pantoglide;

namespace {

using motion_blur::SampleTime;
using motion_blur::SampleTimeOf;
using motion_blur::Shutter;

struct TimeCase {
  std::int64_t frame_value;
  std::uint64_t frame_scale;
  std::int64_t num, den;
  Shutter shutter;
  int sample;
  std::int32_t value;
  std::uint32_t scale;
};

TEST(SampleTimes, ExactFractionsInLowestTerms) {
  const TimeCase cases[] = {
      // 24 fps, 180 degrees centred, 16 samples: frame 0 opens at -1/96 s.
      {0, 24, 24, 1, {180, -90, 16}, 0, -1, 96},
      // Sample 8 of frame 1 is the frame's own time.
      {1, 24, 24, 1, {180, -90, 16}, 8, 1, 24},
      // Frame 2, sample 1: 2/24 - 7/32 x 1/24 = 19/256 s.
      {2, 24, 24, 1, {180, -90, 16}, 1, 19, 256},
      // 30000/1001, frame 3 written as 3 x 1001 / 30000 or as frei0r's
      // 12012 ticks of 120000: the same moment, 3003/30000 + 1001/120000.
      {3 * 1001, 30000, 30000, 1001, {360, 0, 4}, 1, 13013, 120000},
      {12012, 120000, 30000, 1001, {360, 0, 4}, 1, 13013, 120000},
      // 720 degrees, phase -360: two frames, from a frame before.
      {5, 25, 25, 1, {720, -360, 3}, 2, 16, 75},
  };
  for (const TimeCase& c : cases) {
    const SampleTime t =
        SampleTimeOf(c.frame_value, c.frame_scale, c.num, c.den, c.shutter, c.sample);
    EXPECT_EQ(t.value, c.value) << c.frame_value << "/" << c.frame_scale << " sample " << c.sample;
    EXPECT_EQ(t.scale, c.scale) << c.frame_value << "/" << c.frame_scale << " sample " << c.sample;
  }
}

TEST(SampleTimes, BeyondThirtyTwoBitsTheNearestFineTick) {
  // Frame 900000 at 30000/1001 is 30030 s; with 64 samples of 1 degree the
  // last one is 7007/76800000 s later, whose count of 76,800,000ths needs
  // more than 32 bits: the time goes on the finest scale that holds it.
  const Shutter shutter{1, 0, 64};
  const SampleTime t = SampleTimeOf(900000LL * 1001, 30000, 30000, 1001, shutter, 63);
  EXPECT_EQ(t.scale, 2147483647u / 30031u);
  const double exact = 30030.0 + 63.0 * 1001.0 / (360.0 * 64.0 * 30000.0);
  EXPECT_NEAR(static_cast<double>(t.value) / t.scale, exact, 0.5 / t.scale);
}

TEST(BlurAverage, PremultipliedMeansRoundedToNearest) {
  // Three 8-bit samples: alpha (255 + 0 + 128) / 3 = 127.67 gives 128;
  // red 255 x 100 / 383 = 66.58 gives 67, the transparent sample's 200 adds
  // nothing; blue 128 x 255 / 383 = 85.2 gives 85.
  const Pixel8 a[] = {{255, 100, 10, 0}};
  const Pixel8 b[] = {{0, 200, 10, 0}};
  const Pixel8 c[] = {{128, 0, 10, 255}};
  motion_blur::BlurAverage<Pixel8> average(1);
  average.Add(a);
  average.Add(b);
  average.Add(c);
  Pixel8 out[2];
  average.Result(out);
  EXPECT_EQ(out[0].alpha, 128);
  EXPECT_EQ(out[0].red, 67);
  EXPECT_EQ(out[0].green, 10);
  EXPECT_EQ(out[0].blue, 85);

  // Halves go up: alpha (1 + 2) / 2 = 1.5 gives 2; colour (0 x 2 + 1 x 2) / 4
  // = 0.5 gives 1.
  const Pixel8 d[] = {{1, 0, 0, 0}, {2, 0, 0, 0}};
  const Pixel8 e[] = {{2, 0, 0, 0}, {2, 1, 0, 0}};
  motion_blur::BlurAverage<Pixel8> ties(2);
  ties.Add(d);
  ties.Add(e);
  ties.Result(out);
  EXPECT_EQ(out[0].alpha, 2);
  EXPECT_EQ(out[1].red, 1);
}

TEST(BlurAverage, IdenticalSamplesComeBackAndTransparencyIsBlack) {
  const PixelFloat f[] = {{0.3f, 1.7f, -0.2f, 1e-7f}, {0.0f, 5.0f, 5.0f, 5.0f}};
  motion_blur::BlurAverage<PixelFloat> floats(2);
  for (int i = 0; i < 3; ++i) floats.Add(f);
  PixelFloat out[2];
  floats.Result(out);
  EXPECT_EQ(out[0].alpha, 0.3f);
  EXPECT_EQ(out[0].red, 1.7f);
  EXPECT_EQ(out[0].green, -0.2f);
  EXPECT_EQ(out[0].blue, 1e-7f);
  EXPECT_EQ(out[1].red, 0.0f) << "colour under alpha 0 adds nothing";

  const Pixel16 deep[] = {{32768, 12345, 0, 32768}, {7, 32767, 1, 2}};
  motion_blur::BlurAverage<Pixel16> sixteen(2);
  for (int i = 0; i < 5; ++i) sixteen.Add(deep);
  Pixel16 out16[2];
  sixteen.Result(out16);
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(out16[p].alpha, deep[p].alpha);
    EXPECT_EQ(out16[p].red, deep[p].red);
    EXPECT_EQ(out16[p].green, deep[p].green);
    EXPECT_EQ(out16[p].blue, deep[p].blue);
  }
}

}  // namespace

// The quotient without a division is the whole-number one wherever a double
// could tip it: at every multiple of the divisor and one below, for every
// 8-bit denominator (a sum of 64 alphas) and 16-bit ones across their range
// up to the largest sum.
TEST(BlurAverage, QuotientsWithoutDivisionAreTheWholeNumbersOnes) {
  auto check = [](auto den, auto largest_quotient) {
    using Whole = decltype(den);
    const double reciprocal = 1.0 / static_cast<double>(2 * den);
    for (Whole k = 0; k <= largest_quotient; ++k) {
      // 2 num + den = k x 2 den - 1, k x 2 den and k x 2 den + 1, where num can be.
      for (Whole a : {k * 2 * den - 1, k * 2 * den, k * 2 * den + 1}) {
        if (a < den || (a - den) % 2 != 0) continue;
        const Whole num = (a - den) / 2;
        ASSERT_EQ(motion_blur::NearestQuotient(num, den, reciprocal), a / (2 * den))
            << num << " / " << den;
      }
    }
  };
  for (std::int32_t den = 1; den <= 255 * motion_blur::kMaxSamples; ++den) check(den, 256);
  for (std::int64_t den = 1; den <= std::int64_t{32768} * motion_blur::kMaxSamples;
       den = den * 5 / 4 + 1) {
    check(den, std::int64_t{32769});
    check(den + 1, std::int64_t{32769});
  }
  check(std::int64_t{32768} * motion_blur::kMaxSamples, std::int64_t{32769});
}

#if defined(__SSE2__)
// The 8-bit average's four quotients at once in float lanes are the whole
// numbers' at every quotient boundary: each colour at every multiple of
// every alpha sum and one either side, alpha at every multiple of every
// sample count; a colour over alpha 0 is 0.
TEST(BlurAverage, EightBitPixelQuotientsAreTheWholeNumbersOnes) {
  auto nearest = [](std::int32_t num, std::int32_t den) {
    return motion_blur::NearestQuotient(num, den, 1.0 / static_cast<double>(2 * den));
  };
  constexpr std::int32_t kSamples = motion_blur::kMaxSamples;
  for (std::int32_t den = 1; den <= 255 * kSamples; ++den) {
    for (std::int32_t k = 0; k <= 255; ++k) {
      // 2 num + den = k x 2 den - 1, k x 2 den, k x 2 den + 1 (num within 0 .. 255 den).
      std::int32_t nums[3];
      for (int i = 0; i < 3; ++i) {
        const std::int32_t a = k * 2 * den - 1 + i;
        nums[i] = std::clamp((a - den) / 2, 0, 255 * den);
      }
      const std::int32_t sums[4] = {den, nums[0], nums[1], nums[2]};
      Pixel8 out;
      motion_blur::NearestPixel8(sums, kSamples, &out);
      ASSERT_EQ(out.alpha, nearest(den, kSamples)) << den;
      ASSERT_EQ(out.red, nearest(nums[0], den)) << nums[0] << " / " << den;
      ASSERT_EQ(out.green, nearest(nums[1], den)) << nums[1] << " / " << den;
      ASSERT_EQ(out.blue, nearest(nums[2], den)) << nums[2] << " / " << den;
    }
  }
  for (std::int32_t samples = 1; samples <= kSamples; ++samples) {
    for (std::int32_t alpha_sum = 0; alpha_sum <= 255 * samples; ++alpha_sum) {
      const std::int32_t sums[4] = {alpha_sum, 0, 0, 0};
      Pixel8 out;
      motion_blur::NearestPixel8(sums, samples, &out);
      ASSERT_EQ(out.alpha, nearest(alpha_sum, samples)) << alpha_sum << " / " << samples;
      ASSERT_EQ(out.red, 0);
    }
  }
}

// The same for 16 bits in double lanes, at every quotient boundary of alpha
// sums spread over their range (up to the largest) and of every sample count.
TEST(BlurAverage, SixteenBitPixelQuotientsAreTheWholeNumbersOnes) {
  auto nearest = [](std::int64_t num, std::int64_t den) {
    return motion_blur::NearestQuotient(num, den, 1.0 / static_cast<double>(2 * den));
  };
  constexpr std::int64_t kSamples = motion_blur::kMaxSamples;
  constexpr std::int64_t kLargest = 32768 * kSamples;
  auto check = [&](std::int64_t den) {
    for (std::int64_t k = 0; k <= 32768; ++k) {
      std::int64_t nums[3];
      for (int i = 0; i < 3; ++i) {
        const std::int64_t a = k * 2 * den - 1 + i;
        nums[i] = std::clamp<std::int64_t>((a - den) / 2, 0, 32768 * den);
      }
      const std::int64_t sums[4] = {den, nums[0], nums[1], nums[2]};
      Pixel16 out;
      motion_blur::NearestPixel16(sums, kSamples, &out);
      ASSERT_EQ(out.alpha, nearest(den, kSamples)) << den;
      ASSERT_EQ(out.red, nearest(nums[0], den)) << nums[0] << " / " << den;
      ASSERT_EQ(out.green, nearest(nums[1], den)) << nums[1] << " / " << den;
      ASSERT_EQ(out.blue, nearest(nums[2], den)) << nums[2] << " / " << den;
    }
  };
  for (std::int64_t den = 1; den < kLargest; den = den * 5 / 4 + 1) check(den);
  check(kLargest);
  for (std::int64_t samples = 1; samples <= kSamples; ++samples) {
    for (std::int64_t k = 0; k <= 32768; ++k) {
      // 2 sum_a + n = k x 2n - 1, k x 2n and k x 2n + 1, where sum_a can be.
      for (std::int64_t a = k * 2 * samples - 1; a <= k * 2 * samples + 1; ++a) {
        if (a < samples || (a - samples) % 2 != 0 || (a - samples) / 2 > 32768 * samples) continue;
        const std::int64_t sums[4] = {(a - samples) / 2, 0, 0, 0};
        Pixel16 out;
        motion_blur::NearestPixel16(sums, samples, &out);
        ASSERT_EQ(out.alpha, nearest(sums[0], samples)) << sums[0] << " / " << samples;
        ASSERT_EQ(out.red, 0);
      }
    }
  }
}
#endif
