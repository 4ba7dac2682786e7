// Positions of the effect's parameters in the host's parameter array.
#pragma once

enum ParamIndex : int {
  PARAM_INPUT = 0,  // the layer the effect is applied to, supplied by the host
  PARAM_DISTANCE = 1,
  PARAM_DIRECTION = 2,
  PARAM_SPEED = 3,
  PARAM_TILING = 4,
  PARAM_COUNT = 5,
};
