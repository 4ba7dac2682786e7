// The edge modes on one axis, over the worked table and degenerate sizes.
#include "core/sampling/wrap_coordinate.h"

#include <gtest/gtest.h>

using namespace pantoglide;

namespace {

// The first popup value past the menu, whatever modes the menu holds.
constexpr TilingMode kPastTheMenu{kTilingModes[kTilingModeCount - 1].mode + 1};

// Each row's fifteen results line up by index with the coordinates, running from more than one
// size below the range to more than one above it. Mirror repeats the edge pixel, so its period is
// 8: -1 gives 0, 4 gives 3, and -5 lands on 3 again. Mode values outside the menu must act like
// TILING_OFF.
TEST(WrapCoordinate, WorkedTableForSizeFour) {
  const int coordinates[] = {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Row {
    TilingMode mode;
    int expected[15];
  };
  const Row rows[] = {
      {TILING_OFF, {-1, -1, -1, -1, -1, 0, 1, 2, 3, -1, -1, -1, -1, -1, -1}},
      {TILING_REPEAT, {3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1}},
      {TILING_MIRROR, {3, 3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0, 0, 1}},
      {TILING_SLIDE, {0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3}},
      {TilingMode{0}, {-1, -1, -1, -1, -1, 0, 1, 2, 3, -1, -1, -1, -1, -1, -1}},
      {kPastTheMenu, {-1, -1, -1, -1, -1, 0, 1, 2, 3, -1, -1, -1, -1, -1, -1}},
      {TilingMode{-3}, {-1, -1, -1, -1, -1, 0, 1, 2, 3, -1, -1, -1, -1, -1, -1}},
  };
  for (const Row& row : rows) {
    for (int i = 0; i < 15; ++i) {
      EXPECT_EQ(WrapCoordinate(coordinates[i], 4, row.mode), row.expected[i])
          << "mode " << row.mode << " coordinate " << coordinates[i];
    }
  }
}

TEST(WrapCoordinate, SizesOfOneAndBelow) {
  for (TilingMode mode :
       {TILING_OFF, TILING_REPEAT, TILING_MIRROR, TILING_SLIDE, TilingMode{0}, kPastTheMenu}) {
    // The two int limits are here to catch a negation or addition that would overflow on the way
    // to the answer.
    for (int c : {INT32_MIN, -1000001, -2, -1, 0, 1, 2, 1000001, INT32_MAX}) {
      EXPECT_EQ(WrapCoordinate(c, 0, mode), -1);
      EXPECT_EQ(WrapCoordinate(c, -5, mode), -1);
      const bool tiled = mode == TILING_REPEAT || mode == TILING_MIRROR || mode == TILING_SLIDE;
      // The condition groups as (tiled || c == 0), so an untiled mode accepts coordinate 0 alone.
      EXPECT_EQ(WrapCoordinate(c, 1, mode), tiled || c == 0 ? 0 : -1) << mode << " " << c;
    }
  }
}

TEST(WrapCoordinate, FarCoordinatesAndLargeSizes) {
  // INT32_MIN is a multiple of both 4 and 8, so repeat and mirror give 0. INT32_MAX leaves 7
  // modulo 8, which mirrors to 7 - 7 = 0.
  EXPECT_EQ(WrapCoordinate(INT32_MIN, 4, TILING_REPEAT), 0);
  EXPECT_EQ(WrapCoordinate(INT32_MIN, 4, TILING_MIRROR), 0);
  EXPECT_EQ(WrapCoordinate(INT32_MAX, 4, TILING_MIRROR), 0);
  EXPECT_EQ(WrapCoordinate(INT32_MIN, 4, TILING_SLIDE), 0);
  EXPECT_EQ(WrapCoordinate(INT32_MAX, 4, TILING_SLIDE), 3);
  // Twice the size does not fit in 32 bits; the reflection still holds.
  const int big = (1 << 30) + 5;
  EXPECT_EQ(WrapCoordinate(-1, big, TILING_MIRROR), 0);
  EXPECT_EQ(WrapCoordinate(big, big, TILING_MIRROR), big - 1);
  // Coordinates -big and -big - 1 are the two sides of a mirror seam, so both read the last pixel.
  EXPECT_EQ(WrapCoordinate(-big - 1, big, TILING_MIRROR), big - 1);
}

}  // namespace
