// The effect's settings as users meet them, written once: the four controls
// and the shutter that blurs them. The plug-in's parameter setup turns the
// controls into the host's definitions; the command's options, the Python
// module's keywords and the frei0r filter's parameters read their names,
// units, ranges, defaults and help here, and check values with
// SettingProblem, so a value means the same and is refused with the same
// words wherever it is given. Ranges and defaults of the controls are
// stored in users' projects: keep them as they are.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "pantoglide/tiling_mode.h"

namespace pantoglide {

enum class Setting : int {
  kDistance,
  kDirection,
  kSpeed,
  kTiling,
  kShutterAngle,
  kShutterPhase,
  kSamples,
};

enum class SettingKind {
  kNumber,  // any finite value in the range
  kAngle,   // degrees; the effect holds them in 1/65536 degree steps
  kChoice,  // a tiling mode, given by name in any case
  kWhole,   // a whole number in the range
};

struct SettingSpec {
  Setting setting;
  const char* name;  // as the effect's controls show it
  const char* key;   // as code names it: a Python keyword; the command's option with '-'
  SettingKind kind;
  const char* unit;               // what a value counts, for help and messages; "" for a choice
  double min, max;                // the values accepted (an angle: those its fixed point holds)
  double slider_min, slider_max;  // a slider's own span, where the plug-in shows one
  double default_value;           // the plug-in's default; a choice's mode value
  const char* help;               // what the setting does, one sentence without a stop
};

inline constexpr SettingSpec kSettings[] = {
    {Setting::kDistance, "Distance", "distance", SettingKind::kNumber, "pixels", -30000.0, 30000.0,
     0.0, 2000.0, 0.0, "How far the picture moves"},
    {Setting::kDirection, "Direction", "direction", SettingKind::kAngle, "degrees", -32768.0,
     32768.0 - 1.0 / 65536.0, 0.0, 0.0, 90.0,
     "Where the picture moves, clockwise from up (90 is right)"},
    {Setting::kSpeed, "Speed", "speed", SettingKind::kNumber, "pixels per second", -30000.0,
     30000.0, -1000.0, 1000.0, 0.0, "How far the picture moves each second, along Direction"},
    {Setting::kTiling, "Tiling", "tiling", SettingKind::kChoice, "", TILING_OFF, TILING_SLIDE, 0.0,
     0.0, kDefaultTilingMode, "What fills the area the move uncovers"},
    {Setting::kShutterAngle, "Shutter Angle", "shutter_angle", SettingKind::kWhole, "degrees", 0.0,
     720.0, 0.0, 0.0, 180.0,
     "How long the shutter stays open, in degrees of a frame (360 is a whole frame, 0 no blur)"},
    {Setting::kShutterPhase, "Shutter Phase", "shutter_phase", SettingKind::kWhole, "degrees",
     -360.0, 360.0, 0.0, 0.0, -90.0,
     "Where the shutter opens, in degrees of a frame from the frame's time"},
    {Setting::kSamples, "Samples", "samples", SettingKind::kWhole, "samples", 1.0, 64.0, 0.0, 0.0,
     16.0, "Renders averaged per blurred frame"},
};
// The frame rate a render takes when nothing else gives one: the shutter's
// frames, the command's and the Python module's default.
inline constexpr int kDefaultFramesPerSecond = 24;

inline constexpr int kSettingCount = static_cast<int>(std::size(kSettings));

constexpr const SettingSpec& SettingSpecOf(Setting setting) {
  return kSettings[static_cast<int>(setting)];
}

constexpr bool SettingTableInOrder() {
  for (int i = 0; i < kSettingCount; ++i) {
    if (static_cast<int>(kSettings[i].setting) != i) return false;
  }
  return true;
}
static_assert(SettingTableInOrder(), "one row per setting, in the enum's order");

// What is wrong with `value` for the setting, as words that follow its name
// ("40000 is outside -30000 to 30000 pixels"); empty when the setting takes
// it. `as_given` is the value as the user wrote it, for the message; by
// default the value's shortest form.
std::string SettingProblem(Setting setting, double value, std::string_view as_given = {});

// The value's shortest decimal form ("0.5", "-30000", "nan").
std::string ShortestText(double value);

// The setting's range and default for help texts: "-30000 to 30000 pixels
// (default 0)"; for a choice its names and default ("off, repeat, mirror
// or slide (default repeat)"); for an angle any number of degrees.
std::string RangeAndDefaultText(Setting setting);

// The tiling mode by its name in any case ("Mirror", "mirror", "MIRROR").
std::optional<TilingMode> TilingModeNamed(std::string_view name);

// The modes' names as a list: "off, repeat, mirror or slide".
std::string TilingNamesText();

}  // namespace pantoglide
