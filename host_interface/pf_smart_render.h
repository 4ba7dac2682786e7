// Records of the host's smart pipeline: the pre-render request and answer,
// the layer checkout result, and the smart-render callbacks.
#pragma once

#include "host_interface/pf_records.h"

// Carries a frame through two steps, each handed to the effect as an extra record that points at
// an input and a callback table. In the first step the effect reads the output request, checks
// layers out under ids it picks, and answers with its result rectangles and, if it likes, a
// pre_render_data pointer. In the second it gets that pointer back and uses the same ids to fetch
// the pixels. The assertions at the end hold the records to fixed offsets.
struct PF_RenderRequest {
  PF_LRect rect;
  PF_Field field;
  PF_ChannelMask channel_mask;
  PF_Boolean preserve_rgb_of_zero_alpha;
  char unused[3];
  A_long reserved[4];
};

struct PF_PreRenderInput {
  PF_RenderRequest output_request;
  short bitdepth;
  const void* gpu_data;
  PF_GPU_Framework what_gpu;
  A_u_long device_index;
};

using PF_DeletePreRenderDataFunc = void (*)(void* pre_render_data);

struct PF_PreRenderOutput {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_Boolean solid;
  PF_Boolean reserved;
  // Sits at offset 34, right after the two one-byte fields; a type with 4-byte alignment would
  // move to 36.
  PF_RenderOutputFlags flags;
  void* pre_render_data;
  // Called by the host to free pre_render_data once it is done with it, so it must match the way
  // that block was allocated.
  PF_DeletePreRenderDataFunc delete_pre_render_data_func;
};

struct PF_CheckoutResult {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_RationalScale par;
  PF_Boolean solid;
  PF_Boolean reservedB[3];
  A_long ref_width;
  A_long ref_height;
  A_long reserved[6];
};

struct PF_PreRenderCallbacks {
  PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_idL,
                           const PF_RenderRequest* req, A_long what_time, A_long time_step,
                           A_u_long time_scale, PF_CheckoutResult* checkout_result);
  PF_Err (*GuidMixInPtr)(PF_ProgPtr effect_ref, A_u_long buf_sizeLu, const void* buf);
};

struct PF_PreRenderExtra {
  PF_PreRenderInput* input;
  PF_PreRenderOutput* output;
  PF_PreRenderCallbacks* cb;
};

// Differs from PF_PreRenderInput by the pre_render_data pointer, which moves gpu_data from 48 to
// 56; the two cannot be cast to each other.
struct PF_SmartRenderInput {
  PF_RenderRequest output_request;
  short bitdepth;
  void* pre_render_data;
  const void* gpu_data;
  PF_GPU_Framework what_gpu;
  A_u_long device_index;
};

struct PF_SmartRenderCallbacks {
  // The id must be one given to checkout_layer during this frame's pre-render. The pixels stay the
  // host's and are not to be used after checkin_layer_pixels.
  PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL,
                                  PF_EffectWorld** pixels);
  PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL);
  PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
};

struct PF_SmartRenderExtra {
  PF_SmartRenderInput* input;
  PF_SmartRenderCallbacks* cb;
};

// The rectangle takes 16 bytes, field and mask 4 each, the flag with its filler 4 and the reserved
// words 16: 44 in all. With an alignment of 4 there is no tail padding, so bitdepth follows at 44
// in both input records.
static_assert(sizeof(PF_RenderRequest) == 44 && alignof(PF_RenderRequest) == 4);
ZQ_PIN(PF_RenderRequest, rect, 0);
ZQ_PIN(PF_RenderRequest, field, 16);
ZQ_PIN(PF_RenderRequest, channel_mask, 20);
ZQ_PIN(PF_RenderRequest, preserve_rgb_of_zero_alpha, 24);
ZQ_PIN(PF_RenderRequest, unused, 25);
ZQ_PIN(PF_RenderRequest, reserved, 28);

static_assert(sizeof(PF_PreRenderInput) == 64 && alignof(PF_PreRenderInput) == 8);
ZQ_PIN(PF_PreRenderInput, bitdepth, 44);
ZQ_PIN(PF_PreRenderInput, gpu_data, 48);
ZQ_PIN(PF_PreRenderInput, what_gpu, 56);
ZQ_PIN(PF_PreRenderInput, device_index, 60);

static_assert(sizeof(PF_PreRenderOutput) == 56 && alignof(PF_PreRenderOutput) == 8);
ZQ_PIN(PF_PreRenderOutput, result_rect, 0);
ZQ_PIN(PF_PreRenderOutput, max_result_rect, 16);
ZQ_PIN(PF_PreRenderOutput, solid, 32);
ZQ_PIN(PF_PreRenderOutput, reserved, 33);
ZQ_PIN(PF_PreRenderOutput, flags, 34);
ZQ_PIN(PF_PreRenderOutput, pre_render_data, 40);
ZQ_PIN(PF_PreRenderOutput, delete_pre_render_data_func, 48);

static_assert(sizeof(PF_CheckoutResult) == 76 && alignof(PF_CheckoutResult) == 4);
ZQ_PIN(PF_CheckoutResult, max_result_rect, 16);
ZQ_PIN(PF_CheckoutResult, par, 32);
ZQ_PIN(PF_CheckoutResult, solid, 40);
ZQ_PIN(PF_CheckoutResult, reservedB, 41);
ZQ_PIN(PF_CheckoutResult, ref_width, 44);
ZQ_PIN(PF_CheckoutResult, ref_height, 48);
ZQ_PIN(PF_CheckoutResult, reserved, 52);

static_assert(sizeof(PF_PreRenderCallbacks) == 16);
ZQ_PIN(PF_PreRenderCallbacks, GuidMixInPtr, 8);
static_assert(sizeof(PF_PreRenderExtra) == 24);
ZQ_PIN(PF_PreRenderExtra, output, 8);
ZQ_PIN(PF_PreRenderExtra, cb, 16);

static_assert(sizeof(PF_SmartRenderInput) == 72 && alignof(PF_SmartRenderInput) == 8);
ZQ_PIN(PF_SmartRenderInput, bitdepth, 44);
ZQ_PIN(PF_SmartRenderInput, pre_render_data, 48);
ZQ_PIN(PF_SmartRenderInput, gpu_data, 56);
ZQ_PIN(PF_SmartRenderInput, what_gpu, 64);
ZQ_PIN(PF_SmartRenderInput, device_index, 68);

static_assert(sizeof(PF_SmartRenderCallbacks) == 24);
ZQ_PIN(PF_SmartRenderCallbacks, checkout_layer_pixels, 0);
ZQ_PIN(PF_SmartRenderCallbacks, checkin_layer_pixels, 8);
ZQ_PIN(PF_SmartRenderCallbacks, checkout_output, 16);
static_assert(sizeof(PF_SmartRenderExtra) == 16);
ZQ_PIN(PF_SmartRenderExtra, cb, 8);
