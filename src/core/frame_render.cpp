#include "core/frame_render.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "core/geometry/move_plan.h"
#include "core/motion_blur/sample_fold.h"
#include "core/sampling/sampler_choice.h"
#include "core/sampling/wrap_coordinate.h"
#include "pantoglide/blur_average.h"

namespace pantoglide {

namespace {

// The per-pixel function the plug-in picks for this frame at this depth,
// with its row kernel.
RowSampler<Pixel8> Choose(FrameSampling* s, Pixel8*, std::int64_t pixels) {
  return ChooseRowSampler8(s, pixels);
}
RowSampler<Pixel16> Choose(FrameSampling* s, Pixel16*, std::int64_t) {
  return ChooseRowSampler16(*s);
}
RowSampler<PixelFloat> Choose(FrameSampling* s, PixelFloat*, std::int64_t) {
  return ChooseRowSamplerFloat(*s);
}
RowSampler<PixelFloatRgba> Choose(FrameSampling* s, PixelFloatRgba*, std::int64_t) {
  return ChooseRowSamplerFloatRgba(*s);
}

// Starting a thread costs about as much as rendering a few thousand
// pixels: a band is worth a thread from this many pixels.
constexpr std::int64_t kFewestPixelsPerBand = std::int64_t{1} << 16;

int BandsFor(int threads, std::int32_t width, std::int32_t rows) {
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const std::int64_t worth = static_cast<std::int64_t>(width) * rows / kFewestPixelsPerBand;
  return static_cast<int>(
      std::max<std::int64_t>(1, std::min<std::int64_t>({threads, rows, worth})));
}

}  // namespace

void ForEachBand(std::int32_t width, std::int32_t rows, int threads,
                 const std::function<void(std::int32_t first, std::int32_t end)>& work,
                 BandThreads* kept) {
  if (width <= 0 || rows <= 0) return;
  if (kept != nullptr) threads = kept->count();
  const int bands = BandsFor(threads, width, rows);
  auto band_start = [&](int band) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(rows) * band / bands);
  };
  // Threads the caller keeps run the bands where they are free; where they
  // are busy with another render, this one starts its own.
  if (kept != nullptr &&
      kept->TryRun(bands, [&](int band) { work(band_start(band), band_start(band + 1)); })) {
    return;
  }
  // Equal bands, one per thread; this thread takes the first. A thread the
  // system refuses leaves its band to this thread.
  // Nothing here may throw while a worker runs: a joinable thread left
  // behind by an exception would end the process, which inside ffmpeg, melt
  // or Python is the user's application. So the lists are sized first (no
  // room: every band on this thread), and a thread refused for any reason
  // (no threads left, no memory for one) leaves its band here.
  std::vector<std::thread> workers;
  std::vector<int> left_over;
  try {
    workers.reserve(static_cast<std::size_t>(bands - 1));
    left_over.reserve(static_cast<std::size_t>(bands - 1));
  } catch (const std::bad_alloc&) {
    work(0, rows);
    return;
  }
  for (int band = 1; band < bands; ++band) {
    try {
      workers.emplace_back(work, band_start(band), band_start(band + 1));
    } catch (const std::exception&) {
      left_over.push_back(band);
    }
  }
  work(band_start(0), band_start(1));
  for (int band : left_over) work(band_start(band), band_start(band + 1));
  for (std::thread& worker : workers) worker.join();
}

