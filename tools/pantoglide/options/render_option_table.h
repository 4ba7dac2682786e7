// The render's options in one table, a row of facts each (as ffmpeg's
// AVOption rows are): its name, where its value goes, what it does, the
// names or the range of values it takes, its default and how `farm` passes
// it on. `render` and `farm` parse by it (CLI11 checks the names and
// ranges), --help shows it, and `farm` reads from it how each option
// reaches the jobs it submits. A new option is one row here and one field
// of RenderOptions, whose initial value is its default.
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
  std::string help;  // what it does; the names, range and default follow in --help
  FarmUse farm = FarmUse::kEachTask;
  // Another option (earlier in the table) it needs, or cannot go with.
  std::string needs = {};  // "--motion-blur", or empty
  std::string excludes = {};
  std::vector<std::string> choices = {};  // the only values it takes, when given
  int min = 0, max = 0;                   // a whole number it must lie in, when max > min
  // Its default in words, where that is not RenderOptions' initial value
  // ("the input's").
  std::string default_text = {};
};

// The values of a list, as help and messages write them: "a, b or c".
std::string Listed(const std::vector<std::string>& names);

// The row's help as --help shows it: what the option does, the values it
// takes and its default.
std::string HelpOf(const RenderOptionSpec& spec);

// Every render option, in the order --help lists them.
const std::vector<RenderOptionSpec>& RenderOptionTable();

// The row of "--name", or of an argument "--name=value"; null when none.
const RenderOptionSpec* RenderOptionOf(std::string_view argument);

}  // namespace cli
