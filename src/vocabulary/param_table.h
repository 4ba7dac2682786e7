// The effect's four controls as the host knows them: the parameter setup
// builds the host's definitions from this table, whose names, ranges and
// defaults are the settings table's. Identifiers are stored in users'
// projects: keep them as they are.
#pragma once

#include <iterator>

#include "host_interface/pf_constants.h"
#include "pantoglide/effect_settings.h"
#include "pantoglide/fixed_angle.h"
#include "pantoglide/tiling_mode.h"
#include "vocabulary/param_indices.h"

// The core's names the vocabulary is written in.
using pantoglide::DegreesFromFixed;
using pantoglide::FixedFromDegrees;
using pantoglide::Setting;
using pantoglide::SettingSpec;
using pantoglide::SettingSpecOf;
using pantoglide::TilingMode;
using enum pantoglide::TilingMode;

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

// The control at `index` as the host defines it, from the effect's
// setting: its name, range and default are the setting's.
constexpr ParamSpec HostParam(ParamIndex index, Setting setting, PF_ParamType type,
                              bool setup_goes_on_after_failure) {
  const SettingSpec& s = SettingSpecOf(setting);
  const bool slider = type == PF_Param_FLOAT_SLIDER;
  return {index,
          s.name,
          type,
          slider ? static_cast<float>(s.min) : 0.0f,
          slider ? static_cast<float>(s.max) : 0.0f,
          static_cast<float>(s.slider_min),
          static_cast<float>(s.slider_max),
          s.default_value,
          setup_goes_on_after_failure};
}

inline constexpr ParamSpec kParamSpecs[] = {
    HostParam(PARAM_DISTANCE, Setting::kDistance, PF_Param_FLOAT_SLIDER, false),
    HostParam(PARAM_DIRECTION, Setting::kDirection, PF_Param_ANGLE, true),
    HostParam(PARAM_SPEED, Setting::kSpeed, PF_Param_FLOAT_SLIDER, false),
    HostParam(PARAM_TILING, Setting::kTiling, PF_Param_POPUP, false),
};
static_assert(std::size(kParamSpecs) == PARAM_COUNT - 1, "one row per control, in index order");

// The control at a parameter index (PARAM_DISTANCE .. PARAM_TILING).
constexpr const ParamSpec& ParamSpecOf(ParamIndex index) { return kParamSpecs[index - 1]; }
