// The one choice of instruction set: what PANTOGLIDE_ISA may name, the line
// that refuses it, and the set a process then runs.
#include "pantoglide/instruction_set.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/layout/layout_lanes.h"
#include "core/motion_blur/fold_lanes.h"
#include "core/sampling/sampler_choice.h"

using namespace pantoglide;

namespace {

using Set = InstructionSet;

TEST(InstructionSet, TheVariableIsRefusedInOneLine) {
  const std::vector<Set> avx2_machine = {Set::kBaseline, Set::kAvx2};
  struct Case {
    const char* value;
    std::vector<Set> offered;
    std::string problem;
  };
  const Case cases[] = {
      {"", avx2_machine, ""},
      {"baseline", {Set::kBaseline}, ""},
      {"avx2", avx2_machine, ""},
      {"avx512", avx2_machine,
       "PANTOGLIDE_ISA=avx512: this processor does not offer it (it offers baseline, avx2)"},
      {"avx2",
       {Set::kBaseline},
       "PANTOGLIDE_ISA=avx2: this processor does not offer it (it offers baseline)"},
      {"AVX2", avx2_machine,
       "PANTOGLIDE_ISA=AVX2 names no instruction set (baseline, avx2, avx512)"},
      {"sse4", avx2_machine,
       "PANTOGLIDE_ISA=sse4 names no instruction set (baseline, avx2, avx512)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstructionSetProblem(c.value, c.offered), c.problem) << c.value;
  }
}

// Under PANTOGLIDE_ISA (the per-set runs of these tests set it), every
// family runs the named set; otherwise the widest the processor offers.
TEST(InstructionSet, EveryFamilyRunsTheChosenSet) {
  const Set in_use = InstructionSetInUse();
  EXPECT_TRUE(ProcessorOffers(in_use));
  EXPECT_TRUE(ProcessorOffers(Set::kBaseline));
  const char* value = std::getenv(kInstructionSetVariable);
  if (value != nullptr && *value != '\0') {
    EXPECT_EQ(InstructionSetName(in_use), std::string(value));
  } else {
    for (Set set : AllInstructionSets()) {
      if (ProcessorOffers(set)) {
        EXPECT_LE(static_cast<int>(set), static_cast<int>(in_use));
      }
    }
  }
  EXPECT_EQ(&SamplersForThisProcessor(), &SamplersFor(in_use));
  // Each set has its own code in every family.
  EXPECT_NE(&SamplersFor(Set::kAvx2), &SamplersFor(Set::kAvx512));
  EXPECT_NE(LayoutLanesFor(Set::kAvx2).rotate_bytes, LayoutLanesFor(Set::kAvx512).rotate_bytes);
  EXPECT_NE(motion_blur::FoldLanesFor(Set::kAvx2).fold8,
            motion_blur::FoldLanesFor(Set::kAvx512).fold8);
}

}  // namespace
