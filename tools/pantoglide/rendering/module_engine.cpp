#include "rendering/module_engine.h"

#include <utility>

namespace cli {

standalone_host::ParamValues HostValuesOf(const FrameMove& move) {
  standalone_host::ParamValues values;
  values.distance = move.distance;
  values.direction_fixed = move.direction_fixed;
  values.speed = move.speed;
  values.tiling = move.tiling;
  return values;
}

std::function<standalone_host::ParamValues(A_long, A_u_long)> HostAnimation(MoveTracks tracks) {
  return [tracks = std::move(tracks)](A_long what_time, A_u_long time_scale) {
    return HostValuesOf(MoveAt(tracks, what_time, time_scale));
  };
}

}  // namespace cli
