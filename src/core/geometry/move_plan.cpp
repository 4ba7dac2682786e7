// Turns a frame's move, the source and the layer's size into the frame's
// MovePlan. All trigonometry and rounding happen here, once per frame, so
// the per-pixel functions only add and look up.
#include "core/geometry/move_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/geometry/saturate.h"

namespace pantoglide {

namespace {

// Fractions closer than this to a whole pixel snap to it, so that tiny
// residues (such as cos 90° × Distance) take the single-pixel copy path.
constexpr double kSmallestFraction = 1.0 / 4096.0;
constexpr double kLargestFraction = 4095.0 / 4096.0;

constexpr double kFixedToDegrees = 0.0000152587890625;  // 1 / 65536
constexpr double kDegreesToRadians = 0.017453292519943295;

// A downsampling ratio as a factor; the host's denominator is unsigned.
double ScaleFactor(const ScaleRatio& scale) {
  const std::uint32_t den = scale.den == 0 ? 1u : scale.den;
  return static_cast<double>(scale.num) / static_cast<double>(den);
}

std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void SplitOffset(double offset, std::int32_t size, TilingMode tiling, std::int32_t* shift,
                 double* fraction) {
  // A NaN or infinite offset has no position to move to: that axis stays put.
  if (!std::isfinite(offset)) offset = 0.0;

  double reduced;
  const int period_in_tiles = TilingModeInfoOf(tiling).period_in_tiles;
  if (period_in_tiles > 0 && size > 0) {
    // The period is formed exactly: a small whole number times the size.
    reduced = std::fmod(offset, static_cast<double>(period_in_tiles) * static_cast<double>(size));
  } else {
    // Beyond size + 2 every sample of the tile lies past the same edge, so
    // limiting the offset changes no pixel and keeps the shift small.
    const double limit = static_cast<double>(size) + 2.0;
    if (offset < -limit) {
      reduced = -limit;
    } else if (limit < offset) {
      reduced = limit;
    } else {
      reduced = offset;
    }
  }

  const double displacement = -reduced;
  double whole = std::floor(displacement);
  double frac = displacement - whole;
  if (frac < kSmallestFraction) {
    frac = 0.0;
  } else if (frac > kLargestFraction) {
    whole += 1.0;
    frac = 0.0;
  }
  // Only absurd tile sizes give a whole shift outside the 32-bit range.
  *shift = SaturateToInt32(whole);
  *fraction = frac;
}

MovePlan BuildMovePlan(const FrameMove& move, const ImageView& source, const LayerRect& source_rect,
                       std::int32_t layer_width, std::int32_t layer_height,
                       std::int32_t output_left, std::int32_t output_top) {
  MovePlan plan{};
  const double scale_x = ScaleFactor(move.downsample_x);
  const double scale_y = ScaleFactor(move.downsample_y);
  const std::uint32_t time_scale = move.time_scale == 0 ? 1u : move.time_scale;
  const double seconds = static_cast<double>(move.time_value) / static_cast<double>(time_scale);
  plan.tiling = move.tiling;

  // Travel in full-resolution layer pixels; the angle runs clockwise from up.
  const double travel = seconds * move.speed + move.distance;
  const double theta =
      static_cast<double>(move.direction_fixed) * kFixedToDegrees * kDegreesToRadians;
  const double offset_x = std::sin(theta) * travel * scale_x;
  const double offset_y = std::cos(theta) * -travel * scale_y;

  SplitOffset(offset_x, layer_width, plan.tiling, &plan.shift_x, &plan.frac_x);
  SplitOffset(offset_y, layer_height, plan.tiling, &plan.shift_y, &plan.frac_y);
  plan.whole_pixels = plan.frac_x == 0.0 && plan.frac_y == 0.0;

  plan.source = source;
  plan.source_left = source_rect.left;
  plan.source_top = source_rect.top;
  if (source.data != nullptr) {
    const std::int64_t rect_width = static_cast<std::int64_t>(source_rect.right) - source_rect.left;
    const std::int64_t rect_height =
        static_cast<std::int64_t>(source_rect.bottom) - source_rect.top;
    plan.source_width = ClampToInt32(std::min<std::int64_t>(source.width, rect_width));
    plan.source_height = ClampToInt32(std::min<std::int64_t>(source.height, rect_height));
  }
  plan.layer_width = layer_width;
  plan.layer_height = layer_height;
  plan.output_left = output_left;
  plan.output_top = output_top;
  DeriveInsideArea(&plan);
  return plan;
}

void DeriveInsideArea(MovePlan* s) {
  // Inside the layer a coordinate wraps to itself, and inside the source's
  // extent it is read from the buffer: the two together need no lookup.
  const std::int64_t source_right = static_cast<std::int64_t>(s->source_left) + s->source_width;
  const std::int64_t source_bottom = static_cast<std::int64_t>(s->source_top) + s->source_height;
  s->inside_left = std::max(0, s->source_left);
  s->inside_top = std::max(0, s->source_top);
  s->inside_right = ClampToInt32(std::min<std::int64_t>(s->layer_width, source_right));
  s->inside_bottom = ClampToInt32(std::min<std::int64_t>(s->layer_height, source_bottom));

  const std::int64_t columns = static_cast<std::int64_t>(s->inside_right) - s->inside_left;
  const std::int64_t rows = static_cast<std::int64_t>(s->inside_bottom) - s->inside_top;
  const bool any = s->source.data != nullptr && columns > 0 && rows > 0;
  s->inside_columns = any ? static_cast<std::uint32_t>(columns) : 0;
  s->inside_rows = any ? static_cast<std::uint32_t>(rows) : 0;
  s->blend_columns = any ? static_cast<std::uint32_t>(columns - 1) : 0;
  s->blend_rows = any ? static_cast<std::uint32_t>(rows - 1) : 0;
  s->source_rowbytes = s->source.data != nullptr ? s->source.rowbytes : 0;
  s->inside_column = 0;
  s->inside_row = nullptr;
  if (any) {
    s->inside_column =
        static_cast<std::int32_t>(static_cast<std::int64_t>(s->inside_left) - s->source_left);
    const std::int64_t row = static_cast<std::int64_t>(s->inside_top) - s->source_top;
    s->inside_row = static_cast<const std::uint8_t*>(s->source.data) + row * s->source_rowbytes;
  }
}

}  // namespace pantoglide
