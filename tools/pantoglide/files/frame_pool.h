// Frames' memory kept for the next frames of a render. A 4K frame is
// 33 MB, which the system would otherwise hand over, cleared, page by page
// for every frame, and take back once it is written.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "files/frame.h"

namespace cli {

class FramePool {
 public:
  // Keeps the memory of up to `most` frames.
  explicit FramePool(std::size_t most) : most_(most) {}

  // A frame whose pixels are left undefined, in kept memory where some is
  // large enough. Safe to call from several threads.
  Frame Take(int width, int height, Depth depth);

  // The frame's memory, kept for a later Take while fewer than `most` are.
  void Give(Frame&& image);

 private:
  std::mutex mutex_;
  std::vector<Bytes> kept_;
  std::size_t most_;
};

// A frame of `like`'s size and depth, its pixels undefined: in the pool's
// memory when there is a pool.
inline Frame FrameLike(const Frame& like, FramePool* pool) {
  return pool != nullptr ? pool->Take(like.width(), like.height(), like.depth())
                         : Frame(like.width(), like.height(), like.depth(), false);
}

}  // namespace cli
