// The per-pixel functions on tiny sources: the copy path, the alpha-weighted
// blend and its rounding, skipped taps, and source addressing.
#include "core/sampling/pixel_samplers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/sampling/frame_sampling.h"
#include "test_worlds.h"

using namespace pantoglide;

namespace {

// Builds the per-frame state from the plan and runs one pixel through the 8-bit sampler, x and y
// being output positions. The output starts as 1, 2, 3, 4, so a sampler that returned without
// writing would show up in the comparison; the 16-bit and float helpers below do the same.
Pixel8 Sample8(const MovePlan& plan, int x, int y) {
  FrameSampling s(plan);
  Pixel8 out{1, 2, 3, 4};
  EXPECT_EQ(SamplePixel8(&s, x, y, nullptr, &out), kNoError);
  return out;
}
Pixel16 Sample16(const MovePlan& plan, int x, int y) {
  FrameSampling s(plan);
  Pixel16 out{1, 2, 3, 4};
  EXPECT_EQ(SamplePixel16(&s, x, y, nullptr, &out), kNoError);
  return out;
}
PixelFloat SampleFloat(const MovePlan& plan, int x, int y) {
  FrameSampling s(plan);
  PixelFloat out{1, 2, 3, 4};
  EXPECT_EQ(SamplePixelFloat(&s, x, y, nullptr, &out), kNoError);
  return out;
}

// Compares bits rather than values: a NaN is unequal to itself under ==, and the copy path is
// tested with one.
template <typename Pixel>
bool SameBytes(const Pixel& a, const Pixel& b) {
  return std::memcmp(&a, &b, sizeof(Pixel)) == 0;
}

// The four expected channels share one deduced type, so float pixels need float literals. The
// unary + promotes 8-bit channels to int, which prints them as numbers instead of characters.
template <typename Pixel, typename Channel>
::testing::AssertionResult PixelIs(const Pixel& p, Channel a, Channel r, Channel g, Channel b) {
  if (p.alpha == a && p.red == r && p.green == g && p.blue == b) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "pixel (" << +p.alpha << ", " << +p.red << ", " << +p.green << ", " << +p.blue
         << "), expected (" << +a << ", " << +r << ", " << +g << ", " << +b << ")";
}

// Expands to a plain EXPECT_TRUE, so a failure points at the calling line and a message can be
// streamed after it.
#define EXPECT_PIXEL(actual, a, r, g, b) EXPECT_TRUE(PixelIs(actual, a, r, g, b))

TEST(PixelSamplers, NullReferenceLeavesTheOutputAlone) {
  Pixel8 p8{1, 2, 3, 4};
  Pixel16 p16{1, 2, 3, 4};
  PixelFloat pf{1, 2, 3, 4};
  EXPECT_EQ(SamplePixel8(nullptr, 0, 0, nullptr, &p8), kNoError);
  EXPECT_EQ(SamplePixel16(nullptr, 0, 0, nullptr, &p16), kNoError);
  EXPECT_EQ(SamplePixelFloat(nullptr, 0, 0, nullptr, &pf), kNoError);
  EXPECT_PIXEL(p8, 1, 2, 3, 4);
  EXPECT_PIXEL(p16, 1, 2, 3, 4);
  EXPECT_PIXEL(pf, 1.0f, 2.0f, 3.0f, 4.0f);
}

TEST(PixelSamplers, CopyPathKeepsEveryBit) {
  TestWorld<Pixel8> src8(2, 1);
  src8.At(1, 0) = {0, 12, 34, 56};  // transparent, colour kept
  MovePlan s8 = PlanOver(src8, 0, 0);
  // A positive shift reads further right in the layer: output column 0 takes column 0 + 1.
  s8.shift_x = 1;
  EXPECT_TRUE(SameBytes(Sample8(s8, 0, 0), src8.At(1, 0)));

  TestWorld<Pixel16> src16(1, 1);
  // Alpha 40000 and blue 65535 lie above the 16-bit full scale of 32768. A copy keeps them, where
  // a blend would clamp colour.
  src16.At(0, 0) = {40000, 0, 32768, 65535};
  MovePlan s16 = PlanOver(src16, 0, 0);
  EXPECT_TRUE(SameBytes(Sample16(s16, 0, 0), src16.At(0, 0)));

  TestWorld<PixelFloat> srcf(1, 1);
  srcf.At(0, 0) = {2.0f, -0.5f, NAN, 1e30f};
  MovePlan sf = PlanOver(srcf, 0, 0);
  EXPECT_TRUE(SameBytes(SampleFloat(sf, 0, 0), srcf.At(0, 0)));
}

TEST(PixelSamplers, PositionsWithoutSourceAreTransparent) {
  TestWorld<Pixel8> src(2, 2);
  for (auto& p : src.pixels) p = {255, 9, 9, 9};
  MovePlan copy = PlanOver(src, 0, 0);
  copy.shift_x = 5;
  EXPECT_PIXEL(Sample8(copy, 0, 0), 0, 0, 0, 0);
  // With a fraction on both axes the sampler blends four taps. Shifted by -5, they fall on columns
  // -5 and -4, both outside the layer, so no tap has anything to add.
  MovePlan blend = PlanOver(src, 0.3, 0.6);
  blend.shift_x = -5;
  EXPECT_PIXEL(Sample8(blend, 0, 0), 0, 0, 0, 0);
  MovePlan no_source = PlanOver(src, 0.3, 0);
  no_source.source_width = no_source.source_height = 0;
  no_source.source = ImageView{};
  // The inside area depends on the source's size and place, so it is derived again after those
  // fields are edited by hand.
  DeriveInsideArea(&no_source);
  EXPECT_PIXEL(Sample8(no_source, 0, 0), 0, 0, 0, 0);
}

TEST(PixelSamplers, TilingPicksTheWrappedSourcePixel) {
  TestWorld<Pixel8> src(4, 1);
  for (int x = 0; x < 4; ++x) src.At(x, 0) = {255, static_cast<std::uint8_t>(10 * x), 0, 0};
  // Column -2 of a layer of columns 0..3 (red 0, 10, 20, 30); Off has none.
  const struct {
    // Repeat takes -2 to column 2 (red 20). Mirror counts back from the edge, -1 to column 0 and
    // -2 to column 1 (red 10). Slide gives column 0, opaque with red 0, which only the alpha tells
    // apart from Off.
    TilingMode mode;
    int expected_alpha;
    int expected_red;
  } cases[] = {{TILING_OFF, 0, 0},
               {TILING_REPEAT, 255, 20},
               {TILING_MIRROR, 255, 10},
               {TILING_SLIDE, 255, 0}};
  // Every mode of the table has a worked case here.
  for (const TilingModeInfo& info : kTilingModes) {
    const auto* c = std::find_if(std::begin(cases), std::end(cases),
                                 [&](const auto& worked) { return worked.mode == info.mode; });
    // Has to be an ASSERT: the lines below dereference c, which is the end pointer when a mode has
    // no case.
    ASSERT_NE(c, std::end(cases)) << "no worked case for " << info.name;
    MovePlan s = PlanOver(src, 0, 0, c->mode);
    s.shift_x = -6;  // output 4 reads layer column -2
    // The sampler's x counts from the left of the output piece, so the column read is 0 + 4 - 6 =
    // -2.
    s.output_left = 4;
    const Pixel8 out = Sample8(s, 0, 0);
    EXPECT_EQ(out.alpha, c->expected_alpha) << info.name;
    EXPECT_EQ(out.red, c->expected_red) << info.name;
  }
}

TEST(PixelSamplers, UniformOpaqueAreaComesBackExactly) {
  TestWorld<Pixel8> src(3, 3);
  for (auto& p : src.pixels) p = {255, 77, 77, 77};
  // The weights run from almost nothing to almost everything. They must still add up to a whole,
  // or 77 or 255 would come back one off.
  for (double f : {1.0 / 4096, 0.1, 0.3333, 0.5, 0.77, 4095.0 / 4096}) {
    MovePlan s = PlanOver(src, f, 1.0 - f);
    EXPECT_PIXEL(Sample8(s, 0, 0), 255, 77, 77, 77) << f;
  }
}

TEST(PixelSamplers, HalfCoveredByNothingHalvesAlphaOnly) {
  TestWorld<Pixel8> src8(1, 1);
  src8.At(0, 0) = {255, 10, 20, 30};
  MovePlan s8 = PlanOver(src8, 0.5, 0);
  // Alpha is 255 / 2 = 127.5, rounded up to 128. Colour is divided by the alpha gathered, not by
  // the full weight, so 10, 20, 30 stay as they are instead of darkening towards the empty side.
  EXPECT_PIXEL(Sample8(s8, 0, 0), 128, 10, 20, 30);

  TestWorld<Pixel16> src16(1, 1);
  src16.At(0, 0) = {32768, 1000, 2000, 3000};
  MovePlan s16 = PlanOver(src16, 0.5, 0);
  EXPECT_PIXEL(Sample16(s16, 0, 0), 16384, 1000, 2000, 3000);

  TestWorld<PixelFloat> srcf(1, 1);
  srcf.At(0, 0) = {1.0f, 0.25f, 0.5f, 0.75f};
  MovePlan sf = PlanOver(srcf, 0.5, 0);
  EXPECT_PIXEL(SampleFloat(sf, 0, 0), 0.5f, 0.25f, 0.5f, 0.75f);
}

TEST(PixelSamplers, AlphaWeightedBlends) {
  TestWorld<Pixel8> src(2, 1);
  src.At(0, 0) = {255, 255, 0, 0};
  src.At(1, 0) = {0, 0, 255, 0};  // transparent green gives no colour
  MovePlan s = PlanOver(src, 0.5, 0);
  // Red is (255 x 0.5 x 255) / (255 x 0.5) = 255. A plain average of the channels would give 128
  // red and 128 green.
  EXPECT_PIXEL(Sample8(s, 0, 0), 128, 255, 0, 0);

  src.At(0, 0) = {255, 0, 0, 0};
  src.At(1, 0) = {255, 255, 255, 255};
  EXPECT_PIXEL(Sample8(s, 0, 0), 255, 128, 128, 128) << "127.5 rounds half up";

  TestWorld<Pixel16> src16(2, 1);
  src16.At(0, 0) = {32768, 0, 0, 0};
  src16.At(1, 0) = {32768, 32768, 32768, 32768};
  MovePlan s16 = PlanOver(src16, 0.5, 0);
  EXPECT_PIXEL(Sample16(s16, 0, 0), 32768, 16384, 16384, 16384);

  // Both taps hold the same red of 65535, about twice full scale, so the weighted ratio is near 2
  // before the clamp.
  src16.At(0, 0) = {32768, 65535, 0, 0};
  src16.At(1, 0) = {32768, 65535, 0, 0};
  EXPECT_EQ(Sample16(s16, 0, 0).red, 32768) << "a ratio above 1 clamps";

  TestWorld<PixelFloat> srcf(2, 1);
  srcf.At(0, 0) = {1.5f, 2.0f, -1.0f, 0.0f};
  srcf.At(1, 0) = {1.5f, 2.0f, -1.0f, 0.0f};
  MovePlan sf = PlanOver(srcf, 0.5, 0);
  EXPECT_PIXEL(SampleFloat(sf, 0, 0), 1.5f, 2.0f, -1.0f, 0.0f) << "float is never clamped";
}

TEST(PixelSamplers, ZeroWeightTapsAreNeverRead) {
  // A NaN in a tap of weight 0 would poison the sums if it were read.
  TestWorld<PixelFloat> src(2, 2);
  src.At(0, 0) = {1, 0.5f, 0.5f, 0.5f};
  src.At(1, 0) = {1, 0.5f, 0.5f, 0.5f};
  src.At(0, 1) = {NAN, NAN, NAN, NAN};
  src.At(1, 1) = {NAN, NAN, NAN, NAN};
  // A fraction across but none down gives row 1 a weight of 0. Multiplying by that weight would
  // not help, since 0 x NaN is still NaN; the tap has to be skipped.
  MovePlan row_only = PlanOver(src, 0.25, 0);
  EXPECT_PIXEL(SampleFloat(row_only, 0, 0), 1.0f, 0.5f, 0.5f, 0.5f);

  // Column 0 is now finite in both rows, and the NaN left at (1, 1) sits in the column that weighs
  // nothing when only the vertical fraction is set.
  src.At(0, 1) = {1, 0.5f, 0.5f, 0.5f};
  MovePlan column_only = PlanOver(src, 0, 0.25);
  EXPECT_PIXEL(SampleFloat(column_only, 0, 0), 1.0f, 0.5f, 0.5f, 0.5f);
}

TEST(PixelSamplers, NearlyTransparentBlendIsTransparent) {
  TestWorld<Pixel8> src(2, 2);
  src.At(0, 0) = {1, 200, 200, 200};
  // The one pixel with any alpha gets the weight (1/4096) x (1/4096), about 6e-8. With alpha 1
  // that is too little to divide by, so colour is dropped too; with alpha 255 the result still
  // rounds to alpha 0 but the colour 200 is recovered.
  MovePlan s = PlanOver(src, 4095.0 / 4096, 4095.0 / 4096);
  EXPECT_PIXEL(Sample8(s, 0, 0), 0, 0, 0, 0);
  src.At(0, 0) = {255, 200, 200, 200};
  EXPECT_PIXEL(Sample8(s, 0, 0), 0, 200, 200, 200) << "above the threshold the colour survives";
}

TEST(PixelSamplers, NegativeRowbytesAddressesRowsUpwards) {
  // Rows stored bottom-up: row 0 is the last row in memory.
  TestWorld<Pixel8> storage(1, 3);
  storage.At(0, 0) = {255, 3, 0, 0};
  storage.At(0, 1) = {255, 2, 0, 0};
  storage.At(0, 2) = {255, 1, 0, 0};
  ImageView bottom_up = storage.world;
  // The data pointer names row 0, not the lowest address, and each further row is one negative
  // step away: row 2 lands on storage row 0, whose red is 3.
  bottom_up.data = &storage.At(0, 2);
  bottom_up.rowbytes = -storage.world.rowbytes;
  MovePlan s{};
  s.tiling = TILING_OFF;
  s.whole_pixels = true;
  s.source = bottom_up;
  s.source_width = 1;
  s.source_height = 3;
  s.layer_width = 1;
  s.layer_height = 3;
  DeriveInsideArea(&s);
  EXPECT_EQ(Sample8(s, 0, 0).red, 1);
  EXPECT_EQ(Sample8(s, 0, 2).red, 3);
}

TEST(PixelSamplers, SourceOffsetInTheLayer) {
  // The source buffer covers layer columns 2..3 only.
  TestWorld<Pixel8> src(2, 1);
  src.At(0, 0) = {255, 20, 0, 0};
  src.At(1, 0) = {255, 30, 0, 0};
  MovePlan s = PlanOver(src, 0, 0);
  s.layer_width = 4;
  s.source_left = 2;
  DeriveInsideArea(&s);
  // Layer column 3 is buffer column 3 - 2 = 1, red 30. Layer column 1 would be buffer column -1,
  // so it must read as transparent.
  EXPECT_EQ(Sample8(s, 3, 0).red, 30);
  EXPECT_EQ(Sample8(s, 1, 0).alpha, 0) << "inside the layer but outside the buffer";
}

}  // namespace
