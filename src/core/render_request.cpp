#include "pantoglide/render_request.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/frame_render.h"

namespace pantoglide {

namespace {

// The bytes a view's rows span, lowest first (rows may run upwards).
struct Span {
  const std::uint8_t* begin;
  const std::uint8_t* end;
};
Span SpanOf(const ImageView& view, std::size_t pixel_bytes) {
  const auto* first = static_cast<const std::uint8_t*>(view.data);
  const std::uint8_t* last = first + static_cast<std::int64_t>(view.height - 1) * view.rowbytes;
  const auto* low = std::min(first, last);
  return {low, std::max(first, last) + static_cast<std::size_t>(view.width) * pixel_bytes};
}

bool Overlap(const ImageView& a, const ImageView& b, std::size_t pixel_bytes) {
  const Span x = SpanOf(a, pixel_bytes);
  const Span y = SpanOf(b, pixel_bytes);
  return x.begin < y.end && y.begin < x.end;
}

// Whether pixels in `layout` are turned into the effect's to be rendered:
// all but the effect's own and float RGBA, which the core renders in that
// order.
bool Converts(const PixelLayout& layout) {
  return !IsEffectLayout(layout) &&
         !(layout.depth == SampleDepth::kFloat && layout.order == ChannelOrder::kRgba);
}

std::size_t PixelBytes(SampleDepth depth) {
  return depth == SampleDepth::k8    ? sizeof(Pixel8)
         : depth == SampleDepth::k16 ? sizeof(Pixel16)
                                     : sizeof(PixelFloat);
}

// The source's rows into `to` in bands on the render's threads: turned into
// the effect's pixels, or copied as they are.
void CopyLayer(const ImageView& source, const PixelLayout& layout, const ImageView& to, int threads,
               BandThreads* kept) {
  const auto width = static_cast<std::size_t>(source.width);
  const bool convert = Converts(layout);
  const std::size_t row_bytes = width * PixelBytes(layout.depth);
  ForEachBand(
      source.width, source.height, threads,
      [&](std::int32_t first, std::int32_t end) {
        for (std::int32_t y = first; y < end; ++y) {
          if (convert) {
            ToEffectPixels(source.Row<const std::uint8_t>(y), layout, width,
                           to.Row<std::uint8_t>(y));
          } else {
            std::memcpy(to.Row<std::uint8_t>(y), source.Row<const std::uint8_t>(y), row_bytes);
          }
        }
      },
      kept);
}

// The layer the samplers read: a prepared one, the source itself when its
// pixels need no conversion and the output is elsewhere, else a copy in the
// effect's layout in the caller's memory or in `own`. Null data when there
// is no memory for the copy.
template <typename Pixel>
ImageView LayerFor(const RenderRequest& r, std::vector<Pixel>& own) {
  if (r.prepared != nullptr) return r.prepared->view();
  if (!Converts(r.layout) && !Overlap(r.source, r.output, sizeof(Pixel))) return r.source;
  const std::int32_t width = r.source.width;
  const std::size_t pixels = static_cast<std::size_t>(width) * r.source.height;
  void* memory = nullptr;
  if (r.layer_memory) {
    memory = r.layer_memory(pixels * sizeof(Pixel));
  } else {
    try {
      own.resize(pixels);
      memory = own.data();
    } catch (const std::bad_alloc&) {
      memory = nullptr;
    }
  }
  if (memory == nullptr) return ImageView{};
  const ImageView layer{memory, static_cast<std::int64_t>(width * sizeof(Pixel)), width,
                        r.source.height};
  CopyLayer(r.source, r.layout, layer, r.threads, r.kept_threads);
  return layer;
}

// The frame's own move: its controls from the tracks at its time, when
// there are some.
FrameMove MoveOf(const RenderRequest& r) {
  return r.tracks == nullptr ? r.move : ControlsAt(*r.tracks, r.move);
}

template <typename Pixel>
RenderOutcome RenderAs(const RenderRequest& r) {
  std::vector<Pixel> own;
  const ImageView layer = LayerFor<Pixel>(r, own);
  if (layer.data == nullptr) return RenderOutcome::kNoMemory;
  // Rows go back into the caller's layout as soon as they are rendered,
  // while they are in cache.
  std::function<void(std::int32_t, std::int32_t)> back;
  if (Converts(r.layout)) {
    back = [&](std::int32_t first, std::int32_t end) {
      for (std::int32_t y = first; y < end; ++y) {
        FromEffectPixelsInPlace(r.output.Row<Pixel>(y), r.layout,
                                static_cast<std::size_t>(r.output.width));
      }
    };
  }
  const bool moves = r.tracks != nullptr ? r.tracks->Moves() : r.move.speed != 0.0;
  if (r.blur && motion_blur::BlurChangesTheFrame(r.blur->shutter, moves)) {
    try {
      RenderLayerBlurred<Pixel>(r.move, r.blur->rate_num, r.blur->rate_den, r.blur->shutter, layer,
                                r.output, r.threads, back, r.kept_threads, r.tracks, r.stop);
    } catch (const std::bad_alloc&) {
      return RenderOutcome::kNoMemory;
    }
  } else {
    RenderLayer<Pixel>(MoveOf(r), layer, r.output, r.threads, back, r.kept_threads, r.stop);
  }
  if (r.stop != nullptr && r.stop->load()) return RenderOutcome::kStopped;
  return RenderOutcome::kRendered;
}

}  // namespace

std::optional<PreparedLayer> PreparedLayer::Make(const ImageView& source, const PixelLayout& layout,
                                                 int threads) {
  if (source.data == nullptr || source.width <= 0 || source.height <= 0) return std::nullopt;
  PreparedLayer prepared;
  const std::size_t row_bytes = static_cast<std::size_t>(source.width) * PixelBytes(layout.depth);
  try {
    prepared.memory_.resize(row_bytes * source.height);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  prepared.layout_ = layout;
  prepared.view_ = ImageView{prepared.memory_.data(), static_cast<std::int64_t>(row_bytes),
                             source.width, source.height};
  CopyLayer(source, layout, prepared.view_, threads, nullptr);
  return prepared;
}

RenderOutcome RenderFrame(const RenderRequest& r) {
  const auto same = [](const PixelLayout& a, const PixelLayout& b) {
    return a.depth == b.depth && a.order == b.order && a.range16 == b.range16;
  };
  if (r.prepared != nullptr &&
      (!same(r.prepared->layout(), r.layout) || r.prepared->view().width != r.source.width ||
       r.prepared->view().height != r.source.height)) {
    return RenderOutcome::kNotARequest;
  }
  if (r.source.data == nullptr || r.output.data == nullptr || r.source.width <= 0 ||
      r.source.height <= 0 || r.output.width != r.source.width ||
      r.output.height != r.source.height ||
      (r.blur && (r.blur->rate_num <= 0 || r.blur->rate_den <= 0))) {
    return RenderOutcome::kNotARequest;
  }
  switch (r.layout.depth) {
    case SampleDepth::k8:
      return RenderAs<Pixel8>(r);
    case SampleDepth::k16:
      return RenderAs<Pixel16>(r);
    case SampleDepth::kFloat:
      break;
  }
  // Float RGBA is rendered in its own order.
  if (r.layout.order == ChannelOrder::kRgba) return RenderAs<PixelFloatRgba>(r);
  return RenderAs<PixelFloat>(r);
}

}  // namespace pantoglide
