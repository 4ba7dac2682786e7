// The blur's one-pass fold against the frame-sized average it replaces:
// the same bytes at every depth, for any number of samples, folded all at
// once or in groups whose sums are kept between them, through the lanes and
// their tail.
#include "core/motion_blur/sample_fold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "core/frame_render.h"
#include "pantoglide/blur_average.h"
#include "pantoglide/shutter.h"

using namespace pantoglide;

namespace {

using motion_blur::BlurAverage;
using motion_blur::FoldSamples;
using motion_blur::SumOf;

// Pixels that put the lanes at their edges: every alpha transparent or
// opaque in turn, the brightest colours, and random ones between.
template <typename Pixel>
std::vector<Pixel> SamplePixels(std::size_t pixels, int sample, std::mt19937& random);

// Whole-number channels from 0 to `full`.
template <typename Pixel>
std::vector<Pixel> WholePixels(std::size_t pixels, int sample, std::mt19937& random, int full) {
  using Channel = decltype(Pixel::alpha);
  std::vector<Pixel> out(pixels);
  std::uniform_int_distribution<int> value(0, full);
  const auto top = static_cast<Channel>(full);
  for (std::size_t i = 0; i < pixels; ++i) {
    auto v = [&] { return static_cast<Channel>(value(random)); };
    out[i] = Pixel{v(), v(), v(), v()};
    if (i % 5 == 0) out[i].alpha = 0;                    // transparent in every sample
    if (i % 7 == 1) out[i] = Pixel{top, top, top, top};  // the largest sums
    if (i % 11 == 2 && sample % 2 == 0) out[i].alpha = 0;
  }
  return out;
}
template <>
std::vector<Pixel8> SamplePixels<Pixel8>(std::size_t pixels, int sample, std::mt19937& random) {
  return WholePixels<Pixel8>(pixels, sample, random, 255);
}
template <>
std::vector<Pixel16> SamplePixels<Pixel16>(std::size_t pixels, int sample, std::mt19937& random) {
  return WholePixels<Pixel16>(pixels, sample, random, 32768);
}

template <typename Pixel>
std::vector<Pixel> FloatPixels(std::size_t pixels, int sample, std::mt19937& random) {
  std::vector<Pixel> out(pixels);
  std::uniform_real_distribution<float> value(-0.25f, 1.5f);
  const float specials[] = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            1e30f,
                            -3.0f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
  for (std::size_t i = 0; i < pixels; ++i) {
    Pixel& p = out[i];
    p.alpha = value(random);
    p.red = value(random);
    p.green = value(random);
    p.blue = value(random);
    if (i % 5 == 0) p.alpha = sample % 2 == 0 ? 0.0f : -0.0f;  // sums of zero alphas
    if (i % 13 == 3) p.red = specials[(i / 13 + static_cast<std::size_t>(sample)) % 7];
    if (i % 17 == 4) p.alpha = specials[(i / 17 + static_cast<std::size_t>(sample)) % 5];
  }
  return out;
}
template <>
std::vector<PixelFloat> SamplePixels<PixelFloat>(std::size_t pixels, int sample,
                                                 std::mt19937& random) {
  return FloatPixels<PixelFloat>(pixels, sample, random);
}
template <>
std::vector<PixelFloatRgba> SamplePixels<PixelFloatRgba>(std::size_t pixels, int sample,
                                                         std::mt19937& random) {
  return FloatPixels<PixelFloatRgba>(pixels, sample, random);
}

// The same bytes, but where both are NaN: which NaN's payload survives where
// two meet is up to the order of operands, which compilers choose freely.
template <typename Pixel>
bool SameValues(const Pixel& a, const Pixel& b) {
  auto same = [](auto x, auto y) {
    if constexpr (std::is_floating_point_v<decltype(x)>) {
      if (std::isnan(x) && std::isnan(y)) return true;
    }
    return std::memcmp(&x, &y, sizeof(x)) == 0;
  };
  return same(a.alpha, b.alpha) && same(a.red, b.red) && same(a.green, b.green) &&
         same(a.blue, b.blue);
}

template <typename Pixel>
void ExpectTheReferenceAverage() {
  // 43 pixels: several steps of every lane width, and a tail.
  constexpr std::size_t kPixels = 43;
  std::mt19937 random(7);
  for (const int total : {1, 2, 3, 7, 16, 64}) {
    std::vector<std::vector<Pixel>> samples;
    BlurAverage<Pixel> reference(kPixels);
    for (int k = 0; k < total; ++k) {
      samples.push_back(SamplePixels<Pixel>(kPixels, k, random));
      reference.Add(samples.back().data());
    }
    std::vector<Pixel> expected(kPixels);
    reference.Result(expected.data());
    std::vector<const Pixel*> rows;
    for (const auto& sample : samples) rows.push_back(sample.data());
    for (const int group : {1, 5, 16, 64}) {
      std::vector<SumOf<Pixel>> sums(4 * kPixels);
      std::vector<Pixel> folded(kPixels);
      for (int first = 0; first < total; first += group) {
        const int count = std::min(group, total - first);
        FoldSamples<Pixel>(rows.data() + first, count, kPixels, first == 0, first + count == total,
                           total, sums.data(), folded.data());
      }
      for (std::size_t i = 0; i < kPixels; ++i) {
        ASSERT_TRUE(SameValues(folded[i], expected[i]))
            << total << " samples in groups of " << group << ", pixel " << i;
      }
    }
  }
}

TEST(SampleFold, TheFrameSizedAveragesBytesAtEveryDepth) {
  ExpectTheReferenceAverage<Pixel8>();
  ExpectTheReferenceAverage<Pixel16>();
  ExpectTheReferenceAverage<PixelFloat>();
  ExpectTheReferenceAverage<PixelFloatRgba>();
}

// A worked pixel: two samples, one opaque white and one half-transparent
// black, average to alpha (255 + 128) / 2 = 191.5, rounded up to 192, and
// colour 255 x 255 / 383 = 169.8, rounded to 170 (through the lanes and their
// tail); a transparent pair is 0.
TEST(SampleFold, WorkedEightBitPixels) {
  std::vector<Pixel8> white(9, Pixel8{255, 255, 255, 255});
  std::vector<Pixel8> black(9, Pixel8{128, 0, 0, 0});
  white[3] = black[3] = Pixel8{0, 200, 100, 50};
  const Pixel8* rows[] = {white.data(), black.data()};
  std::vector<Pixel8> out(9);
  FoldSamples<Pixel8>(rows, 2, 9, true, true, 2, nullptr, out.data());
  for (int i = 0; i < 9; ++i) {
    if (i == 3) continue;
    EXPECT_EQ(out[i].alpha, 192) << i;
    EXPECT_EQ(out[i].red, 170) << i;
    EXPECT_EQ(out[i].blue, 170) << i;
  }
  const Pixel8 transparent{};
  EXPECT_EQ(std::memcmp(&out[3], &transparent, sizeof(Pixel8)), 0);
}

// The average's quotients at every quotient boundary, through the lanes
// (sums handed over with no sample to add): each 8-bit colour at every
// multiple of every alpha sum and one either side, each 16-bit one for alpha
// sums spread over their range, and alpha at every multiple of every sample
// count; a colour over alpha 0 is 0.
template <typename Pixel>
void ExpectWholeNumberQuotients(std::int64_t largest_den, std::int64_t largest_quotient,
                                std::int64_t full, bool every_den) {
  using Sum = SumOf<Pixel>;
  auto nearest = [](std::int64_t num, std::int64_t den) { return (2 * num + den) / (2 * den); };
  constexpr int kSamples = motion_blur::kMaxSamples;
  std::vector<Sum> sums;
  std::vector<Pixel> out;
  auto average = [&](int samples) {
    out.resize(sums.size() / 4);
    FoldSamples<Pixel>(nullptr, 0, out.size(), false, true, samples, sums.data(), out.data());
  };
  auto check = [&](std::int64_t den) {
    sums.clear();
    for (std::int64_t k = 0; k <= largest_quotient; ++k) {
      sums.push_back(static_cast<Sum>(den));
      // 2 num + den = k x 2 den - 1, k x 2 den, k x 2 den + 1 (num within 0 .. full x den).
      for (int i = 0; i < 3; ++i) {
        const std::int64_t a = k * 2 * den - 1 + i;
        sums.push_back(static_cast<Sum>(std::clamp<std::int64_t>((a - den) / 2, 0, full * den)));
      }
    }
    average(kSamples);
    for (std::size_t p = 0; p < out.size(); ++p) {
      const Sum* sum = &sums[4 * p];
      ASSERT_EQ(out[p].alpha, nearest(den, kSamples)) << den;
      ASSERT_EQ(out[p].red, nearest(sum[1], den)) << sum[1] << " / " << den;
      ASSERT_EQ(out[p].green, nearest(sum[2], den)) << sum[2] << " / " << den;
      ASSERT_EQ(out[p].blue, nearest(sum[3], den)) << sum[3] << " / " << den;
    }
  };
  if (every_den) {
    for (std::int64_t den = 1; den <= largest_den; ++den) check(den);
  } else {
    for (std::int64_t den = 1; den < largest_den; den = den * 5 / 4 + 1) check(den);
    check(largest_den);
  }
  for (int samples = 1; samples <= kSamples; ++samples) {
    sums.clear();
    for (std::int64_t k = 0; k <= largest_quotient; ++k) {
      // 2 alpha + n = k x 2n - 1, k x 2n and k x 2n + 1, where alpha can be.
      for (std::int64_t a = k * 2 * samples - 1; a <= k * 2 * samples + 1; ++a) {
        if (a < samples || (a - samples) % 2 != 0 || (a - samples) / 2 > full * samples) continue;
        sums.insert(sums.end(), {static_cast<Sum>((a - samples) / 2), 0, 0, 0});
      }
    }
    average(samples);
    for (std::size_t p = 0; p < out.size(); ++p) {
      ASSERT_EQ(out[p].alpha, nearest(static_cast<std::int64_t>(sums[4 * p]), samples))
          << sums[4 * p] << " / " << samples;
      ASSERT_EQ(out[p].red, 0);
    }
  }
}

TEST(SampleFold, QuotientsAreTheWholeNumbersOnesAtEveryBoundary) {
  ExpectWholeNumberQuotients<Pixel8>(255 * motion_blur::kMaxSamples, 255, 255, true);
  ExpectWholeNumberQuotients<Pixel16>(32768 * motion_blur::kMaxSamples, 32768, 32768, false);
}

// Whole frames wide enough that a band's samples do not fit its cache at
// once, so their rows go one at a time and the samples in groups: the frame
// is still the average of the frames rendered at the sample times.
template <typename Pixel>
void ExpectTheMeanOfTheSampleFrames(std::int32_t width, int samples) {
  constexpr std::int32_t kHeight = 3;
  std::mt19937 random(11);
  std::vector<Pixel> layer =
      SamplePixels<Pixel>(static_cast<std::size_t>(width) * kHeight, 0, random);
  const ImageView source{layer.data(), width * static_cast<std::int64_t>(sizeof(Pixel)), width,
                         kHeight};
  FrameMove move;
  move.distance = 3.25;
  move.direction_fixed = 100 << 16;
  move.speed = 700.0;
  move.time_value = 5;
  move.time_scale = 24;
  move.tiling = TILING_MIRROR;
  const motion_blur::Shutter shutter{270, -90, samples};
  std::vector<Pixel> blurred(layer.size());
  RenderLayerBlurred<Pixel>(move, 24, 1, shutter, source,
                            ImageView{blurred.data(), source.rowbytes, width, kHeight}, 2);
  BlurAverage<Pixel> reference(layer.size());
  std::vector<Pixel> frame(layer.size());
  for (int i = 0; i < shutter.samples; ++i) {
    const motion_blur::SampleTime t =
        motion_blur::SampleTimeOf(move.time_value, move.time_scale, 24, 1, shutter, i);
    FrameMove at = move;
    at.time_value = t.value;
    at.time_scale = t.scale;
    RenderLayer<Pixel>(at, source, ImageView{frame.data(), source.rowbytes, width, kHeight}, 1);
    reference.Add(frame.data());
  }
  std::vector<Pixel> expected(layer.size());
  reference.Result(expected.data());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_TRUE(SameValues(blurred[i], expected[i]))
        << width << " pixels wide, " << samples << " samples, pixel " << i;
  }
}

TEST(SampleFold, WideFramesAreTheMeanOfTheirSampleFrames) {
  // One row at a time, in groups of a few samples.
  ExpectTheMeanOfTheSampleFrames<Pixel8>(20001, 16);
  ExpectTheMeanOfTheSampleFrames<Pixel16>(9001, 16);
  ExpectTheMeanOfTheSampleFrames<PixelFloatRgba>(9001, 16);
  // Two rows at a time, in groups of 21 of the 64 samples and one.
  ExpectTheMeanOfTheSampleFrames<Pixel8>(3000, 64);
}

}  // namespace
