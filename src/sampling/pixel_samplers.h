// The per-pixel functions the host's iteration suites call for every output
// pixel, one per depth. The reference value is the frame's FrameSampling; the
// input pixel is never read.
#pragma once

#include "host_interface/pf_records.h"

PF_Err SamplePixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err SamplePixel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err SamplePixelFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out);
