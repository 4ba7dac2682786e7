// The part of a requested rectangle the effect produces: the request clamped
// to the layer. The pre-render answers with it, and the smart render places
// the output buffer by its top-left corner.
#pragma once

#include <algorithm>

#include "host_interface/pf_basic_types.h"

// `left` and `top` are only raised to 0, `right` and `bottom` only lowered
// to the tile's size; nothing else is done, so a request wholly outside the
// layer comes back inside out, as the host gave it.
inline PF_LRect ClampRequestToLayer(const PF_LRect& request, A_long layer_width,
                                    A_long layer_height) {
  return PF_LRect{std::max<A_long>(request.left, 0), std::max<A_long>(request.top, 0),
                  std::min(request.right, layer_width), std::min(request.bottom, layer_height)};
}
