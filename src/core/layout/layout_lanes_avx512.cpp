// The layout conversions built for AVX-512 (F, BW, DQ, VL).
#define ZQ_LAYOUT_LANES kAvx512LayoutLanes
#define ZQ_LAYOUT_NAMESPACE avx512
#define ZQ_TARGET_AVX2 1
#define ZQ_TARGET_AVX512 1
#include "core/layout/layout_lanes.inc"
