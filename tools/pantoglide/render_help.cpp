/*
 * Builds the phrases that help and messages quote from the parameter and tiling tables, so their
 * wording follows the tables. Number shortens each parameter value for the range and default
 * texts.
 */
#include "render_help.h"

#include "vocabulary/param_table.h"

namespace cli {

std::string ModeNames(const std::vector<const TilingModeInfo*>& modes) {
  std::string names;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    // The last name is joined with " or ", the others with a comma: two names give "a or b", one
    // stands alone, and an empty list gives an empty string.
    if (i > 0) names += i + 1 == modes.size() ? " or " : ", ";
    names += modes[i]->name;
  }
  return names;
}

std::vector<const TilingModeInfo*> AllModes() {
  std::vector<const TilingModeInfo*> modes;
  for (const TilingModeInfo& mode : kTilingModes) modes.push_back(&mode);
  return modes;
}

namespace {

// The shortest decimal of a value the table holds: "90", "-30000", "0.5".
std::string Number(double v) {
  std::string text = std::to_string(v);
  // std::to_string writes six decimals: 0.5 comes as "0.500000" and is cut to "0.5", while 90
  // becomes "90." and loses its point next. The point keeps the zero of 90 from being trimmed.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

std::string RangeText(ParamIndex index) {
  const ParamSpec& spec = ParamSpecOf(index);
  std::string text;
  if (spec.valid_min < spec.valid_max) {
    text += ", " + Number(spec.valid_min) + ".." + Number(spec.valid_max);
  }
  return text + " (default " + DefaultText(index) + ")";
}

std::string DefaultText(ParamIndex index) { return Number(ParamSpecOf(index).default_value); }

std::string WholeRangeText(int low, int high, int fallback) {
  return std::to_string(low) + ".." + std::to_string(high) + " (default " +
         std::to_string(fallback) + ")";
}

std::string TilingChoicesText() {
  return ModeNames(AllModes()) + " (default " + TilingModeInfoOf(kDefaultTilingMode).name + ")";
}

}  // namespace cli
