// Other programs run to their end without a shell (so that no argument can
// change the command), with what they print captured: Slurm's sbatch,
// scontrol and friends.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct ProgramResult {
  bool started = false;  // false: no such program on the PATH
  int exit_status = -1;  // its exit status; -1 when a signal ended it
  std::string output;    // its standard output
  std::string errors;    // its standard error
};

// `args` starts with the program, found on the PATH.
ProgramResult RunProgram(std::vector<std::string> args);

// True when `program` is an executable file in a folder of the PATH.
bool OnPath(const std::string& program);

}  // namespace cli
