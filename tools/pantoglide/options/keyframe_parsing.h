// Keyframed option values: "--distance 10.5" is a constant, and
// "--distance 0@0,240@2s:ease,300@60f:hold" animates it. Each key is
// VALUE@TIME[:linear|hold|ease]; TIME is in seconds (a bare number or an
// "s" suffix) or in frames ("f"); the kind says how the value moves on to
// the next key (linear by default).
#pragma once

#include <functional>
#include <string>

#include "options/option_parsing.h"
#include "standalone_host/animation.h"

namespace cli {

// `value_of` turns one value's text into its number, or throws.
standalone_host::Track ParseTrack(const std::string& option, const std::string& text,
                                  const FrameRate& rate,
                                  const std::function<double(const std::string&)>& value_of);

// A number that must be finite.
double ParseNumber(const std::string& option, const std::string& text);

}  // namespace cli
