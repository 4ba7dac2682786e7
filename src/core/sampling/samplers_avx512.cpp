// The samplers built for AVX-512 (F, BW, DQ, VL), without FMA. Only chosen
// on processors that report all four; samplers.inc builds them, and only
// them, for AVX-512.
#define ZQ_SAMPLER_SET kAvx512Samplers
#define ZQ_SAMPLER_NAMESPACE avx512
#define ZQ_TARGET_AVX2 1
#define ZQ_TARGET_AVX512 1
#include "core/sampling/samplers.inc"
