#include "render/host_frame_move.h"

#include "vocabulary/param_indices.h"

FrameMove FrameMoveFromHost(const PF_InData& in_data, const PF_ParamDef* const* params) {
  FrameMove move;
  move.distance = params[PARAM_DISTANCE]->u.fs_d.value;
  move.direction_fixed = params[PARAM_DIRECTION]->u.ad.value;
  move.speed = params[PARAM_SPEED]->u.fs_d.value;
  move.tiling = static_cast<TilingMode>(params[PARAM_TILING]->u.pd.value);
  move.time_value = in_data.current_time;
  move.time_scale = in_data.time_scale;
  move.downsample_x = in_data.downsample_x;
  move.downsample_y = in_data.downsample_y;
  return move;
}
