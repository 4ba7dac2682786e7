/*
 * Checks setting values against their specs and writes the text that describes settings, ranges
 * and tiling modes. SettingProblem and RangeAndDefaultText each choose their wording by the spec's
 * kind, and both take plain ranges from RangeText and mode names from TilingNamesText, so an error
 * and a description state the same limits. An empty string from SettingProblem means that the
 * value is accepted. Nothing here keeps state between calls.
 */
#include "pantoglide/effect_settings.h"

#include <charconv>
#include <cmath>

#include "pantoglide/fixed_angle.h"

namespace pantoglide {

std::string ShortestText(double value) {
  // Handled before to_chars so that the wording is fixed here: a NaN's sign is dropped, an
  // infinity's is kept.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Without a precision, to_chars writes the fewest digits that read back as the same double, at
  // most 24 characters, so 32 always suffice. It adds no terminating zero, which is why the string
  // is built up to result.ptr.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof(text), value);
  return std::string(text, result.ptr);
}

namespace {

std::string WithUnit(const std::string& text, const SettingSpec& spec) {
  return *spec.unit == '\0' ? text : text + " " + spec.unit;
}

std::string RangeText(const SettingSpec& spec) {
  return WithUnit(ShortestText(spec.min) + " to " + ShortestText(spec.max), spec);
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string SettingProblem(Setting setting, double value, std::string_view as_given) {
  const SettingSpec& spec = SettingSpecOf(setting);
  const std::string shown = as_given.empty() ? ShortestText(value) : std::string(as_given);
  // Must come before the range test at the end: NaN compares false with both limits and would pass
  // there as a valid number.
  if (!std::isfinite(value)) return shown + " is not a finite number";
  switch (spec.kind) {
    case SettingKind::kAngle:
      // An angle is limited by what the fixed-point conversion accepts, not by the spec's min and
      // max.
      if (!FixedFromDegrees(value)) {
        return WithUnit(shown, spec) + " is beyond what the effect's angle holds (about ±32768)";
      }
      return {};
    case SettingKind::kChoice:
      if (value != std::floor(value) || !(value >= spec.min && value <= spec.max)) {
        return shown + " is not one of the modes " + TilingNamesText();
      }
      return {};
    case SettingKind::kWhole:
      if (value != std::floor(value)) return shown + " is not a whole number of " + spec.unit;
      break;
    case SettingKind::kNumber:
      break;
  }
  if (value < spec.min || value > spec.max) return shown + " is outside " + RangeText(spec);
  return {};
}

std::string RangeAndDefaultText(Setting setting) {
  const SettingSpec& spec = SettingSpecOf(setting);
  switch (spec.kind) {
    case SettingKind::kChoice:
      return TilingNamesText() + " (default " +
             TilingModeInfoOf(static_cast<std::int32_t>(spec.default_value)).name + ")";
    case SettingKind::kAngle:
      return std::string(spec.unit) + ", up to about ±32768 (default " +
             ShortestText(spec.default_value) + ")";
    case SettingKind::kNumber:
    case SettingKind::kWhole:
      break;
  }
  return RangeText(spec) + " (default " + ShortestText(spec.default_value) + ")";
}

std::optional<TilingMode> TilingModeNamed(std::string_view name) {
  for (const TilingModeInfo& info : kTilingModes) {
    if (SameIgnoringCase(name, info.name)) return info.mode;
  }
  return std::nullopt;
}

std::string TilingNamesText() {
  std::string text;
  for (int i = 0; i < kTilingModeCount; ++i) {
    // The last name is joined by "or", the others by commas: three modes A, B and C give "A, B or
    // C".
    if (i > 0) text += i + 1 == kTilingModeCount ? " or " : ", ";
    text += kTilingModes[i].name;
  }
  return text;
}

}  // namespace pantoglide
