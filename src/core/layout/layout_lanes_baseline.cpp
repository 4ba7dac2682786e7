// The layout conversions built for any x86-64 processor (SSE2).
#define ZQ_LAYOUT_LANES kBaselineLayoutLanes
#define ZQ_LAYOUT_NAMESPACE baseline
#define ZQ_TARGET_AVX2 0
#define ZQ_TARGET_AVX512 0
#include "core/layout/layout_lanes.inc"
