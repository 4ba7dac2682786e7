// The sampling plan: parameters, time and downsampling in; shifts, fractions
// and the source extent out.
#include "core/geometry/move_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "pantoglide/fixed_angle.h"

using namespace pantoglide;

namespace {

// The inputs of one case. The defaults give no movement at time 0 on a 1920 x 1080 layer at full
// resolution, so a case sets only what it is about.
struct Plan {
  double distance = 0.0;
  double direction_degrees = 90.0;
  double speed = 0.0;
  TilingMode tiling = TILING_OFF;
  std::int32_t layer_width = 1920;
  std::int32_t layer_height = 1080;
  std::int32_t current_time = 0;
  std::uint32_t time_scale = 24;
  ScaleRatio downsample{1, 1};
};

// Carries a Plan into the FrameMove that BuildMovePlan takes, with one downsampling ratio for both
// axes and the output origin at 0, 0. The default source has null data, which is enough for cases
// that look at shifts and fractions alone.
MovePlan Build(const Plan& plan, const ImageView& source = ImageView{},
               LayerRect source_rect = {0, 0, 0, 0}) {
  FrameMove move;
  move.distance = plan.distance;
  move.direction_fixed = FixedFromDegrees(plan.direction_degrees).value();
  move.speed = plan.speed;
  move.tiling = plan.tiling;
  move.time_value = plan.current_time;
  move.time_scale = plan.time_scale;
  move.downsample_x = plan.downsample;
  move.downsample_y = plan.downsample;
  return BuildMovePlan(move, source, source_rect, plan.layer_width, plan.layer_height, 0, 0);
}

// The expected split of one move. Shift and fraction add up to the place the output's origin
// samples from, so the shift is a floor and the fraction is never negative: a move of 10.5 to the
// right samples at -10.5 = -11 + 0.5.
struct PlanCase {
  const char* what;
  Plan plan;
  int shift_x;
  double frac_x;
  int shift_y;
  double frac_y;
};

// A tile above 0 makes the layer a square of that side; 0 keeps the large default, whose limit
// short moves don't reach.
Plan Moved(double distance, double degrees, TilingMode tiling = TILING_OFF, std::int32_t tile = 0) {
  Plan p;
  p.distance = distance;
  p.direction_degrees = degrees;
  p.tiling = tiling;
  if (tile > 0) p.layer_width = p.layer_height = tile;
  return p;
}

// The speed counts per second, and the seconds are time / scale: distance 1 at speed 3 and time 48
// / 24 moves 1 + 3 x 2 = 7.
Plan Timed(double distance, double degrees, double speed, std::int32_t time, std::uint32_t scale) {
  Plan p = Moved(distance, degrees);
  p.speed = speed;
  p.current_time = time;
  p.time_scale = scale;
  return p;
}

// The distance stays in full-resolution pixels: 10.5 becomes 5.25 downsampled ones, so the split
// is -6 + 0.75.
Plan HalfResolution(double distance, double degrees) {
  Plan p = Moved(distance, degrees);
  p.downsample = {1, 2};
  return p;
}

// With a tile of 100, repeat reduces 250.25 modulo 100 and mirror modulo 200, both to 50.25, while
// 350 leaves 150 under mirror. The other modes stop at 100 + 2. For the snaps, 10.0001 splits into
// -11 + 0.9999, which goes up to -10 + 0.
const PlanCase kPlanCases[] = {
    {"90 moves right", Moved(10.5, 90), -11, 0.5, 0, 0.0},
    {"0 moves up", Moved(10.5, 0), 0, 0.0, 10, 0.5},
    {"180 moves down", Moved(10.5, 180), 0, 0.0, -11, 0.5},
    {"270 moves left", Moved(10.5, 270), 10, 0.5, 0, 0.0},
    {"-90 moves left", Moved(10.5, -90), 10, 0.5, 0, 0.0},
    {"45 splits both axes", Moved(10, 45), -8, 1.0 - 0.07106781186547524, 7, 0.07106781186547524},
    {"repeat remainder", Moved(250.25, 90, TILING_REPEAT, 100), -51, 0.75, 0, 0.0},
    {"repeat remainder leftwards", Moved(250.25, 270, TILING_REPEAT, 100), 50, 0.25, 0, 0.0},
    {"mirror remainder", Moved(250.25, 90, TILING_MIRROR, 100), -51, 0.75, 0, 0.0},
    {"mirror whole remainder", Moved(350, 90, TILING_MIRROR, 100), -150, 0.0, 0, 0.0},
    {"off limits to size + 2", Moved(250.25, 90, TILING_OFF, 100), -102, 0.0, 0, 0.0},
    {"slide limits to size + 2", Moved(250.25, 90, TILING_SLIDE, 100), -102, 0.0, 0, 0.0},
    {"unknown tiling limits",
     Moved(250.25, 90, TilingMode{kTilingModes[kTilingModeCount - 1].mode + 1}, 100), -102, 0.0, 0,
     0.0},
    {"limit leftwards", Moved(250.25, 270, TILING_SLIDE, 100), 102, 0.0, 0, 0.0},
    {"snaps a fraction just below whole", Moved(10.0001, 90), -10, 0.0, 0, 0.0},
    {"snaps a fraction just above whole", Moved(9.9999, 90), -10, 0.0, 0, 0.0},
    {"half resolution", HalfResolution(10.5, 90), -6, 0.75, 0, 0.0},
    {"speed times seconds", Timed(1, 90, 3, 48, 24), -7, 0.0, 0, 0.0},
    {"negative speed moves down", Timed(0, 0, -2.5, 36, 24), 0, 0.0, -4, 0.25},
    {"time scale 0 counts as 1", Timed(0, 90, 1, 5, 0), -5, 0.0, 0, 0.0},
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.what; }

class PlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTable, GivesTheWorkedShiftsAndFractions) {
  const PlanCase& c = GetParam();
  const MovePlan s = Build(c.plan);
  EXPECT_EQ(s.shift_x, c.shift_x);
  EXPECT_NEAR(s.frac_x, c.frac_x, 1e-12);
  EXPECT_EQ(s.shift_y, c.shift_y);
  EXPECT_NEAR(s.frac_y, c.frac_y, 1e-12);
  // The flag must agree with the table's exact zeros; the tolerance above would let a tiny
  // leftover fraction through.
  EXPECT_EQ(s.whole_pixels, c.frac_x == 0.0 && c.frac_y == 0.0);
  EXPECT_EQ(s.tiling, c.plan.tiling);
  EXPECT_EQ(s.layer_width, c.plan.layer_width);
  EXPECT_EQ(s.layer_height, c.plan.layer_height);
}

