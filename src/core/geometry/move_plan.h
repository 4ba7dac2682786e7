// Where each output pixel of a frame reads from: the frame's move worked
// out once into whole shifts and fractions, and the source buffer's extent.
// Geometry only; the sampling's own per-frame data is FrameSampling's.
#pragma once

#include <cstdint>

#include "pantoglide/frame_move.h"
#include "pantoglide/image_view.h"
#include "pantoglide/tiling_mode.h"

namespace pantoglide {

// The source position of output pixel (x, y) is
// (x + output_left + shift_x + frac_x, y + output_top + shift_y + frac_y).
struct MovePlan {
  TilingMode tiling;
  std::int32_t shift_x;
  std::int32_t shift_y;
  double frac_x;  // 0, or within [1/4096, 4095/4096]
  double frac_y;
  bool whole_pixels;         // frac_x and frac_y are both 0: the copy path
  ImageView source;          // data null without a source; not owned
  std::int32_t source_left;  // layer position of the source buffer's pixel (0, 0)
  std::int32_t source_top;
  std::int32_t source_width;  // readable columns and rows; 0 without a source
  std::int32_t source_height;
  std::int32_t layer_width;  // the layer's size at the render's downsampling
  std::int32_t layer_height;
  std::int32_t output_left;  // layer position of the output buffer's pixel (0, 0)
  std::int32_t output_top;

  // Worked out from the fields above by DeriveInsideArea, once per frame,
  // so that the per-pixel functions do not work them out for every pixel.
  std::int32_t inside_left;  // layer area whose pixels are read straight from
  std::int32_t inside_top;   // the source, without wrapping: left <= x < right
  std::int32_t inside_right;
  std::int32_t inside_bottom;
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
};

// Splits the offset along one axis into the whole shift and the fraction of
// the source displacement, after reducing it by the tiling's period or limit.
void SplitOffset(double offset, std::int32_t size, TilingMode tiling, std::int32_t* shift,
                 double* fraction);

// Works out the inside area from the other fields. BuildMovePlan calls it;
// a MovePlan filled by hand needs it too.
void DeriveInsideArea(MovePlan* plan);

// The plan of a frame: its move, the source buffer with the layer area it
// covers (a view without data for none), the layer's size at the downsampling, and
// the layer position of the output buffer's first pixel. All trigonometry
// and rounding happen here, once per frame.
MovePlan BuildMovePlan(const FrameMove& move, const ImageView& source, const LayerRect& source_rect,
                       std::int32_t layer_width, std::int32_t layer_height,
                       std::int32_t output_left, std::int32_t output_top);

}  // namespace pantoglide
