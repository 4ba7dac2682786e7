// The host's callbacks: parameter checkout and check-in, parameter adding,
// and the smart pipeline's layer, pixel and output checkouts.
#include <algorithm>

#include "standalone_host/call_context.h"

namespace standalone_host {

namespace {

// Gives the effect its own copy of the definition kept from setup, with the value at what_time
// written over it. Every attempt is recorded before a fault returns, so a refused checkout still
// appears with its error.
PF_Err CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                     A_u_long time_scale, PF_ParamDef* param) {
  CallContext& context = CallContext::Of(effect_ref);
  PF_Err fault = context.Enter("checkout_param");
  if (fault == PF_Err_NONE) {
    // The range test comes first because index is used on the fault array. An index outside the
    // range gets PF_Err_INVALID_INDEX, and an error injected by call name takes precedence over
    // both.
    fault = index >= 0 && index < kParamCount ? context.faults->checkout_param_error[index]
                                              : PF_Err_INVALID_INDEX;
  }
  context.record->param_checkouts.push_back(
      ParamCheckout{index, what_time, time_step, time_scale, fault});
  if (fault != PF_Err_NONE) return fault;

  const std::vector<PF_ParamDef>& defs = context.host->param_defs();
  *param = index < static_cast<A_long>(defs.size()) ? defs[index] : PF_ParamDef{};
  const ParamValues values = context.ValuesAt(what_time, time_scale);
  // Refers to the entry pushed above, so nothing may be pushed to param_checkouts before the
  // switch has written through it. The layer case writes no value.
  double& given = context.record->param_checkouts.back().value;
  switch (index) {
    case PARAM_INPUT:
      param->param_type = PF_Param_LAYER;
      // The layer parameter carries whatever world the context holds now; CheckoutLayerPixels
      // fills it in.
      param->u.ld = context.input_world;
      break;
    case PARAM_DISTANCE:
      given = param->u.fs_d.value = values.distance;
      break;
    case PARAM_DIRECTION:
      param->u.ad.value = values.direction_fixed;
      given = DegreesFromFixed(values.direction_fixed);
      break;
    case PARAM_SPEED:
      given = param->u.fs_d.value = values.speed;
      break;
    case PARAM_TILING:
      param->u.pd.value = values.tiling;
      given = values.tiling;
      break;
  }
  // Keyed by the address of the effect's record, so the check-in must pass that same pointer. A
  // second checkout into a record still held replaces its index, and one check-in then ends both.
  context.checked_out[param] = index;
  return PF_Err_NONE;
}

PF_Err CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param) {
  CallContext& context = CallContext::Of(effect_ref);
  // A failed check-in still ends the checkout: the host has nothing to give
  // back, and the effect has no way to try again.
  const PF_Err fault = context.Enter("checkin_param");
  const auto found = context.checked_out.find(param);
  if (found == context.checked_out.end()) {
    // -1 marks a check-in of a record that isn't checked out, such as the second check-in of the
    // same one.
    context.record->param_checkins.push_back(-1);
  } else {
    context.record->param_checkins.push_back(found->second);
    context.checked_out.erase(found);
  }
  return fault != PF_Err_NONE ? fault : context.faults->checkin_param_error;
}

PF_Err AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
  CallContext& context = CallContext::Of(effect_ref);
  // A failure injected by call name returns before anything is stored, while one injected by
  // position below leaves the attempt in the record.
  if (const PF_Err fault = context.Enter("add_param"); fault != PF_Err_NONE) return fault;
  context.record->added_params.push_back(*def);
  context.record->add_param_indices.push_back(index);
  // Counted by attempts, so a refused parameter still takes its position.
  const std::size_t position = context.record->added_params.size();
  // The push came first, so positions start at 1: the first control added reads
  // add_param_error[1], in line with PARAM_DISTANCE. Slot 0 belongs to the input layer.
  if (position < kParamCount && context.faults->add_param_error[position] != PF_Err_NONE) {
    return context.faults->add_param_error[position];
  }
  // Receives accepted definitions alone, and is null outside parameter setup.
  if (context.added_params != nullptr) context.added_params->push_back(*def);
  return PF_Err_NONE;
}

