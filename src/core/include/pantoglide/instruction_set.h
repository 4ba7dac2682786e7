// The instruction sets the core's accelerated code is built for, and the
// one a process runs. Every family of that code (the per-pixel samplers,
// the row kernels, the layout conversions, the blur's fold) is built once
// per set, each copy in a namespace of its own, and draws from this one
// choice: the widest set the processor offers, or the one PANTOGLIDE_ISA
// names (for tests and benchmarks).
#pragma once

#include <string>
#include <vector>

namespace pantoglide {

// Narrowest first: a set runs wherever a later one does. Another
// architecture's sets would follow under their own names.
enum class InstructionSet {
  kBaseline,  // any x86-64 processor (SSE2), and any other architecture
  kAvx2,      // AVX2, without FMA
  kAvx512,    // AVX-512 F, BW, DQ and VL, without FMA
};

inline constexpr const char* kInstructionSetVariable = "PANTOGLIDE_ISA";

// "baseline", "avx2", "avx512": the names the variable takes.
const char* InstructionSetName(InstructionSet set);
std::vector<InstructionSet> AllInstructionSets();

// Whether this processor (and its system) can run code built for `set`.
bool ProcessorOffers(InstructionSet set);

// The set every family runs in this process, chosen on first use: the one
// PANTOGLIDE_ISA names when the processor offers it, otherwise the widest
// the processor offers (a named set it lacks would crash the process, so it
// is never run).
InstructionSet InstructionSetInUse();

// Why PANTOGLIDE_ISA cannot be followed, in one line, or empty when it is
// unset or names a set the processor offers. The programs around the core
// refuse to start on it.
std::string InstructionSetProblem();
// The same for a value of the variable and the sets a processor offers.
std::string InstructionSetProblem(const std::string& value,
                                  const std::vector<InstructionSet>& offered);

}  // namespace pantoglide
