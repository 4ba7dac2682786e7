/*
 * Copies host fields one for one, without checks or host calls.
 */
#include "render/host_frame_move.h"

#include "host_interface/pf_constants.h"
#include "vocabulary/param_indices.h"

using namespace pantoglide;

// Changing the core's or the host's side limit alone stops the build.
static_assert(kLargestSide == PF_MAX_WORLD_WIDTH && kLargestSide == PF_MAX_WORLD_HEIGHT);

// All four control slots must be non-null; the smart render calls this only once every parameter
// checkout has succeeded.
FrameMove FrameMoveFromHost(const PF_InData& in_data, const PF_ParamDef* const* params) {
  FrameMove move;
  move.distance = params[PARAM_DISTANCE]->u.fs_d.value;
  move.direction_fixed = params[PARAM_DIRECTION]->u.ad.value;
  move.speed = params[PARAM_SPEED]->u.fs_d.value;
  // Cast unchanged, so TilingMode's values must follow the popup's numbering.
  move.tiling = static_cast<TilingMode>(params[PARAM_TILING]->u.pd.value);
  move.time_value = in_data.current_time;
  move.time_scale = in_data.time_scale;
  move.downsample_x = ScaleRatio{in_data.downsample_x.num, in_data.downsample_x.den};
  move.downsample_y = ScaleRatio{in_data.downsample_y.num, in_data.downsample_y.den};
  return move;
}

// The view borrows the world's pixels and must not outlive their checkout.
ImageView ViewOfWorld(const PF_EffectWorld* world) {
  if (world == nullptr) return ImageView{};
  return ImageView{world->data, world->rowbytes, world->width, world->height};
}

LayerRect LayerRectOf(const PF_LRect& rect) {
  return LayerRect{rect.left, rect.top, rect.right, rect.bottom};
}
