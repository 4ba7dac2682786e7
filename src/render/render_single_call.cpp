// The single-call render: the host hands over the whole input layer and the
// parameter values with the command, so nothing is checked out or in.
#include "core/geometry/move_plan.h"
#include "render/host_frame_move.h"
#include "render/iterate_output.h"
#include "render/render_commands.h"
#include "vocabulary/param_indices.h"

using namespace pantoglide;

PF_Err RenderSingleCall(PF_InData* in_data, PF_ParamDef* params[], PF_LayerDef* output) {
  const PF_EffectWorld* source = &params[PARAM_INPUT]->u.ld;
  // The output buffer starts at the layer's top-left pixel.
  const MovePlan plan = BuildMovePlan(FrameMoveFromHost(*in_data, params), ViewOfWorld(source),
                                      LayerRect{0, 0, source->width, source->height}, source->width,
                                      source->height, 0, 0);
  return IterateOutput(in_data, plan, output);
}
