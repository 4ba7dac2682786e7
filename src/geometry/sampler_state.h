// The per-frame sampling record and the functions that build it from the
// parameters, the time and the downsampling.
#pragma once

#include <cstdint>

#include "geometry/tiling_mode.h"
#include "host_interface/pf_records.h"

// Built once per rendered frame and only read by every per-pixel call. The
// source position of output pixel (x, y) is
// (x + output_left + shift_x + frac_x, y + output_top + shift_y + frac_y).
struct SamplerState {
  TilingMode tiling;
  std::int32_t shift_x;
  std::int32_t shift_y;
  double frac_x;  // 0, or within [1/4096, 4095/4096]
  double frac_y;
  bool whole_pixels;             // frac_x and frac_y are both 0: the copy path
  const PF_EffectWorld* source;  // may be null; not owned
  std::int32_t source_left;      // layer position of the source buffer's pixel (0, 0)
  std::int32_t source_top;
  std::int32_t source_width;  // readable columns and rows; 0 without a source
  std::int32_t source_height;
  std::int32_t tile_width;  // the layer's size at the current downsampling
  std::int32_t tile_height;
  std::int32_t output_left;  // layer position of the output buffer's pixel (0, 0)
  std::int32_t output_top;

  // Worked out from the fields above by DeriveSamplerFields, once per frame,
  // so that the per-pixel functions do not work them out for every pixel.
  std::int32_t inside_left;  // layer area whose pixels are read straight from
  std::int32_t inside_top;   // the source, without wrapping: left <= x < right
  std::int32_t inside_right;
  std::int32_t inside_bottom;
  double tap_weight[4];            // the bilinear weights of the four taps, in tap order
  double tap_alpha8[4][256];       // (alpha × tap weight) / 255 for every 8-bit alpha
  float tap_alpha8_lanes[4][256];  // the same, rounded to float for the float-lane samplers

  // The inside area as unsigned ranges from its corner, so that one unsigned
  // comparison per axis tells whether a position is inside:
  // x - inside_left < inside_columns. The blend ranges leave out the last
  // column and row, whose neighbours to the right and below are not inside.
  std::uint32_t inside_columns;
  std::uint32_t inside_rows;
  std::uint32_t blend_columns;
  std::uint32_t blend_rows;
  std::int64_t source_rowbytes;    // the source's row stride; 0 without a source
  const std::uint8_t* inside_row;  // the source row of inside_top; null when nothing is inside
  std::int32_t inside_column;      // the source column of inside_left

  // Where every tap is opaque at 8 bits, the blend's alpha is the same for
  // the whole frame, and each tap weighs its weight over their sum.
  std::uint8_t opaque_alpha;
  float opaque_lanes8[16];  // those weights as floats, each over four lanes

  // Moves along one axis at 8 bits may carry a table, filled per frame by
  // the sampler choice: the exact colour byte two opaque taps of colours c0
  // and c1 blend to at opaque_pairs[c0 * 256 + c1]. Null without a table
  // (DeriveSamplerFields leaves it so).
  const std::uint8_t* opaque_pairs;
  std::int64_t pair_offset;  // bytes from an 8-bit move's first tap to its second
};

// Splits the offset along one axis into the whole shift and the fraction of
// the source displacement, after reducing it by the tiling's period or limit.
void SplitOffset(double offset, std::int32_t size, TilingMode tiling, std::int32_t* shift,
                 double* fraction);

// Works out the derived fields from the others. BuildSamplerState calls it;
// a SamplerState filled by hand needs it too.
void DeriveSamplerFields(SamplerState* state);

// Fills every field but output_left and output_top from the parameters, the
// time, the downsampling and the source buffer with the layer area it covers.
void BuildSamplerState(const PF_InData* in_data, const PF_ParamDef* const* params,
                       const PF_EffectWorld* source, const PF_LRect& source_rect,
                       std::int32_t tile_width, std::int32_t tile_height, SamplerState* state);
