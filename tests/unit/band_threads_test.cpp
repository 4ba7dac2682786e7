// Threads kept from frame to frame: every band once per run, run after run;
// a second caller is told to use its own threads; frames come out the same.
#include "pantoglide/band_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <vector>

#include "core/frame_render.h"

using namespace pantoglide;

namespace {

// Runs work on one BandThreads object many times over, from two callers at once, and for whole
// frames. TryRun calls its function once for each band number and returns true when it has run
// them, or returns false at once while another caller's run is under way. The frame test then
// holds renders on the kept threads to the bytes of a single-threaded render.
TEST(BandThreads, EveryBandOncePerRunRunAfterRun) {
  BandThreads kept(3);
  EXPECT_EQ(kept.count(), 3);
  for (int run = 0; run < 2000; ++run) {
    const int bands = 1 + run % 9;
    std::vector<std::atomic<int>> calls(static_cast<std::size_t>(bands));
    ASSERT_TRUE(kept.TryRun(bands, [&](int band) { calls[static_cast<std::size_t>(band)]++; }));
    for (int band = 0; band < bands; ++band) {
      ASSERT_EQ(calls[static_cast<std::size_t>(band)].load(), 1) << "run " << run;
    }
  }
}

TEST(BandThreads, ASecondCallerIsToldToUseItsOwn) {
  BandThreads kept(2);
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> told = false;
  auto first = std::async(std::launch::async, [&] {
    return kept.TryRun(2, [&](int band) {
      if (band == 0) {
        started.set_value();
        released.wait();
      }
    });
  });
  // Waits until band 0 is running. Without this the second call could get in first and be
  // accepted.
  started.get_future().wait();
  // The answer is stored and checked only after the release, since leaving the test here would
  // keep band 0 waiting forever.
  told = !kept.TryRun(1, [](int) {});
  release.set_value();
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(told.load());
  // A refusal leaves the object usable once the first run has ended.
  EXPECT_TRUE(kept.TryRun(1, [](int) {}));
}

TEST(BandThreads, FramesAreTheSameOnKeptThreads) {
  constexpr std::int32_t kWidth = 640, kHeight = 401;
  std::vector<Pixel8> layer(static_cast<std::size_t>(kWidth) * kHeight);
  for (std::size_t i = 0; i < layer.size(); ++i) {
    const auto v = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    layer[i] = Pixel8{static_cast<std::uint8_t>(v | 1), v, static_cast<std::uint8_t>(v ^ 0x5A), 7};
  }
  const ImageView source{layer.data(), kWidth * 4, kWidth, kHeight};
  FrameMove move;
  move.distance = 10.5;
  move.direction_fixed = 30 << 16;
  // At half a second the travel is 10.5 + 48 * 0.5 = 34.5 pixels.
  move.speed = 48.0;
  move.time_value = 1;
  move.time_scale = 2;
  move.tiling = TILING_REPEAT;
  std::vector<Pixel8> alone(layer.size()), on_kept(layer.size());
  const ImageView alone_view{alone.data(), kWidth * 4, kWidth, kHeight};
  const ImageView kept_view{on_kept.data(), kWidth * 4, kWidth, kHeight};
  BandThreads kept(3);
  RenderLayer<Pixel8>(move, source, alone_view, 1);
  RenderLayer<Pixel8>(move, source, kept_view, 0, {}, &kept);
  EXPECT_EQ(0, std::memcmp(alone.data(), on_kept.data(), alone.size() * sizeof(Pixel8)));
  const motion_blur::Shutter shutter{180, -90, 5};
  // Both blurred renders overwrite the earlier buffers, so the last comparison concerns the blur
  // alone.
  RenderLayerBlurred<Pixel8>(move, 24, 1, shutter, source, alone_view, 1);
  RenderLayerBlurred<Pixel8>(move, 24, 1, shutter, source, kept_view, 0, {}, &kept);
  EXPECT_EQ(0, std::memcmp(alone.data(), on_kept.data(), alone.size() * sizeof(Pixel8)));
}

}  // namespace
