// The per-pixel functions the host's iteration suites call for every output
// pixel, one per depth. The reference value is the frame's SamplerState; the
// input pixel is never read.
#pragma once

#include <cstdint>

#include "geometry/sampler_state.h"
#include "host_interface/pf_records.h"

PF_Err SamplePixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err SamplePixel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err SamplePixelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out);

// The exact 8-bit blend at layer position (x, y), which the faster 8-bit
// samplers fall back on wherever their own result could differ from it.
void BlendPixel8(const SamplerState& s, std::int32_t x, std::int32_t y, PF_Pixel8* out);
