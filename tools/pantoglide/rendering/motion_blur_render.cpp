/*
 * Turns the texts of the three shutter options into a Shutter, checking each for its form and then
 * for its range; the first that fails ends the parse with a CliError naming the option.
 */
#include "rendering/motion_blur_render.h"

#include <cstdlib>

#include "cli_error.h"
#include "pantoglide/effect_settings.h"

using namespace pantoglide;

namespace cli {

namespace {

// A whole-numbered setting of the shutter: the text a whole decimal number,
// the value one the setting takes.
int ParseWholeSetting(const char* option, Setting setting, const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // strtol alone would accept leading blanks and a plus sign, so those are refused by character:
  // "-90" passes, " 90", "+90" and "90.5" do not.
  if (text.empty() || end != text.c_str() + text.size() ||
      text.find_first_of(" \t+xX.eE") != std::string::npos) {
    throw CliError(std::string(option) + ": '" + text + "' is not a whole number of " +
                   SettingSpecOf(setting).unit);
  }
  // The range is checked on the long, before the cast to int could change the value.
  const std::string problem = SettingProblem(setting, static_cast<double>(value), text);
  if (!problem.empty()) throw CliError(std::string(option) + ": " + problem);
  return static_cast<int>(value);
}

}  // namespace

motion_blur::Shutter ParseShutter(const std::string& angle, const std::string& phase,
                                  const std::string& samples) {
  motion_blur::Shutter shutter;
  shutter.angle = ParseWholeSetting("--shutter-angle", Setting::kShutterAngle, angle);
  shutter.phase = ParseWholeSetting("--shutter-phase", Setting::kShutterPhase, phase);
  shutter.samples = ParseWholeSetting("--samples", Setting::kSamples, samples);
  return shutter;
}

}  // namespace cli
