// What the smart pre-render of a frame hands, through the host, to the smart
// render of the same frame.
#pragma once

#include "host_interface/pf_basic_types.h"

struct PreRenderRecord {
  PF_LRect input_rect;  // the layer area the host granted for the input
  A_long layer_width;   // the layer's size at the current downsampling, at least 1
  A_long layer_height;
};

// The host frees the record through this once it is done with the frame.
void DeletePreRenderRecord(void* pre_render_data);
