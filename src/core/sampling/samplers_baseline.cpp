// The samplers for any x86-64 processor (SSE2).
#define ZQ_SAMPLER_SET kBaselineSamplers
#define ZQ_SAMPLER_NAMESPACE baseline
#define ZQ_TARGET_AVX2 0
#define ZQ_TARGET_AVX512 0
#include "core/sampling/samplers.inc"
