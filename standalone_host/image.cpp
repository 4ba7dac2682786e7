// Image storage, cropping, downsampling and digests for the standalone host.
#include "standalone_host/image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <type_traits>

namespace standalone_host {

PF_PixelFormat PixelFormatOf(Depth depth) {
  switch (depth) {
    case Depth::k8:
      return PF_PixelFormat_ARGB32;
    case Depth::k16:
      return PF_PixelFormat_ARGB64;
    case Depth::kFloat:
      return PF_PixelFormat_ARGB128;
  }
  return PF_PixelFormat_ARGB32;
}

Image::Image(int width, int height, Depth depth, bool cleared)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), depth_(depth) {
  // Uses the clamped members, not the arguments, so a negative side gives an empty image. The cast
  // comes first so that the product is formed in size_t and not in int.
  const std::size_t size = static_cast<std::size_t>(width_) * height_ * PixelSize(depth);
  if (cleared) {
    bytes_.assign(size, 0);
  } else {
    // Relies on DefaultInitAllocator: with the standard allocator, resize would write zeros.
    // Whoever asks for an uncleared image must write every pixel before reading it.
    bytes_.resize(size);
  }
}

Image::Image(int width, int height, Depth depth, Bytes&& memory)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      depth_(depth),
      bytes_(std::move(memory)) {
  // Shrinking keeps the allocation, growing beyond its capacity reallocates. Bytes that survive
  // are laid out for the other image and mean nothing here.
  bytes_.resize(static_cast<std::size_t>(width_) * height_ * PixelSize(depth));
}

// Clamps left and top first, then right and bottom against them, so a reversed or outside
// rectangle ends up with a zero side, never a negative one. On an image 10 wide, left 12 and right
// 20 become 10 and 10.
PF_EffectWorld Image::SubWorld(const PF_LRect& rect) const {
  const int left = std::clamp(rect.left, 0, width_);
  const int top = std::clamp(rect.top, 0, height_);
  const int right = std::clamp(rect.right, left, width_);
  const int bottom = std::clamp(rect.bottom, top, height_);
  PF_EffectWorld world = World();
  if (world.data != nullptr) {
    world.data = const_cast<std::uint8_t*>(Row(top)) + left * PixelSize(depth_);
  }
  world.width = right - left;
  world.height = bottom - top;
  world.extent_hint = PF_LRect{0, 0, world.width, world.height};
  return world;
}

PF_EffectWorld Image::World() const {
  PF_EffectWorld world{};
  world.data = bytes_.empty() ? nullptr : const_cast<std::uint8_t*>(bytes_.data());
  world.rowbytes = static_cast<A_long>(rowbytes());
  world.width = width_;
  world.height = height_;
  world.extent_hint = PF_LRect{0, 0, width_, height_};
  world.pix_aspect_ratio = PF_RationalScale{1, 1};
  world.world_flags = PF_WorldFlag_WRITEABLE | (depth_ != Depth::k8 ? PF_WorldFlag_DEEP : 0);
  return world;
}

Image Image::Crop(const PF_LRect& rect) const {
  const int left = std::clamp(rect.left, 0, width_);
  const int top = std::clamp(rect.top, 0, height_);
  const int right = std::clamp(rect.right, left, width_);
  const int bottom = std::clamp(rect.bottom, top, height_);
  Image out(right - left, bottom - top, depth_, false);
  const std::size_t pixel = PixelSize(depth_);
  for (int y = top; y < bottom; ++y) {
    std::copy_n(Row(y) + left * pixel, out.rowbytes(), out.Row(y - top));
  }
  return out;
}

