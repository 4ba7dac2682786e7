/*
 * Decides which instruction set the program runs with, from an environment variable and what the
 * processor reports. InstructionSetInUse makes that choice on its first call and keeps it for the
 * life of the process. A variable that can't be honoured doesn't stop the choice, which falls back
 * on the widest set offered; InstructionSetProblem is the separate way to learn why, as text that
 * is empty when there is nothing to report.
 */
#include "pantoglide/instruction_set.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace pantoglide {

namespace {

// The match is exact, case included: "avx2" is found, "AVX2" is not.
std::optional<InstructionSet> Named(const char* name) {
  for (InstructionSet set : AllInstructionSets()) {
    if (std::strcmp(name, InstructionSetName(set)) == 0) return set;
  }
  return std::nullopt;
}

InstructionSet WidestOffered() {
  InstructionSet widest = InstructionSet::kBaseline;
  for (InstructionSet set : AllInstructionSets()) {
    // The last set offered wins, so this relies on AllInstructionSets listing the sets from
    // narrowest to widest.
    if (ProcessorOffers(set)) widest = set;
  }
  return widest;
}

InstructionSet Choose() {
  const char* value = std::getenv(kInstructionSetVariable);
  // A variable that is set but empty counts as not set, here and in InstructionSetProblem.
  if (value != nullptr && *value != '\0') {
    const std::optional<InstructionSet> named = Named(value);
    if (named && ProcessorOffers(*named)) return *named;
  }
  return WidestOffered();
}

}  // namespace

const char* InstructionSetName(InstructionSet set) {
  switch (set) {
    case InstructionSet::kBaseline:
      return "baseline";
    case InstructionSet::kAvx2:
      return "avx2";
    case InstructionSet::kAvx512:
      return "avx512";
  }
  return "baseline";
}

std::vector<InstructionSet> AllInstructionSets() {
  // Keep this order, narrowest first: WidestOffered depends on it, and messages list the names in
  // it.
  return {InstructionSet::kBaseline, InstructionSet::kAvx2, InstructionSet::kAvx512};
}

bool ProcessorOffers(InstructionSet set) {
  if (set == InstructionSet::kBaseline) return true;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // The compilers' checks include the system's saving of the wider registers.
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  if (set == InstructionSet::kAvx2) return avx2;
  // All four AVX-512 parts are required, because the samplers for that set are built with F, BW,
  // DQ and VL; a processor with only some of them gets AVX2 or the baseline.
  return avx2 && __builtin_cpu_supports("avx512f") != 0 &&
         __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512dq") != 0 &&
         __builtin_cpu_supports("avx512vl") != 0;
#else
  return false;
#endif
}

InstructionSet InstructionSetInUse() {
  // Chosen once and never changed: every thread reads the same set.
  static const InstructionSet chosen = Choose();
  return chosen;
}

std::string InstructionSetProblem() {
  const char* value = std::getenv(kInstructionSetVariable);
  if (value == nullptr) return {};
  std::vector<InstructionSet> offered;
  for (InstructionSet set : AllInstructionSets()) {
    if (ProcessorOffers(set)) offered.push_back(set);
  }
  return InstructionSetProblem(value, offered);
}

// Works from its arguments alone, so any processor can be described. With the value "avx512" and
// baseline and avx2 offered, the name is known but not in the list, and the text ends "(it offers
// baseline, avx2)".
std::string InstructionSetProblem(const std::string& value,
                                  const std::vector<InstructionSet>& offered) {
  if (value.empty()) return {};
  auto listed = [](const std::vector<InstructionSet>& sets) {
    std::string names;
    for (InstructionSet set : sets) {
      names += names.empty() ? "" : ", ";
      names += InstructionSetName(set);
    }
    return names;
  };
  const std::string setting = std::string(kInstructionSetVariable) + "=" + value;
  const std::optional<InstructionSet> named = Named(value.c_str());
  // An unknown name is answered with every set's name, a known one that is not offered with the
  // offered names only.
  if (!named) return setting + " names no instruction set (" + listed(AllInstructionSets()) + ")";
  for (InstructionSet set : offered) {
    if (set == *named) return {};
  }
  return setting + ": this processor does not offer it (it offers " + listed(offered) + ")";
}

}  // namespace pantoglide
