// Registers the four controls with the host, each definition built from its
// row of the parameter table.
#include "plugin/params_setup.h"

#include <cstring>

#include "host_interface/pf_constants.h"
#include "vocabulary/param_table.h"

using namespace pantoglide;

namespace {

// A cleared record with the row's type, identifier and name (a bounded copy
// that truncates), and the fields of its type.
void Define(const ParamSpec& spec, PF_ParamDef& def) {
  def = PF_ParamDef{};
  def.param_type = spec.type;
  def.uu.id = spec.index;
  std::strncpy(def.name, spec.name, sizeof(def.name) - 1);
  switch (spec.type) {
    case PF_Param_FLOAT_SLIDER: {
      PF_FloatSliderDef& slider = def.u.fs_d;
      slider.value = spec.default_value;
      slider.dephault = static_cast<PF_FpShort>(spec.default_value);
      slider.valid_min = spec.valid_min;
      slider.valid_max = spec.valid_max;
      slider.slider_min = spec.slider_min;
      slider.slider_max = spec.slider_max;
      slider.precision = PF_Precision_TENTHS;
      slider.display_flags = PF_ValueDisplayFlag_NONE;
      break;
    }
    case PF_Param_ANGLE: {
      const PF_Fixed fixed = *FixedFromDegrees(spec.default_value);
      def.u.ad.value = fixed;
      def.u.ad.dephault = fixed;
      break;
    }
    case PF_Param_POPUP:
      def.u.pd.num_choices = static_cast<A_short>(kTilingModeCount);
      def.u.pd.dephault = static_cast<A_short>(spec.default_value);
      def.u.pd.value = static_cast<A_long>(spec.default_value);
      def.u.pd.u.namesptr = kTilingMenu.data();
      break;
  }
}

}  // namespace

PF_Err SetupParams(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* /*params*/[],
                   PF_LayerDef* /*output*/) {
  PF_ParamDef def;  // the host copies each definition, so one record serves all four
  PF_Err pending = PF_Err_NONE;
  for (const ParamSpec& spec : kParamSpecs) {
    Define(spec, def);
    const PF_Err err = in_data->inter.add_param(in_data->effect_ref, PF_ParamIndex_APPEND, &def);
    if (err == PF_Err_NONE) continue;
    if (!spec.setup_goes_on_after_failure) return err;
    pending = err;
  }
  out_data->num_params = PARAM_COUNT;
  return pending;
}