// The pre-render half of the layer checkout: it settles which rectangle the effect gets and stores
// it under checkout_id, and CheckoutLayerPixels later turns that into pixels.
PF_Err CheckoutLayer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                     const PF_RenderRequest* request, A_long what_time, A_long time_step,
                     A_u_long time_scale, PF_CheckoutResult* result) {
  CallContext& context = CallContext::Of(effect_ref);
  context.record->layer_checkouts.push_back(
      LayerCheckout{index, checkout_id, *request, what_time, time_step, time_scale});
  if (const PF_Err fault = context.Enter("checkout_layer"); fault != PF_Err_NONE) return fault;
  if (context.faults->checkout_layer_error != PF_Err_NONE) {
    return context.faults->checkout_layer_error;
  }
  const A_long width = context.layer->width();
  const A_long height = context.layer->height();
  // The request is cut to the layer: on a 100 x 30 layer, a request from (-10, -5) to (50, 40) is
  // granted as (0, 0) to (50, 30).
  PF_LRect granted{std::max(request->rect.left, 0), std::max(request->rect.top, 0),
                   std::min(request->rect.right, width), std::min(request->rect.bottom, height)};
  // A request wholly outside the layer comes out of the cut inverted. With width 100 and a request
  // from 120 to 150, left is 120 and right 100; raising right to 120 makes the width zero instead
  // of negative.
  granted.right = std::max(granted.right, granted.left);
  granted.bottom = std::max(granted.bottom, granted.top);
  context.granted[checkout_id] = granted;
  result->result_rect = granted;
  // The whole layer, whatever was requested, so the effect can tell how far a larger request could
  // reach.
  result->max_result_rect = PF_LRect{0, 0, width, height};
  result->par = PF_RationalScale{1, 1};
  result->ref_width = width;
  result->ref_height = height;
  return PF_Err_NONE;
}

// The render half: needs a rectangle granted by CheckoutLayer under the same id, and otherwise
// fails with PF_Err_BAD_CALLBACK_PARAM.
PF_Err CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels) {
  CallContext& context = CallContext::Of(effect_ref);
  PF_Err fault = context.Enter("checkout_layer_pixels");
  if (fault == PF_Err_NONE) fault = context.faults->checkout_layer_pixels_error;
  // There are no pixels for a checkout the pre-render never made.
  const auto granted = context.granted.find(checkout_id);
  if (fault == PF_Err_NONE && granted == context.granted.end()) fault = PF_Err_BAD_CALLBACK_PARAM;
  if (fault != PF_Err_NONE) {
    // A failed checkout may leave anything behind; the effect must not use it.
    *pixels = &context.decoy_world;
    return fault;
  }
  // A view into the layer's own bytes, not a copy. The context has one input_world, so a second
  // checkout overwrites the world that an earlier pointer refers to.
  context.input_world = context.layer->SubWorld(granted->second);
  context.worlds[&context.input_world] = PixelFormatOf(context.layer->depth());
  context.record->pixel_checkouts.push_back(checkout_id);
  *pixels = context.faults->null_input ? nullptr : &context.input_world;
  return PF_Err_NONE;
}

// Releases nothing, since the world is only a view. The id is recorded even when the call is made
// to fail or the id was never checked out.
PF_Err CheckinLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id) {
  CallContext& context = CallContext::Of(effect_ref);
  const PF_Err fault = context.Enter("checkin_layer_pixels");
  context.record->pixel_checkins.push_back(checkout_id);
  return fault;
}

PF_Err CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output) {
  CallContext& context = CallContext::Of(effect_ref);
  // Counted before any fault, so this is the number of attempts, not of successes.
  ++context.record->output_checkouts;
  if (const PF_Err fault = context.Enter("checkout_output"); fault != PF_Err_NONE) return fault;
  if (context.faults->checkout_output_error != PF_Err_NONE) {
    return context.faults->checkout_output_error;
  }
  *output = context.faults->null_output ? nullptr : context.output_world;
  return PF_Err_NONE;
}

// These tables are shared by every command and hold no state; each callback finds its command
// through effect_ref. The second pre-render slot is null.
PF_PreRenderCallbacks kPreRenderCallbacks{CheckoutLayer, nullptr};
PF_SmartRenderCallbacks kSmartRenderCallbacks{CheckoutLayerPixels, CheckinLayerPixels,
                                              CheckoutOutput};

}  // namespace

PF_InteractCallbacks InteractCallbacks() {
  // Value-initialised, so a callback not assigned below is null.
  PF_InteractCallbacks callbacks{};
  callbacks.checkout_param = CheckoutParam;
  callbacks.checkin_param = CheckinParam;
  callbacks.add_param = AddParam;
  return callbacks;
}
PF_PreRenderCallbacks* PreRenderCallbacks() { return &kPreRenderCallbacks; }
PF_SmartRenderCallbacks* SmartRenderCallbacks() { return &kSmartRenderCallbacks; }

// An animation takes precedence over the request's fixed values. Commands that run without a
// request get the default values.
ParamValues CallContext::ValuesAt(A_long what_time, A_u_long time_scale) const {
  if (request == nullptr) return ParamValues{};
  if (request->animation) return request->animation(what_time, time_scale);
  return request->values;
}

}  // namespace standalone_host
