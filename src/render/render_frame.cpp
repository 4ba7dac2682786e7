// The single-call render: the host hands over the whole input layer and the
// parameter values with the command, so nothing is checked out or in.
#include "host/param_indices.h"
#include "render/iterate_output.h"
#include "render/render_commands.h"

PF_Err RenderFrame(PF_InData* in_data, PF_ParamDef* params[], PF_LayerDef* output) {
  SamplerState state{};
  const PF_EffectWorld* source = &params[PARAM_INPUT]->u.ld;
  const PF_LRect source_rect{0, 0, source->width, source->height};
  BuildSamplerState(in_data, params, source, source_rect, source->width, source->height, &state);
  // The output buffer starts at the layer's top-left pixel.
  state.output_left = 0;
  state.output_top = 0;
  return IterateOutput(in_data, &state, output);
}
