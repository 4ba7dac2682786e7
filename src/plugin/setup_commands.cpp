// About text, global flags and version, and the per-frame answer to whether
// the output varies with time when no parameter changes.
#include "plugin/setup_commands.h"

#include "render/suite_handler.h"
#include "vocabulary/effect_identity.h"
#include "vocabulary/param_indices.h"

PF_Err About(PF_InData* in_data, PF_OutData* out_data) {
  SuiteHandler suites(in_data->pica_basicP);
  const auto* ansi = suites.Get<PF_ANSICallbacksSuite1>(kPFANSISuite, kPFANSISuiteVersion1);
  ansi->sprintf(out_data->return_msg, effect_identity::kAboutFormat.data(),
                static_cast<int>(effect_identity::kVersionMajor),
                static_cast<int>(effect_identity::kVersionMinor),
                static_cast<int>(effect_identity::kVersionBugFix));
  return PF_Err_NONE;
}

PF_Err GlobalSetup(PF_OutData* out_data) {
  out_data->my_version = effect_identity::kVersion;
  out_data->out_flags = effect_identity::kOutFlags;
  out_data->out_flags2 = effect_identity::kOutFlags2;
  return PF_Err_NONE;
}

PF_Err QueryDynamicFlags(PF_InData* in_data, PF_OutData* out_data) {
  PF_ParamDef speed{};
  const PF_Err checkout_err =
      in_data->inter.checkout_param(in_data->effect_ref, PARAM_SPEED, in_data->current_time,
                                    in_data->time_step, in_data->time_scale, &speed);
  if (checkout_err != PF_Err_NONE) {
    // Without Speed the host must keep treating the output as time-varying.
    out_data->out_flags |= PF_OutFlag_NON_PARAM_VARY;
    return checkout_err;
  }
  // NaN counts as moving; +0.0 and -0.0 as still.
  const bool moving = !(speed.u.fs_d.value == 0.0);
  const PF_Err checkin_err = in_data->inter.checkin_param(in_data->effect_ref, &speed);
  if (moving) {
    out_data->out_flags |= PF_OutFlag_NON_PARAM_VARY;
  } else {
    out_data->out_flags &= ~PF_OutFlag_NON_PARAM_VARY;
  }
  return checkin_err;
}
