// The blur's fold built for AVX2.
#define ZQ_FOLD_LANES kAvx2FoldLanes
#define ZQ_FOLD_NAMESPACE avx2
#define ZQ_TARGET_AVX2 1
#define ZQ_TARGET_AVX512 0
#include "core/motion_blur/fold_lanes.inc"
