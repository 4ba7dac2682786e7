// A frame as the planes a video encoder codes (Y', Cb, Cr and alpha),
// converted here, band by band on the render's threads, rather than by
// ffmpeg from RGBA: the pipe then carries what the encoder takes, and ffmpeg
// converts nothing.
//
// The planes are limited range, by the BT.709 or BT.601 matrix, each value
// the exact conversion of the frame's straight samples rounded to the
// nearest level. Subsampled chroma is sited as H.264 and ProRes 422 site it
// unless told otherwise ("left"): horizontally on the even columns, weighed
// 1/4, 1/2, 1/4 over the column before, the column and the one after, and
// for 4:2:0 vertically between the two lines it covers, their average.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/frame.h"
#include "files/image_files.h"

namespace cli {

enum class ChromaPlanes { k420, k422, k444 };

struct PlaneFormat {
  ChromaPlanes chroma = ChromaPlanes::k420;
  int bits = 8;        // 8, or 10 (in 16-bit little-endian words)
  bool alpha = false;  // a fourth, full-range plane of the straight alpha
  bool bt709 = true;   // the matrix: BT.709's, else BT.601's
  // ffmpeg's name for the layout: "yuv420p", "yuv422p10le", ...
  const char* FfmpegName() const;
};

class VideoPlanes {
 public:
  // Planes for frames `width` x `height`. 4:2:0 needs even sizes: an odd
  // side gains a copy of the frame's last column or row.
  VideoPlanes(const PlaneFormat& format, int width, int height);

  // The planes' size.
  int width() const { return shape_.width; }
  int height() const { return shape_.height; }
  // The bytes of one frame's planes, one after another as ffmpeg's rawvideo
  // takes them.
  std::size_t FrameBytes() const;
  // Bands Pack can fill on its own, each on a thread of its own.
  int Bands() const;

  // Fills band `band` of the planes in `out` (FrameBytes() of them) from
  // the frame, flattened over `background` when one is given. Returns
  // whether a pixel of the band was see-through.
  bool Pack(const Frame& frame, const Background* background, int band, std::uint8_t* out) const;

  // The luma (and alpha) planes' size and the chroma planes'.
  struct Shape {
    int width, height, chroma_width, chroma_height;
  };

 private:
  PlaneFormat format_;
  Shape shape_;
};

}  // namespace cli