namespace {

// Colours multiplied by their alpha, in the channels' own units (8-bit alpha 255 and red 200 give
// r = 51000). Summed this way, a transparent pixel's colour has no weight, and dividing by the
// summed alpha in Write brings back the plain colour.
struct Premultiplied {
  double a = 0, r = 0, g = 0, b = 0;
};

template <typename Pixel>
Premultiplied Read(const Pixel& p) {
  const double a = static_cast<double>(p.alpha);
  return {a, a * p.red, a * p.green, a * p.blue};
}

// floor(v + 0.5) clamped to 0..max; below max the floor of a non-negative
// value is its truncation, which needs no call to the library's floor.
template <typename Channel>
Channel ToChannel(double v, double max) {
  const double rounded = v + 0.5;
  // Written as a negation so that NaN gives 0 here too; converting NaN to an integer further down
  // would be undefined.
  if (!(rounded >= 0.0)) return 0;
  if (rounded >= max) return static_cast<Channel>(max);
  return static_cast<Channel>(static_cast<std::int64_t>(rounded));
}

// Turns a premultiplied sum back into a pixel: alpha is averaged over the area, colour over the
// alpha. Two 8-bit pixels, one opaque with red 200 and one fully transparent, sum to a = 255 and r
// = 51000 over area 2: alpha 127.5 rounds to 128, red stays 200.
template <typename Pixel>
Pixel Write(const Premultiplied& sum, double area) {
  Pixel p{};
  if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
    // Without alpha there is no colour to recover and the divisions would be by zero, so the pixel
    // stays all zero. Float results are neither rounded nor clamped.
    if (sum.a == 0.0) return p;
    p.alpha = static_cast<float>(sum.a / area);
    p.red = static_cast<float>(sum.r / sum.a);
    p.green = static_cast<float>(sum.g / sum.a);
    p.blue = static_cast<float>(sum.b / sum.a);
  } else {
    using Channel = decltype(p.alpha);
    const double max = std::is_same_v<Pixel, PF_Pixel8> ? 255.0 : 32768.0;
    if (sum.a <= 0.0) return p;
    p.alpha = ToChannel<Channel>(sum.a / area, max);
    p.red = ToChannel<Channel>(sum.r / sum.a, max);
    p.green = ToChannel<Channel>(sum.g / sum.a, max);
    p.blue = ToChannel<Channel>(sum.b / sum.a, max);
  }
  return p;
}

// Coverage of full-resolution cells [i, i + 1) by output cell o.
struct Span {
  int first = 0;
  std::vector<double> weights;
};

// Maps each output cell to the full-resolution cells it overlaps, with the overlap lengths as
// weights. From 5 cells to 2 the step is 2.5: output 0 gets first 0 and weights 1, 1, 0.5; output
// 1 gets first 2 and weights 0.5, 1, 1.
std::vector<Span> Spans(int full, int reduced) {
  std::vector<Span> spans(reduced);
  const double step = static_cast<double>(full) / reduced;
  for (int o = 0; o < reduced; ++o) {
    const double from = o * step;
    const double to = std::min((o + 1) * step, static_cast<double>(full));
    spans[o].first = static_cast<int>(std::floor(from));
    for (int i = spans[o].first; i < full && i < to; ++i) {
      spans[o].weights.push_back(std::min<double>(i + 1, to) - std::max<double>(i, from));
    }
  }
  return spans;
}

// One output row: each pixel the area-weighted mean of the full cells it covers.
template <typename Pixel>
void DownsampleRow(const Image& full, Image& out, const std::vector<Span>& xs, const Span& y,
                   int oy) {
  for (int ox = 0; ox < out.width(); ++ox) {
    Premultiplied sum;
    double area = 0;
    for (std::size_t j = 0; j < y.weights.size(); ++j) {
      for (std::size_t i = 0; i < xs[ox].weights.size(); ++i) {
        const double w = y.weights[j] * xs[ox].weights[i];
        const Premultiplied p =
            Read(full.At<Pixel>(xs[ox].first + static_cast<int>(i), y.first + static_cast<int>(j)));
        sum.a += w * p.a;
        sum.r += w * p.r;
        sum.g += w * p.g;
        sum.b += w * p.b;
        area += w;
      }
    }
    out.At<Pixel>(ox, oy) = Write<Pixel>(sum, area);
  }
}

// A row where each output pixel covers whole cells, `fx` by `fy` of them,
// of 8- or 16-bit pixels (a draft of a side the factor divides, up to 16
// cells a side): every weight is exactly 1 and every sum a whole number
// below 2^53 (16 x 16 cells of 32768 x 32768), exact in double in any
// order. So they are summed as integers, and the doubles they make are
// DownsampleRow's.
template <typename Pixel>
void DownsampleWholeCells(const Image& full, Image& out, int fx, int fy, int oy) {
  Pixel* to = reinterpret_cast<Pixel*>(out.Row(oy));
  for (int ox = 0; ox < out.width(); ++ox) {
    std::int64_t a = 0, r = 0, g = 0, b = 0;
    for (int j = 0; j < fy; ++j) {
      const Pixel* from = reinterpret_cast<const Pixel*>(full.Row(oy * fy + j)) + ox * fx;
      for (int i = 0; i < fx; ++i) {
        const std::int64_t alpha = from[i].alpha;
        a += alpha;
        r += alpha * from[i].red;
        g += alpha * from[i].green;
        b += alpha * from[i].blue;
      }
    }
    const Premultiplied sum{static_cast<double>(a), static_cast<double>(r), static_cast<double>(g),
                            static_cast<double>(b)};
    to[ox] = Write<Pixel>(sum, static_cast<double>(fx * fy));
  }
}

