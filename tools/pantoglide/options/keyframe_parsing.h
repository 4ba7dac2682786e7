// Keyframed option values: "--distance 10.5" is a constant, and
// "--distance 0@0,240@2s:ease,300@60f:hold" animates it, in the key syntax
// every front end reads (core/animation/key_syntax.h).
#pragma once

#include <string>

#include "core_names.h"
#include "options/option_parsing.h"

namespace cli {

// The option's track of the setting at `rate`, or a CliError naming the option.
Track ParseTrack(const char* option, Setting setting, const std::string& text,
                 const FrameRate& rate);

// A number that must be finite.
double ParseNumber(const std::string& option, const std::string& text);

}  // namespace cli
