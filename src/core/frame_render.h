// Renders whole frames without a host: the source buffer is the whole
// layer (its first pixel is the layer's top left), the output is the same
// size, and the rows are split into bands rendered on several threads. Each
// pixel comes from the same per-pixel function the plug-in hands the host
// for the same frame, so the bytes are the plug-in's. The frei0r filter and
// the Python module render through here; the module's float frames keep
// numpy's order (PixelFloatRgba), whose pixels come from the plain sampler
// and the exact row kernel, the same values channel for channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "core/sampling/frame_sampling.h"
#include "core/sampling/sampler_choice.h"
#include "pantoglide/band_threads.h"
#include "pantoglide/fraction.h"
#include "pantoglide/frame_move.h"
#include "pantoglide/image_view.h"
#include "pantoglide/move_tracks.h"
#include "pantoglide/pixel.h"
#include "pantoglide/shutter.h"

namespace pantoglide {

// Calls work(first, end) for bands of rows [first, end) that together cover
// rows 0 .. rows - 1 of a frame `width` pixels wide, on up to `threads`
// threads (0: one per processor; small frames on the calling thread alone),
// and returns when all are done. With `kept` given, its threads take the
// bands (as many as it has) unless another render is using them.
void ForEachBand(std::int32_t width, std::int32_t rows, int threads,
                 const std::function<void(std::int32_t first, std::int32_t end)>& work,
                 BandThreads* kept = nullptr);

// Rows [first_row, end_row) of the frame into `out`: output pixel (x, y) is
// out.Row(y)[x], as `sampler.pixel` gives it over `sampling`. Each stretch
// of a row whose taps the tiling puts on consecutive columns of the source
// buffer goes through the row kernel at once (or is copied, for a
// whole-pixel move); the rest pixel by pixel.
template <typename Pixel>
void RenderRows(const FrameSampling& sampling, const RowSampler<Pixel>& sampler,
                const ImageView& out, std::int32_t first_row, std::int32_t end_row);

// The frame `move` makes of `layer` into `out` (the layer's size), on
// up to `threads` threads (0: one per processor); small frames render on the
// calling thread alone. `rendered`, when given, is called on a band's own
// thread with each few rows [first, end) it has just rendered, while they
// are still in cache: a caller that converts the frame on the way out does
// it there, not in another pass over the whole frame. Once `stopped` is
// set, each band ends after the rows it is on (the frame is then undefined).
template <typename Pixel>
void RenderLayer(const FrameMove& move, const ImageView& layer, const ImageView& out, int threads,
                 const std::function<void(std::int32_t first, std::int32_t end)>& rendered = {},
                 BandThreads* kept = nullptr, const std::atomic<bool>* stopped = nullptr);

// The frame blurred as the host blurs it: the effect rendered at the
// shutter's sample times around the move's time, at rate_num / rate_den
// frames per second, and averaged, a few rows at a time. Throws
// std::bad_alloc when there is no memory for the samples' plans and rows;
// `out` is then unchanged. `out` must not be the layer. `rendered` is called
// as RenderLayer calls it, with rows whose average has just gone out. With
// `tracks` given, each sample's controls are theirs at the sample's time
// (the move gives the frame's time and the downsampling); else the move's.
// `stopped` as RenderLayer takes it.
template <typename Pixel>
void RenderLayerBlurred(
    const FrameMove& move, std::int64_t rate_num, std::int64_t rate_den,
    const motion_blur::Shutter& shutter, const ImageView& layer, const ImageView& out, int threads,
    const std::function<void(std::int32_t first, std::int32_t end)>& rendered = {},
    BandThreads* kept = nullptr, const MoveTracks* tracks = nullptr,
    const std::atomic<bool>* stopped = nullptr);

}  // namespace pantoglide
