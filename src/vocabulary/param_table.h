// The effect's four controls, written once: the parameter setup builds the
// host's definitions from this table, and the command, the tools and the
// tests read their names, ranges and defaults from it. Identifiers, ranges
// and defaults are stored in users' projects: keep them as they are.
#pragma once

#include <iterator>

#include "core/geometry/fixed_angle.h"
#include "core/geometry/tiling_mode.h"
#include "host_interface/pf_constants.h"
#include "vocabulary/param_indices.h"

struct ParamSpec {
  ParamIndex index;  // also the host's identifier for the parameter
  const char* name;
  PF_ParamType type;
  // Float sliders: the values the host accepts, and the slider's own span.
  float valid_min, valid_max;
  float slider_min, slider_max;
  // A slider's value, an angle in degrees, or a popup's choice.
  double default_value;
  // Whether the setup goes on to the next controls when the host refuses
  // this one (its error is then the setup's result unless a later one fails).
  bool setup_goes_on_after_failure;
};

inline constexpr ParamSpec kParamSpecs[] = {
    {PARAM_DISTANCE, "Distance", PF_Param_FLOAT_SLIDER, -30000.0f, 30000.0f, 0.0f, 2000.0f, 0.0,
     false},
    {PARAM_DIRECTION, "Direction", PF_Param_ANGLE, 0.0f, 0.0f, 0.0f, 0.0f, 90.0, true},
    {PARAM_SPEED, "Speed", PF_Param_FLOAT_SLIDER, -30000.0f, 30000.0f, -1000.0f, 1000.0f, 0.0,
     false},
    {PARAM_TILING, "Tiling", PF_Param_POPUP, 0.0f, 0.0f, 0.0f, 0.0f, kDefaultTilingMode, false},
};
static_assert(std::size(kParamSpecs) == PARAM_COUNT - 1, "one row per control, in index order");

// The control at a parameter index (PARAM_DISTANCE .. PARAM_TILING).
constexpr const ParamSpec& ParamSpecOf(ParamIndex index) { return kParamSpecs[index - 1]; }
