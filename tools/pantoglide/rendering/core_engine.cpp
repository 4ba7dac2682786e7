#include "rendering/core_engine.h"

#include <new>
#include <utility>

#include "cli_error.h"

using namespace pantoglide;

namespace cli {

Frame RenderThroughCore(const Frame& layer, RenderRequest request, int threads, FramePool* frames) {
  Frame frame = FrameLike(layer, frames);
  request.layout = LayoutOf(layer.depth());
  request.source = layer.View();
  request.output = frame.View();
  request.threads = threads;
  // Ctrl-C stops a long frame (a large one blurred over many samples)
  // within a few rows: the frame is then unfinished, and the render, which
  // sees the interruption too, delivers none.
  request.stop = &Interrupted();
  const RenderOutcome outcome = RenderFrame(request);
  if (outcome == RenderOutcome::kStopped) return frame;
  if (outcome != RenderOutcome::kRendered) throw std::bad_alloc();
  return frame;
}

Frame RenderFrameOfTracks(const Frame& layer, const MoveTracks& tracks, std::int64_t n,
                          const FrameRate& rate, const motion_blur::Shutter* shutter, int threads,
                          FramePool* frames, const PreparedLayer* prepared) {
  // Frame n is at n x den / num seconds; the checks of the render keep that
  // within the effect's 32-bit time.
  RenderRequest request;
  request.move.time_value = static_cast<std::int32_t>(n * rate.den);
  request.move.time_scale = static_cast<std::uint32_t>(rate.num);
  request.tracks = &tracks;
  request.prepared = prepared;
  if (shutter != nullptr) request.blur = BlurRequest{*shutter, rate.num, rate.den};
  return RenderThroughCore(layer, std::move(request), threads, frames);
}

}  // namespace cli
