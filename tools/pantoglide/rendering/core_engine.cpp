#include "rendering/core_engine.h"

#include <limits>
#include <new>

#include "core/image_view.h"
#include "core/pixel.h"
#include "core/render_request.h"

namespace cli {

namespace {

using standalone_host::Depth;
using standalone_host::FrameRequest;
using standalone_host::Image;

// An image's pixels as the core sees them: the host's pixels and the core's
// are the same bytes (alpha, red, green, blue).
ImageView ViewOf(const Image& image) {
  return ImageView{const_cast<std::uint8_t*>(image.Row(0)),
                   static_cast<std::int64_t>(image.rowbytes()), image.width(), image.height()};
}

// The host's pixels are the core's: alpha, red, green, blue, 16-bit from 0
// to 32768.
PixelLayout LayoutOf(Depth depth) {
  switch (depth) {
    case Depth::k8:
      return PixelLayout{SampleDepth::k8};
    case Depth::k16:
      return PixelLayout{SampleDepth::k16};
    case Depth::kFloat:
      break;
  }
  return PixelLayout{SampleDepth::kFloat};
}

// The frame `request` asks for, into `frame`, through the core's one entry.
void Render(RenderRequest request, const Image& layer, Image& frame, int threads) {
  request.layout = LayoutOf(layer.depth());
  request.source = ViewOf(layer);
  request.output = ViewOf(frame);
  request.threads = threads;
  if (RenderFrame(request) != RenderOutcome::kRendered) throw std::bad_alloc();
}

}  // namespace

bool CoreRenders(const FrameRequest& request, bool smart) {
  auto full = [](const PF_RationalScale& scale) {
    return scale.num > 0 && static_cast<A_u_long>(scale.num) == scale.den;
  };
  return smart && !request.region && full(request.downsample_x) && full(request.downsample_y);
}

// A frame the layer's size, its pixels undefined.
Image NewFrame(const Image& layer, FramePool* frames) {
  if (frames != nullptr) return frames->Take(layer.width(), layer.height(), layer.depth());
  return Image(layer.width(), layer.height(), layer.depth(), false);
}

// The frame's time as the core takes it; the controls come from the tracks.
FrameMove TimeOf(const standalone_host::FrameTime& time) {
  FrameMove move;
  move.time_value = time.current_time;
  move.time_scale = time.time_scale;
  return move;
}

Image RenderThroughCore(const Image& layer, RenderRequest request, int threads, FramePool* frames) {
  Image frame = NewFrame(layer, frames);
  Render(std::move(request), layer, frame, threads);
  return frame;
}

Image RenderThroughCore(const FrameRequest& request, const MoveTracks& tracks, int threads,
                        FramePool* frames) {
  RenderRequest frame_request;
  frame_request.move = TimeOf(request.time);
  frame_request.tracks = &tracks;
  return RenderThroughCore(*request.layer, std::move(frame_request), threads, frames);
}

bool RenderBlurredThroughCore(const FrameRequest& request, const MoveTracks& tracks, std::int64_t n,
                              const FrameRate& rate, const motion_blur::Shutter& shutter,
                              int threads, Image* frame, FramePool* frames) {
  // Frame n is at n x den / num seconds: the same fraction the samples'
  // times are taken from one by one otherwise.
  const std::int64_t value = n * rate.den;
  if (rate.den <= 0 || value / rate.den != n || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max() || rate.num <= 0 ||
      rate.num > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  const Image& layer = *request.layer;
  Image blurred = NewFrame(layer, frames);
  RenderRequest frame_request;
  frame_request.move = TimeOf(
      standalone_host::FrameTime{static_cast<A_long>(value), 1, static_cast<A_u_long>(rate.num)});
  frame_request.tracks = &tracks;
  frame_request.blur = BlurRequest{shutter, rate.num, rate.den};
  Render(frame_request, layer, blurred, threads);
  *frame = std::move(blurred);
  return true;
}

}  // namespace cli
