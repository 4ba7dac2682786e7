// Texts the command's help and messages build from the effect's tables: the
// controls' ranges and the tiling modes' names.
#pragma once

#include <string>
#include <vector>

#include "core/geometry/tiling_mode.h"
#include "vocabulary/param_indices.h"

namespace cli {

// The names of a list of modes, for messages: "a, b or c".
std::string ModeNames(const std::vector<const TilingModeInfo*>& modes);
// Every mode, in the menu's order.
std::vector<const TilingModeInfo*> AllModes();

// Help texts from the effect's parameter table: ", -30000..30000 (default 0)",
// and the tiling names with the default.
std::string RangeText(ParamIndex index);
// A control's default as the command line writes it: "0", "90".
std::string DefaultText(ParamIndex index);
// A whole-number setting's range and default: "0..720 (default 180)".
std::string WholeRangeText(int low, int high, int fallback);
std::string TilingChoicesText();

}  // namespace cli
