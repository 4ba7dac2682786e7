// Turns Distance, Direction, Speed, Tiling, the time and the downsampling
// into the frame's SamplerState. All trigonometry and rounding happen here,
// once per frame, so the per-pixel functions only add and look up.
#include "geometry/sampler_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/saturate.h"
#include "host/param_indices.h"
#include "sampling/pixel_traits.h"

namespace {

// Fractions closer than this to a whole pixel snap to it, so that tiny
// residues (such as cos 90° × Distance) take the single-pixel copy path.
constexpr double kSmallestFraction = 1.0 / 4096.0;
constexpr double kLargestFraction = 4095.0 / 4096.0;

constexpr double kFixedToDegrees = 0.0000152587890625;  // 1 / 65536
constexpr double kDegreesToRadians = 0.017453292519943295;

// A downsampling ratio as a factor; the host's denominator is unsigned.
double ScaleFactor(const PF_RationalScale& scale) {
  const A_u_long den = scale.den == 0 ? 1u : scale.den;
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

void BuildSamplerState(const PF_InData* in_data, const PF_ParamDef* const* params,
                       const PF_EffectWorld* source, const PF_LRect& source_rect,
                       std::int32_t tile_width, std::int32_t tile_height, SamplerState* state) {
  const double scale_x = ScaleFactor(in_data->downsample_x);
  const double scale_y = ScaleFactor(in_data->downsample_y);
  const A_u_long time_scale = in_data->time_scale == 0 ? 1u : in_data->time_scale;
  const double seconds =
      static_cast<double>(in_data->current_time) / static_cast<double>(time_scale);

  const double distance = params[PARAM_DISTANCE]->u.fs_d.value;
  const double speed = params[PARAM_SPEED]->u.fs_d.value;
  const PF_Fixed direction = params[PARAM_DIRECTION]->u.ad.value;
  state->tiling = static_cast<TilingMode>(params[PARAM_TILING]->u.pd.value);

  // Travel in full-resolution layer pixels; the angle runs clockwise from up.
  const double travel = seconds * speed + distance;
  const double theta = static_cast<double>(direction) * kFixedToDegrees * kDegreesToRadians;
  const double offset_x = std::sin(theta) * travel * scale_x;
  const double offset_y = std::cos(theta) * -travel * scale_y;

  SplitOffset(offset_x, tile_width, state->tiling, &state->shift_x, &state->frac_x);
  SplitOffset(offset_y, tile_height, state->tiling, &state->shift_y, &state->frac_y);
  state->whole_pixels = state->frac_x == 0.0 && state->frac_y == 0.0;

  state->source = source;
  state->source_left = source_rect.left;
  state->source_top = source_rect.top;
  if (source != nullptr) {
    const std::int64_t rect_width = static_cast<std::int64_t>(source_rect.right) - source_rect.left;
    const std::int64_t rect_height =
        static_cast<std::int64_t>(source_rect.bottom) - source_rect.top;
    state->source_width = ClampToInt32(std::min<std::int64_t>(source->width, rect_width));
    state->source_height = ClampToInt32(std::min<std::int64_t>(source->height, rect_height));
  } else {
    state->source_width = 0;
    state->source_height = 0;
  }
  state->tile_width = tile_width;
  state->tile_height = tile_height;
  DeriveSamplerFields(state);
}

void DeriveSamplerFields(SamplerState* s) {
  // Inside the tile a coordinate wraps to itself, and inside the source's
  // extent it is read from the buffer: the two together need no lookup.
  const std::int64_t source_right = static_cast<std::int64_t>(s->source_left) + s->source_width;
  const std::int64_t source_bottom = static_cast<std::int64_t>(s->source_top) + s->source_height;
  s->inside_left = std::max(0, s->source_left);
  s->inside_top = std::max(0, s->source_top);
  s->inside_right = ClampToInt32(std::min<std::int64_t>(s->tile_width, source_right));
  s->inside_bottom = ClampToInt32(std::min<std::int64_t>(s->tile_height, source_bottom));

  const double fx = s->frac_x;
  const double fy = s->frac_y;
  s->tap_weight[0] = (1.0 - fy) * (1.0 - fx);
  s->tap_weight[1] = (1.0 - fy) * fx;
  s->tap_weight[2] = (1.0 - fx) * fy;
  s->tap_weight[3] = fy * fx;
  for (int tap = 0; tap < 4; ++tap) {
    for (int alpha = 0; alpha < 256; ++alpha) {
      s->tap_alpha8[tap][alpha] = (static_cast<double>(alpha) * s->tap_weight[tap]) / 255.0;
      s->tap_alpha8_lanes[tap][alpha] = static_cast<float>(s->tap_alpha8[tap][alpha]);
    }
  }

  const std::int64_t columns = static_cast<std::int64_t>(s->inside_right) - s->inside_left;
  const std::int64_t rows = static_cast<std::int64_t>(s->inside_bottom) - s->inside_top;
  const bool any = s->source != nullptr && columns > 0 && rows > 0;
  s->inside_columns = any ? static_cast<std::uint32_t>(columns) : 0;
  s->inside_rows = any ? static_cast<std::uint32_t>(rows) : 0;
  s->blend_columns = any ? static_cast<std::uint32_t>(columns - 1) : 0;
  s->blend_rows = any ? static_cast<std::uint32_t>(rows - 1) : 0;
  s->source_rowbytes = s->source != nullptr ? s->source->rowbytes : 0;
  s->inside_column = 0;
  s->inside_row = nullptr;
  s->opaque_pairs = nullptr;
  // The plain blend's alpha for four opaque taps: their weights summed in
  // tap order, skipping taps of weight zero, as every blend sums them.
  double opaque_sum = 0.0;
  for (int tap = 0; tap < 4; ++tap) {
    if (s->tap_weight[tap] > 0.0) opaque_sum += s->tap_alpha8[tap][255];
  }
  s->opaque_alpha = opaque_sum <= 1e-9 ? 0 : PixelTraits<PF_Pixel8>::AlphaFromUnit(opaque_sum);
  for (int tap = 0; tap < 4; ++tap) {
    const double share = opaque_sum > 0.0 ? s->tap_alpha8[tap][255] / opaque_sum : 0.0;
    for (int lane = 0; lane < 4; ++lane) {
      s->opaque_lanes8[4 * tap + lane] = static_cast<float>(share);
    }
  }
  // The second tap of a move along one axis: to the right, or below.
  s->pair_offset =
      s->frac_x > 0.0 ? static_cast<std::int64_t>(sizeof(PF_Pixel8)) : s->source_rowbytes;
  if (any) {
    s->inside_column =
        static_cast<std::int32_t>(static_cast<std::int64_t>(s->inside_left) - s->source_left);
    const std::int64_t row = static_cast<std::int64_t>(s->inside_top) - s->source_top;
    s->inside_row = static_cast<const std::uint8_t*>(s->source->data) + row * s->source_rowbytes;
  }
}
