// The per-frame choice of sampler: the faster sets only where their
// exactness argument holds.
#include "core/sampling/sampler_choice.h"

#include <gtest/gtest.h>

#include <cfenv>

#include "core/sampling/pixel_samplers.h"
#include "test_worlds.h"

using namespace pantoglide;

namespace {

// Sets a rounding mode for one test, as a host might, and puts
// round-to-nearest back even when the test fails.
class RoundingMode {
 public:
  explicit RoundingMode(int mode) { std::fesetround(mode); }
  ~RoundingMode() { std::fesetround(FE_TONEAREST); }
};

TEST(SamplerChoice, FasterSetsUnderRoundToNearest) {
  TestWorld<Pixel8> source(8, 8);
  FrameSampling copy(PlanOver(source, 0.0, 0.0));
  FrameSampling blend(PlanOver(source, 0.25, 0.5));
  const SamplerSet& set = SamplersForThisProcessor();
  EXPECT_TRUE(RoundsToNearest());
  EXPECT_EQ(ChooseSampler8(&copy, 64), set.copy8);
  EXPECT_EQ(ChooseSampler16(copy), set.copy16);
  EXPECT_EQ(ChooseSamplerFloat(copy), set.copy_float);
  EXPECT_NE(ChooseSampler8(&blend, 64), &SamplePixel8);
  EXPECT_EQ(ChooseSampler16(blend), set.double_lanes16);
  EXPECT_EQ(ChooseSamplerFloat(blend), set.double_lanes_float);
}

// At 16 bits the float row kernel, unless most of the frame would fall
// back on the exact blend: opaque neighbours a unit apart moved half a pixel
// blend to a half every time.
TEST(SamplerChoice, SixteenBitRowKernelByTheProbe) {
  TestWorld<Pixel16> varied(64, 8), ties(64, 8);
  for (int i = 0; i < 64 * 8; ++i) {
    const auto v = static_cast<std::uint16_t>(i * 977 % 32768);
    varied.pixels[i] =
        Pixel16{static_cast<std::uint16_t>(v / 2 + 1), v, static_cast<std::uint16_t>(32768 - v),
                static_cast<std::uint16_t>(v / 3)};
    const auto unit = static_cast<std::uint16_t>(i % 2);
    ties.pixels[i] = Pixel16{32768, unit, unit, unit};
  }
  const SamplerSet& set = SamplersForThisProcessor();
  const FrameSampling ordinary(PlanOver(varied, 0.3, 0.0));
  EXPECT_EQ(ChooseRowSampler16(ordinary).row, set.float_row16);
  const FrameSampling halves(PlanOver(ties, 0.5, 0.0));
  EXPECT_EQ(ChooseRowSampler16(halves).row, set.exact_row16);
  EXPECT_EQ(ChooseRowSampler16(halves).pixel, set.double_lanes16) << "the host's path is unchanged";
}

// Under any other rounding the float lanes' error bound does not hold, so
// every depth and move gets the plain samplers, which define the result.
TEST(SamplerChoice, PlainSamplersUnderAnyOtherRounding) {
  TestWorld<Pixel8> source(8, 8);
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    SCOPED_TRACE(mode);
    const RoundingMode rounding(mode);
    EXPECT_FALSE(RoundsToNearest());
    for (const auto& [fx, fy] : {std::pair{0.0, 0.0}, std::pair{0.25, 0.5}, std::pair{0.5, 0.0}}) {
      FrameSampling s(PlanOver(source, fx, fy));
      EXPECT_EQ(ChooseSampler8(&s, std::int64_t{1} << 20), &SamplePixel8);
      EXPECT_EQ(s.opaque_pairs, nullptr) << "no table is filled for the plain sampler";
      EXPECT_EQ(ChooseSampler16(s), &SamplePixel16);
      EXPECT_EQ(ChooseSamplerFloat(s), &SamplePixelFloat);
    }
  }
  EXPECT_TRUE(RoundsToNearest());
}

}  // namespace
