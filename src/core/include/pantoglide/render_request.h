// The one entry a program calls to render a frame without a host: what the
// frame is (the move, the blur), where its pixels are and how they are held.
// It owns the blur rule, turns the program's pixels into the effect's and
// back a band of rows at a time on the render's threads, and never ends the
// process: with no memory the output is left as it was and it says so. The
// frei0r filter, the Python module and the command render through here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "pantoglide/band_threads.h"
#include "pantoglide/effect_settings.h"
#include "pantoglide/frame_move.h"
#include "pantoglide/image_view.h"
#include "pantoglide/move_tracks.h"
#include "pantoglide/pixel_layout.h"
#include "pantoglide/shutter.h"

namespace pantoglide {

struct BlurRequest {
  motion_blur::Shutter shutter;
  // Frames per second, rate_num / rate_den: the shutter's angle is a share of a frame.
  std::int64_t rate_num = kDefaultFramesPerSecond;
  std::int64_t rate_den = 1;
};

// A layer turned into the effect's layout once, for the frames of a picture
// that does not change (a still moved over a whole shot): each frame then
// reads it as it is instead of converting the source again.
class PreparedLayer {
 public:
  // The source's pixels in the effect's layout, converted on up to
  // `threads` threads (0: one per processor); none without memory for them
  // or for a source of no pixels.
  static std::optional<PreparedLayer> Make(const ImageView& source, const PixelLayout& layout,
                                           int threads = 0);
  const ImageView& view() const { return view_; }
  // The layout of the source it was made from, which a request that reads
  // it must give.
  const PixelLayout& layout() const { return layout_; }

 private:
  std::vector<std::uint8_t> memory_;
  ImageView view_{};
  PixelLayout layout_;
};

struct RenderRequest {
  FrameMove move;  // the controls and the frame's time
  // The controls over time, when they are animated: given, every moment's
  // controls (the frame's, each blur sample's) come from them at that
  // moment, and only the move's time and downsampling are read. Only read;
  // the caller's, for the call.
  const MoveTracks* tracks = nullptr;
  // Motion blur, when asked: the frame is blurred only where that changes it
  // (the shutter open and Speed not 0), and rendered once otherwise.
  std::optional<BlurRequest> blur;
  PixelLayout layout;  // of both the source and the output
  ImageView source;    // the whole layer; only read
  // The source prepared once for many frames, when given: read instead of
  // `source`, which then only gives the layer's size. Made from the layout's
  // pixels.
  const PreparedLayer* prepared = nullptr;
  ImageView output;  // the frame, the layer's size; it may be the source's own memory
  int threads = 0;   // 0: one per processor
  // Threads the program keeps from frame to frame; given, they render the
  // bands instead of threads started for this frame (`threads` then unused).
  BandThreads* kept_threads = nullptr;
  // Memory for a copy of the layer in the effect's layout, when one is
  // needed: called with the bytes it takes, it returns them or null. A
  // program rendering frame after frame keeps it, so no frame faults in new
  // pages. Not given: the render allocates its own.
  std::function<void*(std::size_t bytes)> layer_memory;
  // Looked at between a few rows at a time: once set (by another thread, on
  // Ctrl-C), the render ends early with kStopped and the output's pixels
  // are undefined. Not given: the render runs to its end.
  const std::atomic<bool>* stop = nullptr;
};

enum class RenderOutcome {
  kRendered,
  kNoMemory,     // nothing written to the output
  kNotARequest,  // no pixels, sizes that differ or no frame rate: nothing written
  kStopped,      // `stop` was set: the output is undefined
};

RenderOutcome RenderFrame(const RenderRequest& request);

}  // namespace pantoglide
