// The blur's fold built for AVX-512 (F, BW, DQ, VL).
#define ZQ_FOLD_LANES kAvx512FoldLanes
#define ZQ_FOLD_NAMESPACE avx512
#define ZQ_TARGET_AVX2 1
#define ZQ_TARGET_AVX512 1
#include "core/motion_blur/fold_lanes.inc"
