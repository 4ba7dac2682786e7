// Y'CbCr planes from RGBA frames, a band of lines at a time.
#include "video/video_planes.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pantoglide/image_view.h"

using namespace pantoglide;

namespace cli {

const char* PlaneFormat::FfmpegName() const {
  if (bits == 8) {
    return chroma == ChromaPlanes::k420   ? "yuv420p"
           : chroma == ChromaPlanes::k422 ? "yuv422p"
           : alpha                        ? "yuva444p"
                                          : "yuv444p";
  }
  return chroma == ChromaPlanes::k420   ? "yuv420p10le"
         : chroma == ChromaPlanes::k422 ? "yuv422p10le"
         : alpha                        ? "yuva444p10le"
                                        : "yuv444p10le";
}

namespace {

// Lines a band holds: even, so that 4:2:0's pairs of lines stay together.
constexpr int kBandLines = 16;

// One line of the frame as straight levels (0 .. 255 for an 8-bit frame,
// 0 .. 65535 for a 16-bit one, a float one's on that scale), flattened
// when a background is given, `width` wide: columns past the frame's
// repeat its last.
struct Line {
  std::vector<float> r, g, b, a;
  std::vector<std::uint16_t> deep;  // a deep frame's row as file samples
  explicit Line(int width) : r(width), g(width), b(width), a(width) {}

  // Returns whether a pixel of the line was see-through.
  bool Read(const Frame& frame, int y, const Background* background) {
    const int width = static_cast<int>(r.size());
    const int frame_width = frame.width();
    bool see_through = false;
    if (frame.depth() == Depth::k8) {
      const auto* row = reinterpret_cast<const Rgba8*>(frame.Row(y));
      // Every pixel as it is, in one pass the compiler makes wide; the
      // see-through ones (rare in most videos) flattened after.
      unsigned opaque = 255;
      for (int x = 0; x < frame_width; ++x) {
        r[x] = row[x].red, g[x] = row[x].green, b[x] = row[x].blue, a[x] = row[x].alpha;
        opaque &= row[x].alpha;
      }
      see_through = opaque != 255;
      if (see_through && background != nullptr) {
        for (int x = 0; x < frame_width; ++x) {
          if (row[x].alpha == 255) continue;
          const Rgba8 p = Over(row[x], *background);
          r[x] = p.red, g[x] = p.green, b[x] = p.blue, a[x] = p.alpha;
        }
      }
    } else if (frame.depth() == Depth::k16) {
      deep.resize(static_cast<std::size_t>(frame_width) * 4);
      // The see-through test looks at the frame's own alpha, before flattening.
      FileRow16(frame, y, nullptr, deep.data());
      for (int x = 0; x < frame_width; ++x) see_through = see_through || deep[x * 4 + 3] != 65535;
      if (see_through && background != nullptr) FileRow16(frame, y, background, deep.data());
      for (int x = 0; x < frame_width; ++x) {
        r[x] = deep[x * 4], g[x] = deep[x * 4 + 1], b[x] = deep[x * 4 + 2], a[x] = deep[x * 4 + 3];
      }
    } else {
      // Float, clipped to 0 .. 1 (a NaN as 0) and taken to the 16-bit
      // levels' scale, without their rounding.
      const auto* row = reinterpret_cast<const RgbaFloat*>(frame.Row(y));
      auto level = [](float v) { return (v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 65535.0f; };
      for (int x = 0; x < frame_width; ++x) {
        RgbaFloat p = row[x];
        if (!(p.alpha >= 1.0f)) {
          see_through = true;
          if (background != nullptr) p = Over(p, *background);
        }
        r[x] = level(p.red), g[x] = level(p.green), b[x] = level(p.blue), a[x] = level(p.alpha);
      }
    }
    for (int x = frame_width; x < width; ++x) {
      r[x] = r[x - 1], g[x] = g[x - 1], b[x] = b[x - 1], a[x] = a[x - 1];
    }
    return see_through;
  }
};

// Chroma's horizontal sums of one channel of a line: 1, 2, 1 about each
// even column, the first and last columns standing for those beyond.
// Sums of whole levels, exact in float (at most 8 x 65535 with the line
// before).
void SumAboutEvenColumns(const std::vector<float>& line, std::vector<float>& sums) {
  const int width = static_cast<int>(line.size());
  const int count = static_cast<int>(sums.size());
  auto at = [&](int x) { return line[std::clamp(x, 0, width - 1)]; };
  sums[0] = at(-1) + 2.0f * at(0) + at(1);
  // The columns inside the line, without the clamps, in one wide pass.
  const int inner_end = std::min(count, width / 2);
  const float* l = line.data();
  for (int i = 1; i < inner_end; ++i) sums[i] = l[2 * i - 1] + 2.0f * l[2 * i] + l[2 * i + 1];
  for (int i = std::max(inner_end, 1); i < count; ++i) {
    sums[i] = at(2 * i - 1) + 2.0f * at(2 * i) + at(2 * i + 1);
  }
}

// The matrix's rows, scaled from a frame's levels to the planes' levels.
struct Matrix {
  std::array<float, 3> y, cb, cr;
  float y_offset, c_offset;  // with the half that rounds to the nearest
  float alpha_scale;
  float top;  // the highest level

