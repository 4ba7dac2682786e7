// `pantoglide farm`: a render split into chunks of frames, submitted to a
// Slurm cluster as one array job whose tasks each run `pantoglide render`
// on their own frames; a video is encoded by one more job once every task
// has succeeded. `pantoglide farm status` reads Slurm's own view of the jobs
// and the output folder.
#pragma once

#include <string>
#include <vector>

#include "rendering/render_command.h"

namespace cli {

struct FarmOptions {
  int chunk = 24;  // frames per array task
  std::string partition, time, mem;
  int cpus_per_task = 0;                 // 0: the cluster's default
  std::vector<std::string> sbatch_args;  // passed to sbatch as they are
  bool dry_run = false;
  // The render options given, as "--name=value" (flags "--name"): each
  // reaches the jobs as its row of the option table says.
  std::vector<std::string> render_args;
};

int RunFarm(const RenderOptions& render, const FarmOptions& farm);

// TARGET: a farmed render's OUTPUT, or one of its job ids.
int RunFarmStatus(const std::string& target);

}  // namespace cli
