// The one place the render paths read a frame's move from the host's
// records: the four controls' values, the time and the downsampling.
#pragma once

#include "geometry/frame_move.h"
#include "host_interface/pf_records.h"

// `params` holds the control records by parameter index (the input layer's
// slot is not read).
FrameMove FrameMoveFromHost(const PF_InData& in_data, const PF_ParamDef* const* params);