  Matrix(const PlaneFormat& format, float frame_top) {
    const double kr = format.bt709 ? 0.2126 : 0.299;
    const double kb = format.bt709 ? 0.0722 : 0.114;
    const double kg = 1.0 - kr - kb;
    const double scale = format.bits == 8 ? 1.0 : 4.0;
    const double y_range = 219.0 * scale / frame_top, c_range = 224.0 * scale / frame_top;
    auto f = [](double v) { return static_cast<float>(v); };
    y = {f(kr * y_range), f(kg * y_range), f(kb * y_range)};
    cb = {f(-kr / (2.0 * (1.0 - kb)) * c_range), f(-kg / (2.0 * (1.0 - kb)) * c_range),
          f(0.5 * c_range)};
    cr = {f(0.5 * c_range), f(-kg / (2.0 * (1.0 - kr)) * c_range),
          f(-kb / (2.0 * (1.0 - kr)) * c_range)};
    y_offset = f(16.0 * scale + 0.5);
    c_offset = f(128.0 * scale + 0.5);
    top = static_cast<float>((1 << format.bits) - 1);
    alpha_scale = f(top / static_cast<double>(frame_top));
  }
};

// A level, rounded down from a value that already holds the half (and is
// a number: the lines' levels are). Clamped as a float, which every x86-64
// clamps in its wide registers, before it is truncated.
template <typename Sample>
Sample Level(float v, float top) {
  return static_cast<Sample>(static_cast<int>(std::clamp(v, 0.0f, top)));
}

template <typename Sample>
void PackBand(const PlaneFormat& format, const VideoPlanes::Shape& shape, const Matrix& m,
              const Frame& frame, const Background* background, int first, int last,
              std::uint8_t* out, bool* see_through) {
  const int width = shape.width, height = shape.height;
  const int chroma_width = shape.chroma_width, chroma_height = shape.chroma_height;
  Sample* y_plane = reinterpret_cast<Sample*>(out);
  Sample* cb_plane = y_plane + static_cast<std::size_t>(width) * height;
  Sample* cr_plane = cb_plane + static_cast<std::size_t>(chroma_width) * chroma_height;
  Sample* a_plane = cr_plane + static_cast<std::size_t>(chroma_width) * chroma_height;
  Line line(width);
  // Chroma's horizontal sums of a line and, for 4:2:0, of the line before.
  std::vector<float> hr(chroma_width), hg(chroma_width), hb(chroma_width);
  std::vector<float> pr(chroma_width), pg(chroma_width), pb(chroma_width);
  const bool sub = format.chroma != ChromaPlanes::k444;
  // 4:2:2 sums four weights, 4:2:0 eight.
  const float weights = format.chroma == ChromaPlanes::k420 ? 8.0f : 4.0f;
  for (int y = first; y < last; ++y) {
    *see_through = line.Read(frame, std::min(y, frame.height() - 1), background) || *see_through;
    Sample* y_row = y_plane + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      y_row[x] = Level<Sample>(
          m.y_offset + m.y[0] * line.r[x] + m.y[1] * line.g[x] + m.y[2] * line.b[x], m.top);
    }
    if (format.alpha) {
      Sample* a_row = a_plane + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; ++x)
        a_row[x] = Level<Sample>(0.5f + m.alpha_scale * line.a[x], m.top);
    }
    if (!sub) {
      Sample* cb_row = cb_plane + static_cast<std::size_t>(y) * width;
      Sample* cr_row = cr_plane + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        const float r = line.r[x], g = line.g[x], b = line.b[x];
        cb_row[x] = Level<Sample>(m.c_offset + m.cb[0] * r + m.cb[1] * g + m.cb[2] * b, m.top);
        cr_row[x] = Level<Sample>(m.c_offset + m.cr[0] * r + m.cr[1] * g + m.cr[2] * b, m.top);
      }
      continue;
    }
    SumAboutEvenColumns(line.r, hr);
    SumAboutEvenColumns(line.g, hg);
    SumAboutEvenColumns(line.b, hb);
    if (format.chroma == ChromaPlanes::k420) {
      if (y % 2 == 0) {
        std::swap(hr, pr), std::swap(hg, pg), std::swap(hb, pb);
        continue;
      }
      for (int i = 0; i < chroma_width; ++i) hr[i] += pr[i], hg[i] += pg[i], hb[i] += pb[i];
    }
    const int chroma_y = format.chroma == ChromaPlanes::k420 ? y / 2 : y;
    Sample* cb_row = cb_plane + static_cast<std::size_t>(chroma_y) * chroma_width;
    Sample* cr_row = cr_plane + static_cast<std::size_t>(chroma_y) * chroma_width;
    for (int i = 0; i < chroma_width; ++i) {
      const float r = hr[i] / weights, g = hg[i] / weights, b = hb[i] / weights;
      cb_row[i] = Level<Sample>(m.c_offset + m.cb[0] * r + m.cb[1] * g + m.cb[2] * b, m.top);
      cr_row[i] = Level<Sample>(m.c_offset + m.cr[0] * r + m.cr[1] * g + m.cr[2] * b, m.top);
    }
  }
}