// Each output row on its own: rows are shared among the processor's
// threads, a band each, with the same arithmetic whatever the split.
template <typename Pixel>
void DownsampleInto(const Image& full, Image& out, bool by_weights) {
  const std::vector<Span> xs = Spans(full.width(), out.width());
  const std::vector<Span> ys = Spans(full.height(), out.height());
  // The sides of out must be at least 1, as they divide here. Whole cells need both factors to
  // come out even: 1920 by 1080 to 960 by 540 gives 2 and 2, while 1081 rows to 540 give 2 * 540 =
  // 1080 and go by weights.
  const int fx = full.width() / out.width(), fy = full.height() / out.height();
  const bool whole_cells = !by_weights && fx * out.width() == full.width() &&
                           fy * out.height() == full.height() && fx <= 16 && fy <= 16;
  const auto rows = [&](int from, int to) {
    for (int oy = from; oy < to; ++oy) {
      // Float pixels go by weights whatever the factors: their channels have fractions, which the
      // integer sums would cut off.
      if constexpr (!std::is_same_v<Pixel, PF_PixelFloat>) {
        if (whole_cells) {
          DownsampleWholeCells<Pixel>(full, out, fx, fy, oy);
          continue;
        }
      }
      DownsampleRow<Pixel>(full, out, xs, ys[oy], oy);
    }
  };
  constexpr int kRowsPerThread = 32;
  // hardware_concurrency may return 0, hence the lower bound of 1. An output of 100 rows allows at
  // most 3 threads, in bands of 34, 34 and 32 rows.
  const int threads = std::clamp<int>(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                      std::max(1, out.height() / kRowsPerThread));
  std::vector<std::thread> others;
  const int band = (out.height() + threads - 1) / threads;
  for (int t = 1; t < threads; ++t) {
    others.emplace_back(rows, t * band, std::min(out.height(), (t + 1) * band));
  }
  // The calling thread does the first band itself. The helpers use references to this function's
  // locals, so all are joined before it returns.
  rows(0, std::min(out.height(), band));
  for (std::thread& other : others) other.join();
}

Image DownsampleBy(const Image& full, int width, int height, bool by_weights) {
  // A plain copy, with no trip through Read and Write, so even the colour of fully transparent
  // pixels survives.
  if (width == full.width() && height == full.height()) return full;
  Image out(width, height, full.depth());
  if (full.width() == 0 || full.height() == 0) return out;
  switch (full.depth()) {
    case Depth::k8:
      DownsampleInto<PF_Pixel8>(full, out, by_weights);
      break;
    case Depth::k16:
      DownsampleInto<PF_Pixel16>(full, out, by_weights);
      break;
    case Depth::kFloat:
      DownsampleInto<PF_PixelFloat>(full, out, by_weights);
      break;
  }
  return out;
}

}  // namespace

Image Downsample(const Image& full, int width, int height) {
  return DownsampleBy(full, width, height, false);
}

Image DownsampleByWeights(const Image& full, int width, int height) {
  return DownsampleBy(full, width, height, true);
}

std::uint64_t Digest(const Image& image) {
  std::uint64_t hash = 1469598103934665603ull;
  auto mix = [&hash](std::uint8_t byte) {
    hash ^= byte;
    hash *= 1099511628211ull;
  };
  // Size and depth go in ahead of the pixels, so a 2 by 3 and a 3 by 2 image holding the same
  // bytes are hashed from different input. The shifts take each number's low byte first, whatever
  // the machine's byte order.
  for (int v : {image.width(), image.height(), static_cast<int>(image.depth())}) {
    for (int i = 0; i < 4; ++i) mix(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  for (std::uint8_t byte : image.bytes()) mix(byte);
  return hash;
}

}  // namespace standalone_host
