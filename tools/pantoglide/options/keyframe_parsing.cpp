/*
 * Puts the library's text parsers behind the command line's error type: one reports failure by
 * returning false, the other by a non-empty problem text, and both become a CliError that starts
 * with the option's name.
 */
#include "options/keyframe_parsing.h"

#include "cli_error.h"
#include "pantoglide/key_syntax.h"

using namespace pantoglide;

namespace cli {

double ParseNumber(const std::string& option, const std::string& text) {
  double value = 0.0;
  if (!ParseFiniteNumber(text, &value)) {
    throw CliError(option + ": '" + text + "' is not a finite decimal number");
  }
  return value;
}

Track ParseTrack(const char* option, Setting setting, const std::string& text,
                 const FrameRate& rate) {
  Track track;
  const std::string problem = ParseTrackText(setting, text, rate.num, rate.den, &track);
  if (!problem.empty()) throw CliError(std::string(option) + ": " + problem);
  return track;
}

}  // namespace cli
