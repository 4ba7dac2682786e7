// Parameters animated over time: the interpolation kinds against worked
// values, and the effect asking the standalone host for each value at the
// frame's time.
#include "standalone_host/animation.h"

#include "loaded_module.h"
#include "standalone_host/test_pictures.h"

namespace {

using standalone_host::Interpolation;
using standalone_host::Key;
using standalone_host::Track;

TEST(Animation, InterpolationKindsGiveTheWorkedValues) {
  // Keys at 1 s (value 10) and 3 s (value 30), leaving the first by each kind.
  const struct {
    Interpolation kind;
    double seconds;
    double expected;
  } cases[] = {
      {Interpolation::kLinear, 0.0, 10.0},  // before the first key: its value
      {Interpolation::kLinear, 1.0, 10.0},  // on a key: its value
      {Interpolation::kLinear, 1.5, 15.0},  // u = 1/4
      {Interpolation::kLinear, 2.0, 20.0},  // u = 1/2
      {Interpolation::kLinear, 3.0, 30.0},  // the last key
      {Interpolation::kLinear, 9.0, 30.0},  // after it: its value
      {Interpolation::kHold, 2.9, 10.0},    // held until the next key
      {Interpolation::kHold, 3.0, 30.0},    // which takes over at its time
      {Interpolation::kEase, 1.5, 13.125},  // 3u^2 - 2u^3 at u = 1/4 is 0.15625
      {Interpolation::kEase, 2.0, 20.0},    // symmetric: half way at u = 1/2
      {Interpolation::kEase, 2.5, 26.875},  // 0.84375 at u = 3/4
  };
  for (const auto& c : cases) {
    const Track track({Key{1.0, 10.0, c.kind}, Key{3.0, 30.0, Interpolation::kLinear}});
    EXPECT_DOUBLE_EQ(track.ValueAt(c.seconds), c.expected)
        << "kind " << static_cast<int>(c.kind) << " at " << c.seconds << " s";
  }
  EXPECT_EQ(Track(7.5).ValueAt(100.0), 7.5) << "one key is a constant";
  EXPECT_FALSE(Track(7.5).Animated());
}

TEST(Animation, TheEffectAsksForEachValueAtTheFramesTime) {
  const standalone_host::StandaloneHost host = AppliedHost();
  const standalone_host::Image layer =
      standalone_host::MakePicture(20, 12, standalone_host::Depth::k8);
  standalone_host::ParamTracks tracks;
  tracks.distance = Track({Key{0.0, 0.0}, Key{2.0, 8.0}});
  tracks.direction_degrees = Track({Key{0.0, 0.0, Interpolation::kEase}, Key{2.0, 360.0}});
  tracks.speed = Track(0.0);
  tracks.tiling = Track({Key{0.0, TILING_REPEAT}, Key{1.0, TILING_MIRROR}});

  standalone_host::FrameRequest request;
  request.layer = &layer;
  request.animation = standalone_host::Animate(tracks);
  request.time = standalone_host::FrameTime{36, 1, 24};  // 1.5 s
  const standalone_host::RenderResult animated = host.RenderSmart(request);
  ASSERT_EQ(animated.err, PF_Err_NONE);
  ASSERT_EQ(animated.render.param_checkouts.size(), 4u);
  // At 1.5 s: Distance 6 (linear, u = 3/4), Direction 303.75 degrees (ease
  // at u = 3/4: 360 x 0.84375), Speed 0, Tiling Mirror since 1 s.
  const double expected[] = {6.0, 303.75, 0.0, TILING_MIRROR};
  for (int i = 0; i < 4; ++i) {
    const standalone_host::ParamCheckout& checkout = animated.render.param_checkouts[i];
    EXPECT_EQ(checkout.what_time, 36) << "asked at the frame's time";
    EXPECT_EQ(checkout.time_scale, 24u);
    EXPECT_EQ(checkout.value, expected[i]) << "parameter " << checkout.index;
  }

  // The same frame with those values fixed is the same picture.
  standalone_host::FrameRequest fixed;
  fixed.layer = &layer;
  fixed.values.distance = 6.0;
  fixed.values.direction_fixed = FixedFromDegrees(303.75).value();
  fixed.values.tiling = TILING_MIRROR;
  fixed.time = request.time;
  EXPECT_EQ(host.RenderSmart(fixed).output, animated.output);
}

}  // namespace
