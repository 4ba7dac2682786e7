// Texts the command's help and messages build from the effect's tables: the
// settings' ranges and the tiling modes' names.
#pragma once

#include <string>
#include <vector>

#include "core_names.h"

namespace cli {

// The names of a list of modes, for messages: "a, b or c".
std::string ModeNames(const std::vector<const TilingModeInfo*>& modes);
// Every mode, in the menu's order.
std::vector<const TilingModeInfo*> AllModes();

// An effect setting's help from the settings table: what it does, its range
// and its default ("How far the picture moves: -30000 to 30000 pixels
// (default 0)").
std::string SettingHelp(Setting setting);
// A setting's default as the command line writes it: "0", "90", "repeat".
std::string DefaultText(Setting setting);

}  // namespace cli
