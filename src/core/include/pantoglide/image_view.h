// A buffer of pixels the core reads or writes without owning it, and the
// layer rectangles that place buffers on the layer.
#pragma once

#include <cstdint>

namespace pantoglide {

// The longest side of a layer the effect renders: the host's largest buffer.
inline constexpr std::int32_t kLargestSide = 30000;

struct ImageView {
  void* data = nullptr;       // null: no image
  std::int64_t rowbytes = 0;  // bytes from one row to the next; may be negative
  std::int32_t width = 0;     // pixels
  std::int32_t height = 0;

  template <typename Pixel>
  Pixel* Row(std::int32_t y) const {
    return reinterpret_cast<Pixel*>(static_cast<std::uint8_t*>(data) + y * rowbytes);
  }
};

// Layer coordinates, the right and bottom edges excluded.
struct LayerRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

}  // namespace pantoglide
