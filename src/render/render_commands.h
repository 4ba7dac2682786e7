// The three render commands: the single-call render and the two halves of
// the smart pipeline.
#pragma once

#include "host_interface/pf_constants.h"
#include "host_interface/pf_records.h"
#include "host_interface/pf_smart_render.h"

PF_Err RenderSingleCall(PF_InData* in_data, PF_ParamDef* params[], PF_LayerDef* output);
PF_Err PreRender(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                 PF_PreRenderExtra* extra);
PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra);
