/*
 * Builds help and message text from the effect's own tables, so ranges, defaults and mode names
 * are looked up there and not typed again here.
 */
#include "options/render_help.h"

using namespace pantoglide;

namespace cli {

std::string ModeNames(const std::vector<const TilingModeInfo*>& modes) {
  std::string names;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (i > 0) names += i + 1 == modes.size() ? " or " : ", ";
    names += modes[i]->name;
  }
  return names;
}

std::vector<const TilingModeInfo*> AllModes() {
  std::vector<const TilingModeInfo*> modes;
  // The loop variable is a reference, so the pointer leads into kTilingModes itself; the address
  // of a copy would dangle.
  for (const TilingModeInfo& mode : kTilingModes) modes.push_back(&mode);
  return modes;
}

std::string SettingHelp(Setting setting) {
  return std::string(SettingSpecOf(setting).help) + ": " + RangeAndDefaultText(setting);
}

std::string DefaultText(Setting setting) {
  const SettingSpec& spec = SettingSpecOf(setting);
  if (spec.kind == SettingKind::kChoice) {
    return TilingModeInfoOf(static_cast<std::int32_t>(spec.default_value)).name;
  }
  return ShortestText(spec.default_value);
}

}  // namespace cli
