// The module's two exports: the command entry the host drives the effect
// through, and the registration entry it calls before any command.
#pragma once

#include "host_interface/pf_entry.h"

PF_MODULE_EXPORT PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                   PF_ParamDef* params[], PF_LayerDef* output, void* extra);

PF_MODULE_EXPORT A_Err PluginDataEntryFunction2(PF_PluginDataPtr inPtr,
                                                PF_PluginDataCB2 inPluginDataCallBackPtr,
                                                SPBasicSuite* inSPBasicSuitePtr,
                                                const char* inHostName, const char* inHostVersion);
