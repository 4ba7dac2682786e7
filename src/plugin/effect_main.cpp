// The command entry: sends each command to its handler and turns anything
// raised on the way into an error code, so no exception reaches the host.
#include <string_view>

#include "host_interface/pf_constants.h"
#include "plugin/effect_entry.h"
#include "plugin/params_setup.h"
#include "plugin/setup_commands.h"
#include "render/render_commands.h"
#include "vocabulary/effect_identity.h"

// The PiPL and the export lists name the entry point from the identity; this
// is the function they name.
static_assert(std::string_view(effect_identity::kEntryPoint) == "EffectMain");

PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                  PF_LayerDef* output, void* extra) {
  PF_Err err = PF_Err_NONE;
  try {
    // Compared unsigned, so negative selectors join every other unknown one.
    switch (static_cast<A_u_long>(cmd)) {
      case PF_Cmd_ABOUT:
        err = About(in_data, out_data);
        break;
      case PF_Cmd_GLOBAL_SETUP:
        err = GlobalSetup(out_data);
        break;
      case PF_Cmd_PARAMS_SETUP:
        err = SetupParams(in_data, out_data, params, output);
        break;
      case PF_Cmd_RENDER:
        err = RenderSingleCall(in_data, params, output);
        break;
      case PF_Cmd_QUERY_DYNAMIC_FLAGS:
        err = QueryDynamicFlags(in_data, out_data);
        break;
      case PF_Cmd_SMART_PRE_RENDER:
        err = PreRender(in_data, out_data, params, static_cast<PF_PreRenderExtra*>(extra));
        break;
      case PF_Cmd_SMART_RENDER:
        err = SmartRender(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
        break;
      default:
        break;
    }
  } catch (PF_Err& raised) {
    err = raised;
  } catch (...) {
    err = PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  return err;
}
