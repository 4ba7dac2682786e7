// Has the host run the right per-pixel function over every output pixel.
#pragma once

#include "geometry/sampler_state.h"
#include "host_interface/pf_records.h"

// The output world's pixel format picks the depth. A missing iteration suite
// is raised as BAD_CALLBACK_PARAM; iterate's own result is returned as is.
PF_Err IterateOutput(PF_InData* in_data, SamplerState* state, PF_EffectWorld* output);
