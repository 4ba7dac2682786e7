/*
 * Renders a frame by calling the effect through the standalone host. The layer is converted to the
 * host's pixels, a request is built around it with the controls and extents, and the result is
 * converted back to the command's pixels. Without a shutter the host renders once at the frame's
 * time; with one it renders once per sample, and the samples are averaged while still in the
 * host's pixels.
 */
#include "rendering/module_engine.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "pantoglide/blur_average.h"
#include "pantoglide/pixel_layout.h"

using namespace pantoglide;

namespace cli {

namespace {

using standalone_host::Image;

standalone_host::Depth HostDepth(Depth depth) {
  return depth == Depth::k8    ? standalone_host::Depth::k8
         : depth == Depth::k16 ? standalone_host::Depth::k16
                               : standalone_host::Depth::kFloat;
}

// The command's frame as the host's pixels, and back.
Image HostImageOf(const Frame& frame) {
  Image image(frame.width(), frame.height(), HostDepth(frame.depth()), false);
  ToEffectPixels(frame.Row(0), LayoutOf(frame.depth()),
                 static_cast<std::size_t>(frame.width()) * frame.height(), image.Row(0));
  return image;
}
Frame FrameOf(const Image& image, Depth depth) {
  Frame frame(image.width(), image.height(), depth, false);
  const std::size_t pixels = static_cast<std::size_t>(image.width()) * image.height();
  // The bytes are copied as they are and converted in place afterwards, so the image must have the
  // same depth as the frame made here.
  std::copy(image.bytes().begin(), image.bytes().end(), frame.bytes().begin());
  FromEffectPixelsInPlace(frame.Row(0), LayoutOf(depth), pixels);
  return frame;
}

// A move's controls as the host hands them to the effect.
standalone_host::ParamValues HostValuesOf(const FrameMove& move) {
  standalone_host::ParamValues values;
  values.distance = move.distance;
  values.direction_fixed = move.direction_fixed;
  values.speed = move.speed;
  values.tiling = move.tiling;
  return values;
}

// A factor of 2 becomes the ratio 1/2.
PF_RationalScale Scale(int factor) { return PF_RationalScale{1, static_cast<A_u_long>(factor)}; }

// The request every frame shares: the layer, the controls (the host asks
// their tracks for the values at each time it renders), the extents.
standalone_host::FrameRequest RequestOf(const ModuleRender& render, const Image& layer) {
  standalone_host::FrameRequest request;
  // The request keeps a pointer to the layer, and its animation a reference to the tracks, so both
  // must outlive every render made with it.
  request.layer = &layer;
  const MoveTracks& tracks = *render.tracks;
  // These are the values at time 0. For tracks that are not animated they are the only ones given;
  // otherwise the callback below answers for each time asked.
  request.values = HostValuesOf(MoveAt(tracks, 0, 1));
  if (tracks.Animated()) {
    request.animation = [&tracks](A_long what_time, A_u_long time_scale) {
      return HostValuesOf(MoveAt(tracks, what_time, time_scale));
    };
  }
  request.downsample_x = Scale(render.extents.downsample_x);
  request.downsample_y = Scale(render.extents.downsample_y);
  if (const std::optional<PixelRect>& r = render.extents.region) {
    request.region = PF_LRect{r->left, r->top, r->right, r->bottom};
  }
  return request;
}

Image Render(const ModuleRender& render, const standalone_host::FrameRequest& request) {
  standalone_host::RenderResult result =
      render.smart ? render.host->RenderSmart(request) : render.host->RenderSingleCall(request);
  // An error from the effect becomes an exception, so callers only ever receive the output of a
  // render that succeeded.
  if (result.err != PF_Err_NONE) {
    throw std::runtime_error("the effect returned error " + std::to_string(result.err));
  }
  return std::move(result.output);
}

// The shutter's samples of frame n, each rendered at its own time, and
// their average, as a host blurs an effect that moves on its own.
template <typename Pixel>
Image Average(const ModuleRender& render, standalone_host::FrameRequest request, std::int64_t n,
              const motion_blur::Shutter& shutter) {
  // The request is taken by value, so each sample can set its own time while the layer, controls
  // and extents stay the same.
  const FrameRate& rate = render.rate;
  std::optional<motion_blur::BlurAverage<Pixel>> average;
  Image result;
  for (int i = 0; i < shutter.samples; ++i) {
    const motion_blur::SampleTime t = motion_blur::SampleTimeOf(
        n * rate.den, static_cast<std::uint64_t>(rate.num), rate.num, rate.den, shutter, i);
    // One frame's duration in the sample's ticks, for the host's time step.
    const double frame_ticks = static_cast<double>(t.scale) * static_cast<double>(rate.den) /
                               static_cast<double>(rate.num);
    // The step is a whole number of ticks and at least 1. At 30000/1001 frames a second, a scale
    // of 3000 gives 100.1 ticks, so 100; at 24/1, a scale of 10 gives 0.4, which rounds to 0 and
    // is raised to 1.
    const auto step = static_cast<A_long>(std::fmax(1.0, std::round(frame_ticks)));
    request.time = standalone_host::FrameTime{t.value, step, t.scale};
    const Image sample = Render(render, request);
    if (!average) {
      // Sized from the first sample rather than the layer, since downsampling or a region can make
      // the output smaller.
      average.emplace(static_cast<std::size_t>(sample.width()) * sample.height());
      result = Image(sample.width(), sample.height(), sample.depth(), false);
    }
    // The cast holds only if Pixel matches the image's depth, which RenderThroughModule sees to by
    // choosing the type from the layer's depth.
    average->Add(reinterpret_cast<const Pixel*>(sample.bytes().data()));
  }
  // Needs at least one sample: the average is created inside the loop.
  average->Result(reinterpret_cast<Pixel*>(result.bytes().data()));
  return result;
}

}  // namespace

// Uses the same Scale as the render request, so both give the host the same ratio for a factor.
int HostExtent(int full, int factor) { return standalone_host::ScaledExtent(full, Scale(factor)); }

Frame RenderThroughModule(const ModuleRender& render, const Frame& layer, std::int64_t n,
                          const motion_blur::Shutter* shutter) {
  const Image host_layer = HostImageOf(layer);
  standalone_host::FrameRequest request = RequestOf(render, host_layer);
  Image output;
  if (shutter == nullptr) {
    // Time is n x den in ticks of 1/num second, and one frame lasts den ticks. At 30000/1001,
    // frame 30 is at 30030/30000, or 1.001 seconds.
    request.time = standalone_host::FrameTime{static_cast<A_long>(n * render.rate.den),
                                              static_cast<A_long>(render.rate.den),
                                              static_cast<A_u_long>(render.rate.num)};
    output = Render(render, request);
  } else if (layer.depth() == Depth::k8) {
    output = Average<Pixel8>(render, std::move(request), n, *shutter);
  } else if (layer.depth() == Depth::k16) {
    output = Average<Pixel16>(render, std::move(request), n, *shutter);
  } else {
    output = Average<PixelFloat>(render, std::move(request), n, *shutter);
  }
  return FrameOf(output, layer.depth());
}

}  // namespace cli
