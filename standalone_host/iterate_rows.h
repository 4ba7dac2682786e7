// The standalone host's iteration: the pixel function for every pixel of an
// area, rows shared out over the host's worker threads in small runs taken
// from one counter (a run is eight rows, so the counter costs nothing next
// to the pixels, and a thread slowed by the machine holds up no one).
// Shared by the iteration suites and the benchmark's per-pixel floor, so
// that the floor pays exactly the iteration the effect pays.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>

#include "host_interface/pf_records.h"
#include "standalone_host/worker_pool.h"

namespace standalone_host {

// `bounds` lies inside dst. Each call gets the src pixel at the same
// position (dst's own where src has no such row) and the dst pixel. Stops
// at the first error, which is returned.
template <typename Pixel, typename PixelFunc>
PF_Err IterateRows(WorkerPool* workers, int threads, const PF_Rect& bounds,
                   const PF_EffectWorld* src, PF_EffectWorld* dst, void* refcon,
                   PixelFunc pixel_function) {
  std::atomic<A_long> next_row{bounds.top};
  std::atomic<PF_Err> first_error{PF_Err_NONE};
  constexpr A_long kRowsPerRun = 8;
  const std::function<void()> work = [&] {
    for (;;) {
      const A_long from = next_row.fetch_add(kRowsPerRun);
      if (from >= bounds.bottom || first_error.load() != PF_Err_NONE) return;
      const A_long to = std::min(from + kRowsPerRun, bounds.bottom);
      for (A_long y = from; y < to; ++y) {
        auto* out = reinterpret_cast<Pixel*>(static_cast<char*>(dst->data) +
                                             static_cast<std::ptrdiff_t>(y) * dst->rowbytes);
        Pixel* in = out;
        if (src != nullptr && src != dst && y < src->height) {
          in = reinterpret_cast<Pixel*>(static_cast<char*>(src->data) +
                                        static_cast<std::ptrdiff_t>(y) * src->rowbytes);
        }
        for (A_long x = bounds.left; x < bounds.right; ++x) {
          const PF_Err err = pixel_function(refcon, x, y, in + x, out + x);
          if (err != PF_Err_NONE) {
            PF_Err none = PF_Err_NONE;
            first_error.compare_exchange_strong(none, err);
            return;
          }
        }
      }
    }
  };
  const int helpers = std::max(1, threads) - 1;
  if (workers != nullptr && helpers > 0) {
    workers->Run(work, helpers);
  } else {
    work();
  }
  return first_error.load();
}

}  // namespace standalone_host
