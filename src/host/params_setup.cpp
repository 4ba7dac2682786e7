// The four controls: Distance, Direction, Speed and Tiling. Their identifiers,
// ranges and defaults are stored in users' projects: keep them as they are.
#include "host/params_setup.h"

#include <cstring>

#include "host/param_indices.h"
#include "host_interface/pf_constants.h"

namespace {

constexpr char kTilingChoices[] = "Off|Repeat|Mirror|Slide";
constexpr PF_Fixed kDegrees90 = 90 << 16;

// Clears the record, then names it with a bounded copy that truncates.
void StartParam(PF_ParamDef& def, PF_ParamType type, const char* name, A_long id) {
  def = PF_ParamDef{};
  def.param_type = type;
  def.uu.id = id;
  std::strncpy(def.name, name, sizeof(def.name) - 1);
}

void SetFloatSlider(PF_ParamDef& def, const char* name, A_long id, float slider_min,
                    float slider_max) {
  StartParam(def, PF_Param_FLOAT_SLIDER, name, id);
  PF_FloatSliderDef& slider = def.u.fs_d;
  slider.value = 0.0;
  slider.dephault = 0.0f;
  slider.valid_min = -30000.0f;
  slider.valid_max = 30000.0f;
  slider.slider_min = slider_min;
  slider.slider_max = slider_max;
  slider.precision = PF_Precision_TENTHS;
  slider.display_flags = PF_ValueDisplayFlag_NONE;
}

PF_Err Add(PF_InData* in_data, PF_ParamDef& def) {
  return in_data->inter.add_param(in_data->effect_ref, PF_ParamIndex_APPEND, &def);
}

}  // namespace

PF_Err SetupParams(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                   PF_LayerDef* /*output*/) {
  PF_ParamDef def;  // the host copies each definition, so one record serves all four

  SetFloatSlider(def, "Distance", PARAM_DISTANCE, 0.0f, 2000.0f);
  if (const PF_Err err = Add(in_data, def); err != PF_Err_NONE) return err;

  // A failed Direction does not stop the setup: it becomes the result unless
  // a later parameter fails too.
  StartParam(def, PF_Param_ANGLE, "Direction", PARAM_DIRECTION);
  def.u.ad.value = kDegrees90;
  def.u.ad.dephault = kDegrees90;
  const PF_Err direction_err = Add(in_data, def);

  SetFloatSlider(def, "Speed", PARAM_SPEED, -1000.0f, 1000.0f);
  if (const PF_Err err = Add(in_data, def); err != PF_Err_NONE) return err;

  StartParam(def, PF_Param_POPUP, "Tiling", PARAM_TILING);
  def.u.pd.num_choices = 4;
  def.u.pd.dephault = 2;  // Repeat
  def.u.pd.value = 2;
  def.u.pd.u.namesptr = kTilingChoices;
  if (const PF_Err err = Add(in_data, def); err != PF_Err_NONE) return err;

  out_data->num_params = PARAM_COUNT;
  return direction_err;
}
