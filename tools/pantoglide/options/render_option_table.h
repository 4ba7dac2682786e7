// The render's options in one table: `render` and `farm` take them from it
// (the same names, meanings and checks), --help shows its texts, and `farm`
// reads from it how each one reaches the jobs it submits. A new option is
// one row here and one field of RenderOptions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rendering/render_command.h"

namespace cli {

// How `farm` passes an option given to it on to the jobs it submits.
enum class FarmUse {
  kEachTask,          // every task's render takes it as given
  kEachTaskAsPath,    // a file: every task takes its absolute path
  kFramesOfTask,      // the farm sets it for each task (its frames, --force or --resume)
  kPicturesNotVideo,  // tasks rendering pictures take it; a video's tasks write
                      // frames as rendered and the encode takes it from the plan
  kTasksAndEncode,    // every task, and the encode of a video
  kEncodeOnly,        // only the encode of a video, as the plan resolved it
};

// Where an option's value goes in RenderOptions.
using RenderOptionField =
    std::variant<std::string RenderOptions::*, std::optional<std::string> RenderOptions::*,
                 std::optional<long long> RenderOptions::*, long long RenderOptions::*,
                 int RenderOptions::*, std::optional<int> RenderOptions::*,
                 std::optional<double> RenderOptions::*, bool RenderOptions::*>;

struct RenderOptionSpec {
  std::string name;  // "--distance"
  RenderOptionField field;
  std::string help;
  FarmUse farm = FarmUse::kEachTask;
  // Another option (earlier in the table) it needs, or cannot go with.
  std::string needs = {};  // "--motion-blur", or empty
  std::string excludes = {};
  int min = 0, max = 0;  // a range it must lie in, when max > min
};

// Every render option, in the order --help lists them.
const std::vector<RenderOptionSpec>& RenderOptionTable();

// The row of "--name", or of an argument "--name=value"; null when none.
const RenderOptionSpec* RenderOptionOf(std::string_view argument);

}  // namespace cli
