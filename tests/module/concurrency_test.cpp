// Many frames of different depths, sizes and parameters rendered at once
// through one loaded module, smart pipeline and single-call render mixed,
// each with several iteration threads: every frame equals the same frame
// rendered alone. Under the thread sanitizer this also finds data races.
#include <thread>

#include "loaded_module.h"
#include "standalone_host/test_pictures.h"

using namespace pantoglide;

namespace {

using standalone_host::Depth;

TEST(ConcurrentFrames, EqualTheSameFramesRenderedAlone) {
  const standalone_host::StandaloneHost host = AppliedHost(3);
  std::vector<standalone_host::Image> layers;
  const Depth depths[] = {Depth::k8, Depth::k16, Depth::kFloat};
  for (int i = 0; i < 6; ++i) {
    layers.push_back(standalone_host::MakePicture(40 + 7 * i, 30 + 5 * i, depths[i % 3], i + 1));
  }
  struct Frame {
    standalone_host::FrameRequest request;
    bool smart;
    standalone_host::Image alone;
  };
  std::vector<Frame> frames;
  for (int i = 0; i < 36; ++i) {
    standalone_host::FrameRequest r;
    r.layer = &layers[i % layers.size()];
    r.values.distance = 2.5 * i - 30.0;
    r.values.direction_fixed = FixedFromDegrees(i * 37).value();
    r.values.speed = i % 4 == 0 ? 11.0 : 0.0;
    r.values.tiling = kTilingModes[i % kTilingModeCount].mode;
    r.time = standalone_host::FrameTime{i, 1, 24};
    if (i % 5 == 0) r.downsample_x = r.downsample_y = PF_RationalScale{1, 2};
    if (i % 7 == 0) r.region = PF_LRect{3, 2, 30, 25};
    frames.push_back({r, i % 3 != 0, {}});
  }
  for (Frame& f : frames) {
    f.alone = (f.smart ? host.RenderSmart(f.request) : host.RenderSingleCall(f.request)).output;
  }

  std::vector<standalone_host::Image> together(frames.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < frames.size(); i = next++) {
        const Frame& f = frames[i];
        standalone_host::RenderResult r =
            f.smart ? host.RenderSmart(f.request) : host.RenderSingleCall(f.request);
        EXPECT_EQ(r.err, PF_Err_NONE);
        together[i] = std::move(r.output);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(together[i], frames[i].alone) << "frame " << i;
  }
  std::printf("concurrent frames rendered: %zu\n", frames.size());
}

}  // namespace
