// Images the standalone host renders from and into, in the host's three depths,
// viewed as the host's pixel worlds.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "host_interface/pf_records.h"

namespace standalone_host {

enum class Depth { k8 = 8, k16 = 16, kFloat = 32 };

// Leaves new elements uninitialized, so a frame the effect will overwrite
// is not cleared first.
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

// Inline: Image::At runs for every pixel of the tools' loops.
constexpr std::size_t PixelSize(Depth depth) {
  switch (depth) {
    case Depth::k8:
      return sizeof(PF_Pixel8);
    case Depth::k16:
      return sizeof(PF_Pixel16);
    case Depth::kFloat:
      return sizeof(PF_PixelFloat);
  }
  return sizeof(PF_Pixel8);
}
PF_PixelFormat PixelFormatOf(Depth depth);

class Image {
 public:
  Image() = default;
  // A cleared image; with `cleared` false its pixels are left undefined.
  Image(int width, int height, Depth depth, bool cleared = true);
  // An image in `memory` (another image's, say), resized to fit: memory it
  // already holds is kept, and the pixels are left undefined.
  Image(int width, int height, Depth depth, Bytes&& memory);
  // The image's memory, for another image; this one is left empty.
  Bytes TakeBytes() && {
    Bytes memory = std::move(bytes_);
    bytes_ = Bytes();
    width_ = height_ = 0;
    return memory;
  }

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

  // A world over this image's pixels; valid while the image is. The world
  // of a const image must only be read.
  PF_EffectWorld World() const;
  // A world over the rectangle of this image, clipped to it, without a copy.
  PF_EffectWorld SubWorld(const PF_LRect& rect) const;

  // The rectangle [left, right) x [top, bottom) of this image, clipped to it.
  Image Crop(const PF_LRect& rect) const;

  bool operator==(const Image& other) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  Depth depth_ = Depth::k8;
  Bytes bytes_;
};

// The layer as the host hands it over at a reduced resolution: each output
// pixel is the area average (weighted by alpha) of the pixels it covers.
Image Downsample(const Image& full, int width, int height);
// The same by the general weights alone, never by whole cells: what the
// tests compare that faster path with.
Image DownsampleByWeights(const Image& full, int width, int height);

// A 64-bit FNV-1a digest of an image's size, depth and pixels.
std::uint64_t Digest(const Image& image);

}  // namespace standalone_host
