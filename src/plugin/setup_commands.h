// The commands the dispatcher answers itself.
#pragma once

#include "host_interface/pf_records.h"

PF_Err About(PF_InData* in_data, PF_OutData* out_data);
PF_Err GlobalSetup(PF_OutData* out_data);
PF_Err QueryDynamicFlags(PF_InData* in_data, PF_OutData* out_data);
