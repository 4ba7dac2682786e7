// The frames the command holds: RGBA with straight alpha, in the samples
// files and ffmpeg hold them in (8-bit, 16-bit from 0 to 65535, or float),
// rows packed. The core renders them as they are, turning them into the
// effect's own pixels in its lanes a band at a time; only `--engine module`
// turns them into the host's (rendering/module_engine.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core_names.h"

namespace cli {

// A frame's samples: 8 or 16 bits, or float. The value is the bits a sample holds.
enum class Depth { k8 = 8, k16 = 16, kFloat = 32 };

template <typename Sample>
struct RgbaPixel {
  Sample red, green, blue, alpha;
  bool operator==(const RgbaPixel&) const = default;
};
using Rgba8 = RgbaPixel<std::uint8_t>;
using Rgba16 = RgbaPixel<std::uint16_t>;  // 0 .. 65535
using RgbaFloat = RgbaPixel<float>;

// The largest 16-bit sample: full alpha, full colour.
inline constexpr std::uint16_t kOpaque16 = 65535;

// Leaves new elements uninitialized, so a frame about to be overwritten is
// not cleared first.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  using std::allocator<T>::allocator;
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using Bytes = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

constexpr std::size_t PixelSize(Depth depth) {
  return depth == Depth::k8    ? sizeof(Rgba8)
         : depth == Depth::k16 ? sizeof(Rgba16)
                               : sizeof(RgbaFloat);
}

// How the core reads and writes a frame of this depth.
constexpr PixelLayout LayoutOf(Depth depth) {
  return PixelLayout{depth == Depth::k8    ? SampleDepth::k8
                     : depth == Depth::k16 ? SampleDepth::k16
                                           : SampleDepth::kFloat,
                     ChannelOrder::kRgba, Range16::kFull};
}

class Frame {
 public:
  Frame() = default;
  // A cleared frame; with `cleared` false its pixels are left undefined.
  Frame(int width, int height, Depth depth, bool cleared = true);
  // A frame in `memory` (another frame's, say), resized to fit: memory it
  // already holds is kept, and the pixels are left undefined.
  Frame(int width, int height, Depth depth, Bytes&& memory);
  // The frame's memory, for another frame; this one is left empty.
  Bytes TakeBytes() &&;

  int width() const { return width_; }
  int height() const { return height_; }
  Depth depth() const { return depth_; }
  std::size_t rowbytes() const { return static_cast<std::size_t>(width_) * PixelSize(depth_); }
  std::uint8_t* Row(int y) { return bytes_.data() + static_cast<std::size_t>(y) * rowbytes(); }
  const std::uint8_t* Row(int y) const {
    return bytes_.data() + static_cast<std::size_t>(y) * rowbytes();
  }
  template <typename Pixel>
  Pixel& At(int x, int y) {
    return reinterpret_cast<Pixel*>(Row(y))[x];
  }
  template <typename Pixel>
  const Pixel& At(int x, int y) const {
    return reinterpret_cast<const Pixel*>(Row(y))[x];
  }
  const Bytes& bytes() const { return bytes_; }
  Bytes& bytes() { return bytes_; }

  // The frame as the core sees it; valid while the frame is. The view of a
  // const frame must only be read.
  ImageView View() const;

  bool operator==(const Frame& other) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  Depth depth_ = Depth::k8;
  Bytes bytes_;
};

// A width x height frame of `picture`'s depth holding `picture` with its
// top left corner at left, top (either may be negative, and what falls
// outside is cut), transparent everywhere else.
Frame PlacedIn(const Frame& picture, int left, int top, int width, int height);

}  // namespace cli
