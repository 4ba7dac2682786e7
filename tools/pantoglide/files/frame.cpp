/*
 * Sizes a frame's packed pixel memory, passes it from one frame to the next, and copies one
 * frame's overlap into another.
 */
#include "files/frame.h"

#include <algorithm>

using namespace pantoglide;

namespace cli {

Frame::Frame(int width, int height, Depth depth, bool cleared)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), depth_(depth) {
  const std::size_t size = static_cast<std::size_t>(width_) * height_ * PixelSize(depth);
  if (cleared) {
    bytes_.assign(size, 0);
  } else {
    bytes_.resize(size);
  }
}

Frame::Frame(int width, int height, Depth depth, Bytes&& memory)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      depth_(depth),
      bytes_(std::move(memory)) {
  // Shrinking keeps the capacity, and growing leaves the added bytes unset, so neither clears the
  // pixels.
  bytes_.resize(static_cast<std::size_t>(width_) * height_ * PixelSize(depth));
}

Bytes Frame::TakeBytes() && {
  Bytes memory = std::move(bytes_);
  bytes_ = Bytes();
  // Zeroed along with the bytes, so that the size still matches the empty memory.
  width_ = height_ = 0;
  return memory;
}

ImageView Frame::View() const {
  return ImageView{const_cast<std::uint8_t*>(bytes_.data()), static_cast<std::int64_t>(rowbytes()),
                   width_, height_};
}

Frame PlacedIn(const Frame& picture, int left, int top, int width, int height) {
  Frame placed(width, height, picture.depth());
  // Columns of the picture that land inside: left -3, picture 10 wide, width 5 gives 3 to 8,
  // copied to columns 0 to 4.
  const int from_x = std::max(0, -left), to_x = std::min(picture.width(), width - left);
  const std::size_t pixel = PixelSize(picture.depth());
  // A negative count would turn huge in the cast to size_t below; rows need no such check, as
  // their loop simply does not run.
  if (to_x <= from_x) return placed;
  for (int y = std::max(0, -top); y < std::min(picture.height(), height - top); ++y) {
    std::copy_n(picture.Row(y) + static_cast<std::size_t>(from_x) * pixel,
                static_cast<std::size_t>(to_x - from_x) * pixel,
                placed.Row(y + top) + static_cast<std::size_t>(from_x + left) * pixel);
  }
  return placed;
}

}  // namespace cli
