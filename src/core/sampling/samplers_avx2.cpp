// The samplers built for AVX2, without FMA (every product is rounded on its
// own, as the plain blend's are). Only chosen on processors that report
// AVX2; samplers.inc builds them, and only them, for AVX2.
#define ZQ_SAMPLER_SET kAvx2Samplers
#define ZQ_SAMPLER_NAMESPACE avx2
#define ZQ_TARGET_AVX2 1
#define ZQ_TARGET_AVX512 0
#include "core/sampling/samplers.inc"
