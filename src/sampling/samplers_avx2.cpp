// The samplers built with AVX2, without FMA (every product is rounded on its
// own, as the plain blend's are). Only chosen on processors that report
// AVX2; compiled with -mavx2 alone.
#define ZQ_SAMPLER_SET kAvx2Samplers
#include "sampling/samplers.inc"
