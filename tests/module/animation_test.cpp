// The effect asking the standalone host for each control's value at the
// frame's time, as the host animates it: the host answers from its
// caller's tracks.
#include "loaded_module.h"
#include "pantoglide/fixed_angle.h"
#include "pantoglide/move_tracks.h"
#include "standalone_host/test_pictures.h"

using namespace pantoglide;

namespace {

TEST(Animation, TheEffectAsksForEachValueAtTheFramesTime) {
  const standalone_host::StandaloneHost host = AppliedHost();
  const standalone_host::Image layer =
      standalone_host::MakePicture(20, 12, standalone_host::Depth::k8);
  MoveTracks tracks;
  tracks.distance = Track({Key{0.0, 0.0}, Key{2.0, 8.0}});
  tracks.direction_degrees = Track({Key{0.0, 0.0, Interpolation::kEase}, Key{2.0, 360.0}});
  tracks.speed = Track(0.0);
  tracks.tiling = Track({Key{0.0, TILING_REPEAT}, Key{1.0, TILING_MIRROR}});

  standalone_host::FrameRequest request;
  request.layer = &layer;
  request.animation = [&tracks](A_long what_time, A_u_long time_scale) {
    const FrameMove move = MoveAt(tracks, what_time, time_scale);
    standalone_host::ParamValues values;
    values.distance = move.distance;
    values.direction_fixed = move.direction_fixed;
    values.speed = move.speed;
    values.tiling = move.tiling;
    return values;
  };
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
