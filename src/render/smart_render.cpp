// Second half of the smart pipeline: checks out the input, the output and
// the parameters, plans the frame's move and renders. Every
// successful checkout is checked back in on every way out.
#include <algorithm>

#include "render/host_frame_move.h"
#include "render/iterate_output.h"
#include "render/pre_render_record.h"
#include "render/render_commands.h"
#include "render/request_rect.h"
#include "vocabulary/param_indices.h"

namespace {

// Checks the input pixels back in when the command ends, also when an error
// is raised while rendering.
class InputCheckout {
 public:
  InputCheckout(PF_InData* in_data, PF_SmartRenderCallbacks* cb)
      : in_data_(in_data),
        cb_(cb),
        err_(cb->checkout_layer_pixels(in_data->effect_ref, 0, &world_)) {}
  InputCheckout(const InputCheckout&) = delete;
  InputCheckout& operator=(const InputCheckout&) = delete;
  ~InputCheckout() {
    if (err_ == PF_Err_NONE) cb_->checkin_layer_pixels(in_data_->effect_ref, 0);
  }
  // The checkout's own result: a failure (out of memory, a user's cancel)
  // is the frame's result, never a picture.
  PF_Err Error() const { return err_; }
  // The input pixels; null when the host has no pixels for the layer, and the
  // frame then renders with no source.
  const PF_EffectWorld* Source() const { return err_ == PF_Err_NONE ? world_ : nullptr; }

 private:
  PF_InData* in_data_;
  PF_SmartRenderCallbacks* cb_;
  PF_EffectWorld* world_ = nullptr;
  PF_Err err_;
};

constexpr ParamIndex kCheckedOutParams[] = {PARAM_DISTANCE, PARAM_DIRECTION, PARAM_SPEED,
                                            PARAM_TILING};

}  // namespace

PF_Err SmartRender(PF_InData* in_data, PF_OutData* /*out_data*/, PF_SmartRenderExtra* extra) {
  const InputCheckout input(in_data, extra->cb);

  PF_EffectWorld* output = nullptr;
  PF_Err err = extra->cb->checkout_output(in_data->effect_ref, &output);
  if (err != PF_Err_NONE || output == nullptr) return err;

  const A_long time_step = in_data->time_step > 0 ? in_data->time_step : 1;
  PF_ParamDef values[PARAM_COUNT] = {};
  PF_ParamDef* checked_out[PARAM_COUNT] = {};
  bool all_checked_out = true;
  for (const ParamIndex index : kCheckedOutParams) {
    if (in_data->inter.checkout_param(in_data->effect_ref, index, in_data->current_time, time_step,
                                      in_data->time_scale, &values[index]) == PF_Err_NONE) {
      checked_out[index] = &values[index];
    } else {
      all_checked_out = false;
    }
  }

  MovePlan plan{};
  const auto* record = static_cast<const PreRenderRecord*>(extra->input->pre_render_data);
  if (input.Error() != PF_Err_NONE) {
    err = input.Error();
  } else if (!all_checked_out || record == nullptr) {
    err = PF_Err_INTERNAL_STRUCT_DAMAGED;
  } else {
    // The output buffer covers the rectangle the pre-render answered with.
    const PF_LRect produced = ClampRequestToLayer(extra->input->output_request.rect,
                                                  record->layer_width, record->layer_height);
    plan = BuildMovePlan(FrameMoveFromHost(*in_data, checked_out), ViewOfWorld(input.Source()),
                         LayerRectOf(record->input_rect), record->layer_width, record->layer_height,
                         produced.left, produced.top);
  }

  for (const ParamIndex index : kCheckedOutParams) {
    if (checked_out[index] != nullptr) {
      in_data->inter.checkin_param(in_data->effect_ref, checked_out[index]);
    }
  }

  if (err == PF_Err_NONE) err = IterateOutput(in_data, plan, output);
  return err;
}
