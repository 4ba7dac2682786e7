// Registers the effect's four controls with the host.
#pragma once

#include "host_interface/pf_records.h"

PF_Err SetupParams(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output);
