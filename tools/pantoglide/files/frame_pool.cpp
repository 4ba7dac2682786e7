#include "files/frame_pool.h"

#include <utility>

namespace cli {

Frame FramePool::Take(int width, int height, Depth depth) {
  const std::size_t size =
      static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0) * PixelSize(depth);
  Bytes memory;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The smallest kept memory that holds the frame: a large float frame's
    // is not spent on a small 8-bit one while one that fits is at hand.
    auto best = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->capacity() >= size && (best == kept_.end() || it->capacity() < best->capacity())) {
        best = it;
      }
    }
    if (best != kept_.end()) {
      memory = std::move(*best);
      kept_.erase(best);
    }
  }
  return Frame(width, height, depth, std::move(memory));
}

void FramePool::Give(Frame&& image) {
  Bytes memory = std::move(image).TakeBytes();
  if (memory.capacity() == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (kept_.size() < most_) kept_.push_back(std::move(memory));
}

}  // namespace cli