namespace {

// 32-bit sums that wrap instead of overflowing, as the per-pixel functions
// form positions.
std::int32_t AddWrapping(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Room in `scratch` for a reversed copy's two rows of taps; false when
// there is no memory for it (its pixels then go pixel by pixel).
template <typename Pixel>
bool MakeScratch(std::vector<Pixel>& scratch, std::int32_t layer_width) {
  try {
    scratch.resize(2 * (static_cast<std::size_t>(layer_width) + 1));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The source pixel at a layer position inside the source buffer.
template <typename Pixel>
const Pixel* SourceAt(const FrameSampling& s, std::int32_t column, std::int32_t row) {
  return reinterpret_cast<const Pixel*>(static_cast<const std::uint8_t*>(s.source.data) +
                                        (static_cast<std::int64_t>(row) - s.source_top) *
                                            s.source.rowbytes) +
         (static_cast<std::int64_t>(column) - s.source_left);
}

// Row y of a frame: wherever the tiling puts a pixel's taps on consecutive
// columns of the source buffer (the inside of every mode, all of Repeat but
// its seam, Mirror's forward copies), a stretch of such pixels goes through
// the row kernel at once, or is copied for a whole-pixel move. Mirror's reversed copies read the
// columns from right to left: their taps are gathered into `scratch` in that order first, so the
// kernel reads them as consecutive pixels. The rest goes pixel by pixel.
// The taps are those the plain sampler's own wrapping finds, so the bytes
// are the per-pixel function's.
template <typename Pixel>
void RenderRowInStretches(const FrameSampling& s, const RowSampler<Pixel>& sampler, void* refcon,
                          std::int32_t y, Pixel* row, std::int32_t width,
                          std::vector<Pixel>& scratch) {
  const bool copies = s.whole_pixels;
  // The source buffer's layer columns and rows, [left, right) and [top, bottom).
  const std::int64_t left = std::max(0, s.source_left);
  const std::int64_t right = static_cast<std::int64_t>(s.source_left) + s.source_width;
  const std::int64_t top = s.source_top;
  const std::int64_t bottom = static_cast<std::int64_t>(s.source_top) + s.source_height;
  auto in_rows = [&](std::int32_t r) { return r >= 0 && r >= top && r < bottom; };
  const std::int32_t layer_y = AddWrapping(AddWrapping(y, s.output_top), s.shift_y);
  const std::int32_t top_row = WrapCoordinate(layer_y, s.layer_height, s.tiling);
  const std::int32_t bottom_row =
      copies ? top_row : WrapCoordinate(AddWrapping(layer_y, 1), s.layer_height, s.tiling);
  const bool rows_readable = s.source.data != nullptr && in_rows(top_row) && in_rows(bottom_row);
  const std::int32_t first_x = AddWrapping(s.output_left, s.shift_x);
  std::int32_t x = 0;
  while (x < width) {
    const std::int32_t layer_x = AddWrapping(first_x, x);
    const std::int32_t column = WrapCoordinate(layer_x, s.layer_width, s.tiling);
    std::int64_t count = 0;
    bool backward = false;
    if (rows_readable && column >= left && column < right) {
      // Pixels from here on read columns column, column + 1, ... (or
      // column, column - 1, ... in a reversed copy) for as long as the next
      // tap is the next column too, and their positions stay clear of
      // 32-bit wrapping.
      const std::int32_t next = WrapCoordinate(AddWrapping(layer_x, 1), s.layer_width, s.tiling);
      const bool forward = next == column + 1;
      backward = next == column - 1;
      const std::int64_t end = std::min<std::int64_t>(s.layer_width, right);
      if (copies) {
        count = forward ? end - column : backward ? column - left + 1 : 1;
      } else if (forward) {
        count = end - 1 - column;
      } else if (backward && MakeScratch(scratch, s.layer_width)) {
        count = column - left;  // down to the column whose right-hand tap is `left`
      }
      count = std::min<std::int64_t>(
          {count, width - x, std::int64_t{INT32_MAX} - 1 - static_cast<std::int64_t>(layer_x)});
    }
    if (count <= 0) {
      sampler.pixel(refcon, x, y, row + x, row + x);
      ++x;
      continue;
    }
    const Pixel* upper = SourceAt<Pixel>(s, column, top_row);
    const Pixel* lower = SourceAt<Pixel>(s, column, bottom_row);
    const auto n = static_cast<std::int32_t>(count);
    if (copies && backward) {
      for (std::int32_t k = 0; k < n; ++k) row[x + k] = upper[-k];
    } else if (copies) {
      std::memcpy(row + x, upper, static_cast<std::size_t>(n) * sizeof(Pixel));
    } else if (backward) {
      Pixel* reversed_top = scratch.data();
      Pixel* reversed_bottom = scratch.data() + n + 1;
      for (std::int32_t k = 0; k <= n; ++k) {
        reversed_top[k] = upper[-k];
        reversed_bottom[k] = lower[-k];
      }
      sampler.row(s, reversed_top, reversed_bottom, n, row + x);
    } else {
      sampler.row(s, upper, lower, n, row + x);
    }
    x += n;
  }
}

// Rows a band renders before handing them on: a 4K float row is 60 KiB.
constexpr std::int32_t kRowsAtOnce = 4;

// How a blurred band goes: `rows` rows at a time, their samples rendered
// `group` at a time (all of them where they fit) before they are folded.
struct BlurChunks {
  std::int32_t rows;
  int group;
};
// The samples' rows of a chunk are meant to stay in a core's own cache
// until they are folded.
constexpr std::size_t kBlurSampleBytes = std::size_t{512} << 10;
// Fewer rows at a time before fewer samples in a group, down to this many.
constexpr int kFullGroup = 16;
BlurChunks BlurChunksFor(std::int32_t width, std::int32_t height, int samples,
                         std::size_t pixel_bytes) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * pixel_bytes;
  std::int32_t rows = std::min(kRowsAtOnce, height);
  const auto wanted = static_cast<std::size_t>(std::min(samples, kFullGroup));
  while (rows > 1 && static_cast<std::size_t>(rows) * row_bytes * wanted > kBlurSampleBytes) --rows;
  const std::size_t fit = kBlurSampleBytes / (static_cast<std::size_t>(rows) * row_bytes);
  const auto most = static_cast<std::size_t>(std::min(samples, motion_blur::kMaxSamples));
  return {rows, static_cast<int>(std::clamp<std::size_t>(fit, 1, most))};
}

// Output rows first_row .. end_row - 1 of a frame `width` pixels wide, each
// into the buffer `row_of(y)` gives.
template <typename Pixel, typename RowOf>
void RenderRowsInto(const FrameSampling& sampling, const RowSampler<Pixel>& sampler,
                    std::int32_t width, std::int32_t first_row, std::int32_t end_row,
                    const RowOf& row_of) {
  // The per-pixel functions take the reference value as the host passes
  // it, without const; they only read it.
  void* refcon = const_cast<FrameSampling*>(&sampling);
  const bool stretches = sampling.whole_pixels || sampler.row != nullptr;
  std::vector<Pixel> scratch;  // a reversed copy's taps, made when one comes
  for (std::int32_t y = first_row; y < end_row; ++y) {
    Pixel* row = row_of(y);
    if (stretches) {
      RenderRowInStretches(sampling, sampler, refcon, y, row, width, scratch);
    } else {
      for (std::int32_t x = 0; x < width; ++x) sampler.pixel(refcon, x, y, row + x, row + x);
    }
  }
}

}  // namespace

template <typename Pixel>
void RenderRows(const FrameSampling& sampling, const RowSampler<Pixel>& sampler,
                const ImageView& out, std::int32_t first_row, std::int32_t end_row) {
  RenderRowsInto<Pixel>(sampling, sampler, out.width, first_row, end_row,
                        [&](std::int32_t y) { return out.Row<Pixel>(y); });
}

template <typename Pixel>
void RenderLayer(const FrameMove& move, const ImageView& layer, const ImageView& out, int threads,
                 const std::function<void(std::int32_t first, std::int32_t end)>& rendered,
                 BandThreads* kept, const std::atomic<bool>* stopped) {
  if (out.data == nullptr || out.width <= 0 || out.height <= 0) return;
  const LayerRect extent{0, 0, layer.width, layer.height};
  FrameSampling sampling(BuildMovePlan(move, layer, extent, layer.width, layer.height, 0, 0));
  const auto sampler = Choose(&sampling, static_cast<Pixel*>(nullptr),
                              static_cast<std::int64_t>(out.width) * out.height);
  ForEachBand(
      out.width, out.height, threads,
      [&](std::int32_t first, std::int32_t end) {
        if (!rendered && stopped == nullptr) {
          RenderRows<Pixel>(sampling, sampler, out, first, end);
          return;
        }
        for (std::int32_t y = first; y < end; y += kRowsAtOnce) {
          if (stopped != nullptr && stopped->load(std::memory_order_relaxed)) return;
          const std::int32_t stop = std::min(end, y + kRowsAtOnce);
          RenderRows<Pixel>(sampling, sampler, out, y, stop);
          if (rendered) rendered(y, stop);
        }
      },
      kept);
}

template <typename Pixel>
void RenderLayerBlurred(const FrameMove& move, std::int64_t rate_num, std::int64_t rate_den,
                        const motion_blur::Shutter& shutter, const ImageView& layer,
                        const ImageView& out, int threads,
                        const std::function<void(std::int32_t first, std::int32_t end)>& rendered,
                        BandThreads* kept, const MoveTracks* tracks,
                        const std::atomic<bool>* stopped) {
  if (out.data == nullptr || out.width <= 0 || out.height <= 0) return;
  if (kept != nullptr) threads = kept->count();
  // Every sample's plan and sampler, made once.
  const LayerRect extent{0, 0, layer.width, layer.height};
  const std::int64_t pixels = static_cast<std::int64_t>(out.width) * out.height;
  std::vector<std::unique_ptr<FrameSampling>> samplings;
  std::vector<RowSampler<Pixel>> samplers;
  for (int i = 0; i < shutter.samples; ++i) {
    const motion_blur::SampleTime t =
        motion_blur::SampleTimeOf(move.time_value, move.time_scale == 0 ? 1u : move.time_scale,
                                  rate_num, rate_den, shutter, i);
    FrameMove at = move;
    at.time_value = t.value;
    at.time_scale = t.scale;
    if (tracks != nullptr) at = ControlsAt(*tracks, at);
    samplings.push_back(std::make_unique<FrameSampling>(
        BuildMovePlan(at, layer, extent, layer.width, layer.height, 0, 0)));
    samplers.push_back(Choose(samplings.back().get(), static_cast<Pixel*>(nullptr), pixels));
  }
  // A few rows at a time: the samples render them into small buffers and
  // one fold adds them up while they are in cache and sends their average
  // out. No frame-sized buffer is made or filled, and each pixel's sums stay
  // in registers from the first sample to the last: the blur costs its
  // samples' renders and one average. Where the samples' rows would not all
  // fit the cache at once, they go in groups whose sums are kept between
  // them. Each pixel's sums take the samples in order, as a whole frame's
  // would, so the bytes are the same.
  // Every band's buffers are made before any band starts, so that no
  // memory runs out on a band's thread and `out` is untouched when it does.
  const BlurChunks chunks = BlurChunksFor(out.width, out.height, shutter.samples, sizeof(Pixel));
  struct BandBuffers {
    std::vector<Pixel> samples;                   // a group's rows, sample after sample
    std::vector<motion_blur::SumOf<Pixel>> sums;  // between groups, when there are several
  };
  const auto width = static_cast<std::size_t>(out.width);
  const std::size_t chunk = static_cast<std::size_t>(chunks.rows) * width;
  std::vector<BandBuffers> buffers;
  const int bands = BandsFor(threads, out.width, out.height);
  buffers.reserve(static_cast<std::size_t>(bands));
  for (int band = 0; band < bands; ++band) {
    buffers.push_back(BandBuffers{
        std::vector<Pixel>(chunk * static_cast<std::size_t>(chunks.group)),
        std::vector<motion_blur::SumOf<Pixel>>(chunks.group < shutter.samples ? 4 * chunk : 0)});
  }
  const int total = shutter.samples;
  std::atomic<std::size_t> next_buffers{0};
  ForEachBand(
      out.width, out.height, bands,
      [&](std::int32_t first, std::int32_t end) {
        BandBuffers& own = buffers[next_buffers++];
        const Pixel* rows_of[motion_blur::kMaxSamples];
        for (std::int32_t y = first; y < end; y += chunks.rows) {
          const std::int32_t stop = std::min(end, y + chunks.rows);
          for (int group = 0; group < total; group += chunks.group) {
            const int count = std::min(chunks.group, total - group);
            for (int k = 0; k < count; ++k) {
              // Each sample of a few rows: the shortest stretch of work.
              if (stopped != nullptr && stopped->load(std::memory_order_relaxed)) return;
              Pixel* sample = own.samples.data() + static_cast<std::size_t>(k) * chunk;
              const auto i = static_cast<std::size_t>(group + k);
              RenderRowsInto<Pixel>(*samplings[i], samplers[i], out.width, y, stop,
                                    [&](std::int32_t row) {
                                      return sample + static_cast<std::size_t>(row - y) * width;
                                    });
            }
            // Other bands still read the layer: `out` is not the layer.
            for (std::int32_t row = y; row < stop; ++row) {
              const std::size_t at = static_cast<std::size_t>(row - y) * width;
              for (int k = 0; k < count; ++k) {
                rows_of[k] = own.samples.data() + static_cast<std::size_t>(k) * chunk + at;
              }
              motion_blur::FoldSamples<Pixel>(
                  rows_of, count, width, group == 0, group + count == total, total,
                  own.sums.empty() ? nullptr : own.sums.data() + 4 * at, out.Row<Pixel>(row));
            }
          }
          if (rendered) rendered(y, stop);
        }
      },
      kept);
}

#define ZQ_INSTANTIATE(Pixel)                                                                      \
  template void RenderRows<Pixel>(const FrameSampling&, const RowSampler<Pixel>&,                  \
                                  const ImageView&, std::int32_t, std::int32_t);                   \
  template void RenderLayer<Pixel>(const FrameMove&, const ImageView&, const ImageView&, int,      \
                                   const std::function<void(std::int32_t, std::int32_t)>&,         \
                                   BandThreads*, const std::atomic<bool>*);                        \
  template void RenderLayerBlurred<Pixel>(                                                         \
      const FrameMove&, std::int64_t, std::int64_t, const motion_blur::Shutter&, const ImageView&, \
      const ImageView&, int, const std::function<void(std::int32_t, std::int32_t)>&, BandThreads*, \
      const MoveTracks*, const std::atomic<bool>*)
ZQ_INSTANTIATE(Pixel8);
ZQ_INSTANTIATE(Pixel16);
ZQ_INSTANTIATE(PixelFloat);
ZQ_INSTANTIATE(PixelFloatRgba);

}  // namespace pantoglide
