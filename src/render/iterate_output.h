// Has the host run the right per-pixel function over every output pixel.
#pragma once

#include "core/geometry/move_plan.h"
#include "host_interface/pf_records.h"

using pantoglide::MovePlan;

// Samples the frame the plan describes into the output. The output world's
// pixel format picks the depth. A missing iteration suite is raised as
// BAD_CALLBACK_PARAM; iterate's own result is returned as is.
PF_Err IterateOutput(PF_InData* in_data, const MovePlan& plan, PF_EffectWorld* output);
