// The layout conversions built for AVX2.
#define ZQ_LAYOUT_LANES kAvx2LayoutLanes
#define ZQ_LAYOUT_NAMESPACE avx2
#define ZQ_TARGET_AVX2 1
#define ZQ_TARGET_AVX512 0
#include "core/layout/layout_lanes.inc"
