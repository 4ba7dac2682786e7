// The one way a control's keys are written, wherever they are given (the
// command's options, the Python module's keywords): "10.5" is a constant,
// and "0@0,240@2s:ease,300@60f:hold" animates the control. Each key is
// VALUE@TIME[:linear|hold|ease]; TIME is in seconds (a bare number or an
// "s" suffix) or in frames ("f", at the render's rate); the kind says how
// the value moves on to the next key (linear by default). Values are
// checked as the effect's settings are, Tiling's by name, in any case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pantoglide/effect_settings.h"
#include "pantoglide/move_tracks.h"

namespace pantoglide {

// The track `text` writes for one of the four controls, at rate_num /
// rate_den frames per second (for times in frames). Returns what is wrong,
// in words that follow the control's name ("'abc' is not a finite decimal
// number"), and leaves `track` as it was; empty when `track` is set.
std::string ParseTrackText(Setting setting, std::string_view text, std::int64_t rate_num,
                           std::int64_t rate_den, Track* track);

// A decimal number that must be finite (no hexadecimal, no infinities);
// false when `text` is not one.
bool ParseFiniteNumber(std::string_view text, double* value);

}  // namespace pantoglide
