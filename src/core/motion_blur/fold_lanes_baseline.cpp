// The blur's fold built for any x86-64 processor: none, the fold is a pixel at a time.
#define ZQ_FOLD_LANES kBaselineFoldLanes
#define ZQ_FOLD_NAMESPACE baseline
#define ZQ_TARGET_AVX2 0
#define ZQ_TARGET_AVX512 0
#include "core/motion_blur/fold_lanes.inc"
