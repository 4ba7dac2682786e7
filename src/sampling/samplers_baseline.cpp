// The samplers for any x86-64 processor (SSE2).
#define ZQ_SAMPLER_SET kBaselineSamplers
#include "sampling/samplers.inc"
