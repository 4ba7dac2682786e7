// The faster sampler sets this processor can run, named, for the tests and
// the fuzzer that hold each of them to the plain samplers.
#pragma once

#include <vector>

#include "core/sampling/sampler_choice.h"
#include "pantoglide/instruction_set.h"

using namespace pantoglide;

struct NamedSamplerSet {
  const char* name;
  const SamplerSet* set;
};

inline std::vector<NamedSamplerSet> RunnableSamplerSets() {
  std::vector<NamedSamplerSet> sets;
  for (InstructionSet target : AllInstructionSets()) {
    if (ProcessorOffers(target)) sets.push_back({InstructionSetName(target), &SamplersFor(target)});
  }
  return sets;
}
