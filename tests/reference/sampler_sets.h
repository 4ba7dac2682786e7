// The faster sampler sets this processor can run, named, for the tests and
// the fuzzer that hold each of them to the plain samplers.
#pragma once

#include <vector>

#include "core/sampling/sampler_choice.h"

using namespace pantoglide;

struct NamedSamplerSet {
  const char* name;
  const SamplerSet* set;
};

inline std::vector<NamedSamplerSet> RunnableSamplerSets() {
  std::vector<NamedSamplerSet> sets{{"baseline", &kBaselineSamplers}};
  if (ProcessorHasAvx2()) sets.push_back({"AVX2", &kAvx2Samplers});
  return sets;
}
