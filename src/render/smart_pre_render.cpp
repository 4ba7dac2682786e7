// First half of the smart pipeline: answers which part of the layer the
// effect will produce and asks for the whole input layer, whatever the
// request, since any output pixel may show any input pixel.
#include <algorithm>
#include <memory>
#include <new>

#include "core/geometry/saturate.h"
#include "render/pre_render_record.h"
#include "render/render_commands.h"
#include "render/request_rect.h"
#include "vocabulary/param_indices.h"

using namespace pantoglide;

namespace {

// The layer's extent on one axis at the current downsampling, at least 1.
A_long DownsampledExtent(A_long full_size, const PF_RationalScale& scale) {
  const A_long den = std::max<A_long>(static_cast<A_long>(scale.den), 1);
  const double scaled =
      static_cast<double>(scale.num) * static_cast<double>(full_size) / static_cast<double>(den) +
      0.5;
  return std::max<A_long>(SaturateToInt32(scaled), 1);
}

}  // namespace

void DeletePreRenderRecord(void* pre_render_data) {
  delete static_cast<PreRenderRecord*>(pre_render_data);
}

PF_Err PreRender(PF_InData* in_data, PF_OutData* /*out_data*/, PF_ParamDef* /*params*/[],
                 PF_PreRenderExtra* extra) {
  // Without its record the smart render cannot render this frame. The record
  // is made first, so that a failure leaves every field the host sees as the
  // host gave it, and hands the host nothing it would later read as ours.
  std::unique_ptr<PreRenderRecord> record(new (std::nothrow) PreRenderRecord);
  if (record == nullptr) return PF_Err_OUT_OF_MEMORY;

  const A_long layer_width = DownsampledExtent(in_data->width, in_data->downsample_x);
  const A_long layer_height = DownsampledExtent(in_data->height, in_data->downsample_y);

  const PF_RenderRequest& request = extra->input->output_request;
  PF_PreRenderOutput& answer = *extra->output;
  answer.result_rect = ClampRequestToLayer(request.rect, layer_width, layer_height);
  answer.max_result_rect = PF_LRect{0, 0, layer_width, layer_height};
  answer.solid = false;

  PF_RenderRequest whole_layer = request;
  whole_layer.rect = PF_LRect{0, 0, layer_width, layer_height};
  PF_CheckoutResult granted{};
  const A_long time_step = in_data->time_step > 0 ? in_data->time_step : 1;
  // The result is not examined: a failed checkout leaves the zero rectangle,
  // and the host reports the failure again when the smart render asks for
  // the pixels.
  extra->cb->checkout_layer(in_data->effect_ref, PARAM_INPUT, 0, &whole_layer,
                            in_data->current_time, time_step, in_data->time_scale, &granted);

  record->input_rect = granted.result_rect;
  record->layer_width = layer_width;
  record->layer_height = layer_height;
  // From here on the host owns the record.
  answer.pre_render_data = record.release();
  answer.delete_pre_render_data_func = DeletePreRenderRecord;
  return PF_Err_NONE;
}
