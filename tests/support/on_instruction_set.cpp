// Runs a test program with PANTOGLIDE_ISA set to one instruction set, so
// that every render it makes goes through that set's code. Where the
// processor lacks the set, it says so and exits 77, which ctest reports as
// not run.
//
//     on_instruction_set SET PROGRAM [ARGUMENT...]
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pantoglide/instruction_set.h"

using namespace pantoglide;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: on_instruction_set SET PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const std::string name = argv[1];
  for (InstructionSet set : AllInstructionSets()) {
    if (name != InstructionSetName(set)) continue;
    if (!ProcessorOffers(set)) {
      std::printf("%s: not run, this processor does not offer it\n", name.c_str());
      return 77;
    }
    setenv(kInstructionSetVariable, name.c_str(), 1);
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "on_instruction_set: cannot run %s: %s\n", argv[2], std::strerror(errno));
    return 2;
  }
  std::fprintf(stderr, "on_instruction_set: %s is no instruction set\n", name.c_str());
  return 2;
}