INSTANTIATE_TEST_SUITE_P(Worked, PlanTable, ::testing::ValuesIn(kPlanCases),
                         [](const auto& param_info) {
                           // GoogleTest takes only letters, digits and underscores here and needs
                           // distinct names, so two labels must not differ in punctuation alone.
                           std::string name = param_info.param.what;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(SplitOffset, EdgesOfTheSnapAndTheReductions) {
  struct Case {
    double offset;
    std::int32_t size;
    TilingMode tiling;
    int shift;
    double fraction;
  };
  // Fractions of exactly 1/4096 and 4095/4096 are kept. A size of 0 has no period to reduce by, so
  // repeat and mirror fall back to the limit of 0 + 2. An offset of 1e-17 has a floor of -1 and a
  // fraction that rounds to 1.0, which must come out as 0 + 0.
  const Case cases[] = {
      {-(10 + 1.0 / 4096), 1920, TILING_OFF, 10, 1.0 / 4096},
      {-(10 + 4095.0 / 4096), 1920, TILING_OFF, 10, 4095.0 / 4096},
      {0.0, 1920, TILING_OFF, 0, 0.0},
      {-0.0, 1920, TILING_REPEAT, 0, 0.0},
      {100.0, 100, TILING_REPEAT, 0, 0.0},
      {-100.0, 100, TILING_REPEAT, 0, 0.0},
      {5.5, 0, TILING_REPEAT, -2, 0.0},
      {-5.5, 0, TILING_MIRROR, 2, 0.0},
      {1e-17, 1920, TILING_OFF, 0, 0.0},
      {-1e-17, 1920, TILING_OFF, 0, 0.0},
  };
  for (const Case& c : cases) {
    // Neither 99 is an expected result, so an output left unwritten shows.
    std::int32_t shift = 99;
    double fraction = 99;
    SplitOffset(c.offset, c.size, c.tiling, &shift, &fraction);
    EXPECT_EQ(shift, c.shift) << c.offset;
    EXPECT_EQ(fraction, c.fraction) << c.offset;
    // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(fraction)) << "a snapped fraction is +0: " << c.offset;
  }
}

TEST(SplitOffset, NonFiniteOffsetsLeaveTheAxisInPlace) {
  for (double offset : {NAN, INFINITY, -INFINITY}) {
    for (const TilingModeInfo& tiling : kTilingModes) {
      std::int32_t shift = 99;
      double fraction = 99;
      SplitOffset(offset, 100, tiling.mode, &shift, &fraction);
      EXPECT_EQ(shift, 0);
      EXPECT_EQ(fraction, 0.0);
    }
  }
}

TEST(MovePlan, ShiftsAndFractionsStayInTheirBoundsForAnyParameters) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> travel(-30000.0, 30000.0);
  // Angles in 65536ths of a degree, two full turns either way.
  std::uniform_int_distribution<std::int32_t> angle(-720 * 65536, 720 * 65536);
  // Also drawn for the time: up to 5000 / 24 = 208 seconds, so travel can run to millions of
  // pixels, far past every bound. Sizes include 0.
  std::uniform_int_distribution<std::int32_t> size(0, 5000);
  std::uniform_int_distribution<int> mode(0, 5);
  for (int i = 0; i < 20000; ++i) {
    Plan p;
    p.distance = travel(rng);
    p.speed = travel(rng);
    p.current_time = size(rng);
    p.direction_degrees = DegreesFromFixed(angle(rng));
    p.tiling = static_cast<TilingMode>(mode(rng));
    p.layer_width = size(rng);
    p.layer_height = size(rng);
    const MovePlan s = Build(p);
    for (auto [shift, frac, tile] : {std::tuple{s.shift_x, s.frac_x, s.layer_width},
                                     std::tuple{s.shift_y, s.frac_y, s.layer_height}}) {
      EXPECT_TRUE(frac == 0.0 || (frac >= 1.0 / 4096 && frac <= 4095.0 / 4096)) << frac;
      // The bounds are inclusive because of the floor: under repeat with a tile of 100, an offset
      // of 99.5 gives -100 + 0.5. An empty axis keeps the limit of 2 in every mode.
      std::int32_t bound = tile + 2;
      if (tile > 0 && p.tiling == TILING_REPEAT) bound = tile;
      if (tile > 0 && p.tiling == TILING_MIRROR) bound = 2 * tile;
      EXPECT_LE(std::abs(shift), bound) << "tiling " << p.tiling << " tile " << tile;
    }
  }
}

TEST(MovePlan, SourceExtent) {
  std::uint8_t pixel[4] = {};
  ImageView source{};
  source.data = pixel;
  source.width = 120;
  source.height = 50;
  // 100 wide and 60 high, against a buffer of 120 x 50, so each side is limited by a different
  // one.
  const LayerRect rect{10, 20, 110, 80};

  // Without pixels the extent is empty, yet the corner still comes from the rectangle.
  const MovePlan without = Build(Plan{}, ImageView{}, rect);
  EXPECT_EQ(without.source.data, nullptr);
  EXPECT_EQ(without.source_left, 10);
  EXPECT_EQ(without.source_top, 20);
  EXPECT_EQ(without.source_width, 0);
  EXPECT_EQ(without.source_height, 0);

  const MovePlan with = Build(Plan{}, source, rect);
  EXPECT_EQ(with.source.data, source.data);
  EXPECT_EQ(with.source_width, 100) << "the rectangle is narrower than the buffer";
  EXPECT_EQ(with.source_height, 50) << "the buffer is shorter than the rectangle";
}

TEST(MovePlan, KeepsTheOutputOrigin) {
  // Two different values of opposite sign, so swapped axes or a lost sign would show.
  const MovePlan plan = BuildMovePlan(FrameMove{}, ImageView{}, LayerRect{}, 10, 10, 7, -9);
  EXPECT_EQ(plan.output_left, 7);
  EXPECT_EQ(plan.output_top, -9);
}

}  // namespace