// The planes' sizes: 4:2:0's luma even, chroma half as wide (rounded up)
// where subsampled, and half as high at 4:2:0.
VideoPlanes::Shape ShapeOf(const PlaneFormat& format, int width, int height) {
  const bool even = format.chroma == ChromaPlanes::k420;
  VideoPlanes::Shape shape{};
  shape.width = even ? width + width % 2 : width;
  shape.height = even ? height + height % 2 : height;
  shape.chroma_width = format.chroma == ChromaPlanes::k444 ? shape.width : (shape.width + 1) / 2;
  shape.chroma_height = even ? shape.height / 2 : shape.height;
  return shape;
}

}  // namespace

VideoPlanes::VideoPlanes(const PlaneFormat& format, int width, int height)
    : format_(format), shape_(ShapeOf(format, width, height)) {}

std::size_t VideoPlanes::FrameBytes() const {
  const std::size_t luma = static_cast<std::size_t>(shape_.width) * shape_.height;
  const std::size_t chroma = static_cast<std::size_t>(shape_.chroma_width) * shape_.chroma_height;
  const std::size_t sample_bytes = format_.bits == 8 ? 1 : 2;
  return (luma * (format_.alpha ? 2 : 1) + 2 * chroma) * sample_bytes;
}

int VideoPlanes::Bands() const { return (shape_.height + kBandLines - 1) / kBandLines; }

bool VideoPlanes::Pack(const Frame& frame, const Background* background, int band,
                       std::uint8_t* out) const {
  const int first = band * kBandLines, last = std::min(first + kBandLines, shape_.height);
  const Matrix m(format_, frame.depth() == Depth::k8 ? 255.0f : 65535.0f);
  bool see_through = false;
  if (format_.bits == 8) {
    PackBand<std::uint8_t>(format_, shape_, m, frame, background, first, last, out, &see_through);
  } else {
    PackBand<std::uint16_t>(format_, shape_, m, frame, background, first, last, out, &see_through);
  }
  return see_through;
}

}  // namespace cli
