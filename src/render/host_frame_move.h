// The one place the render paths turn the host's records into the core's
// values: a frame's move (the four controls' values, the time and the
// downsampling), a buffer and a rectangle.
#pragma once

#include "host_interface/pf_records.h"
#include "pantoglide/frame_move.h"
#include "pantoglide/image_view.h"

using pantoglide::FrameMove;
using pantoglide::ImageView;
using pantoglide::LayerRect;

// `params` holds the control records by parameter index (the input layer's
// slot is not read).
FrameMove FrameMoveFromHost(const PF_InData& in_data, const PF_ParamDef* const* params);

// The host's buffer as the core reads it; a view without data for none.
ImageView ViewOfWorld(const PF_EffectWorld* world);

LayerRect LayerRectOf(const PF_LRect& rect);
