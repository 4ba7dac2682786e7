// The settings table's checker, names and the values users' projects hold,
// with the words every front end shows.
#include "pantoglide/effect_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vocabulary/param_table.h"

using namespace pantoglide;

namespace {

// Pins the exact messages, names and stored numbers that users meet. SettingProblem is fed values
// at and just past each limit, and an empty answer means the value is accepted. The other tests
// check the tiling names, the help texts and the ParamSpec entries for the host's controls, so
// changing a limit or a default in the table shows up here as a failed comparison.
TEST(EffectSettings, ProblemsInTheWordsEveryFrontEndShows) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    Setting setting;
    // Limits are inclusive. The angle is 16.16 fixed point: 32767.99999 * 65536 still rounds to
    // 2147483647, the largest 32-bit value, while 32768 would need one more. Infinity is reported
    // as not finite, not as out of range, so that check comes first.
    double value;
    // When present, this spelling is quoted in the message, so 4e4 stays "4e4". When empty, the
    // number is written out, as with -40000.
    const char* as_given;
    const char* problem;  // "" when the setting takes the value
  } cases[] = {
      {Setting::kDistance, 30000.0, "", ""},
      {Setting::kDistance, -30000.0, "", ""},
      {Setting::kDistance, 30000.5, "", "30000.5 is outside -30000 to 30000 pixels"},
      {Setting::kDistance, 4e4, "4e4", "4e4 is outside -30000 to 30000 pixels"},
      {Setting::kSpeed, -40000.0, "", "-40000 is outside -30000 to 30000 pixels per second"},
      {Setting::kSpeed, nan, "", "nan is not a finite number"},
      {Setting::kDirection, -32768.0, "", ""},
      {Setting::kDirection, 32767.99999, "", ""},
      {Setting::kDirection, 32768.0, "",
       "32768 degrees is beyond what the effect's angle holds (about ±32768)"},
      {Setting::kDirection, 1e300, "",
       "1e+300 degrees is beyond what the effect's angle holds "
       "(about ±32768)"},
      {Setting::kTiling, TILING_OFF, "", ""},
      {Setting::kTiling, TILING_SLIDE, "", ""},
      {Setting::kTiling, 5.0, "", "5 is not one of the modes off, repeat, mirror or slide"},
      {Setting::kTiling, 2.5, "", "2.5 is not one of the modes off, repeat, mirror or slide"},
      {Setting::kShutterAngle, 720.0, "", ""},
      {Setting::kShutterAngle, 721.0, "", "721 is outside 0 to 720 degrees"},
      {Setting::kShutterAngle, 180.5, "", "180.5 is not a whole number of degrees"},
      {Setting::kShutterPhase, -361.0, "", "-361 is outside -360 to 360 degrees"},
      {Setting::kSamples, 0.0, "", "0 is outside 1 to 64 samples"},
      {Setting::kSamples, 64.0, "", ""},
      {Setting::kSamples, -std::numeric_limits<double>::infinity(), "",
       "-inf is not a finite number"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SettingProblem(c.setting, c.value, c.as_given), c.problem)
        << SettingSpecOf(c.setting).name << " " << c.value;
  }
}

TEST(EffectSettings, TilingByNameInAnyCase) {
  EXPECT_EQ(TilingModeNamed("mirror"), TILING_MIRROR);
  EXPECT_EQ(TilingModeNamed("Mirror"), TILING_MIRROR);
  EXPECT_EQ(TilingModeNamed("OFF"), TILING_OFF);
  EXPECT_EQ(TilingModeNamed("sLiDe"), TILING_SLIDE);
  EXPECT_FALSE(TilingModeNamed("wrap"));
  // The trailing space counts: letter case is ignored, but the name is not trimmed.
  EXPECT_FALSE(TilingModeNamed("repeat "));
  EXPECT_FALSE(TilingModeNamed(""));
}

TEST(EffectSettings, HelpTextsCarryRangeAndDefault) {
  EXPECT_EQ(RangeAndDefaultText(Setting::kDistance), "-30000 to 30000 pixels (default 0)");
  EXPECT_EQ(RangeAndDefaultText(Setting::kTiling), "off, repeat, mirror or slide (default repeat)");
  EXPECT_EQ(RangeAndDefaultText(Setting::kSamples), "1 to 64 samples (default 16)");
  // The text has just enough digits to read back as the same double, not the long expansion of the
  // nearest binary value.
  EXPECT_EQ(ShortestText(0.1), "0.1");
  EXPECT_EQ(ShortestText(-90.0), "-90");
}

// The host's definitions, which users' projects store, as they were before
// the settings table: the plug-in's controls read their ranges from it.
TEST(EffectSettings, TheHostsControlsKeepTheirStoredValues) {
  const ParamSpec& distance = ParamSpecOf(PARAM_DISTANCE);
  EXPECT_STREQ(distance.name, "Distance");
  EXPECT_EQ(distance.type, PF_Param_FLOAT_SLIDER);
  EXPECT_EQ(distance.valid_min, -30000.0f);
  EXPECT_EQ(distance.valid_max, 30000.0f);
  // The slider covers a smaller span than the valid range, so negative distances are valid but lie
  // outside what the slider reaches.
  EXPECT_EQ(distance.slider_min, 0.0f);
  EXPECT_EQ(distance.slider_max, 2000.0f);
  EXPECT_EQ(distance.default_value, 0.0);
  const ParamSpec& direction = ParamSpecOf(PARAM_DIRECTION);
  EXPECT_STREQ(direction.name, "Direction");
  EXPECT_EQ(direction.type, PF_Param_ANGLE);
  EXPECT_EQ(direction.default_value, 90.0);
  EXPECT_TRUE(direction.setup_goes_on_after_failure);
  const ParamSpec& speed = ParamSpecOf(PARAM_SPEED);
  EXPECT_STREQ(speed.name, "Speed");
  EXPECT_EQ(speed.valid_min, -30000.0f);
  EXPECT_EQ(speed.valid_max, 30000.0f);
  EXPECT_EQ(speed.slider_min, -1000.0f);
  EXPECT_EQ(speed.slider_max, 1000.0f);
  const ParamSpec& tiling = ParamSpecOf(PARAM_TILING);
  EXPECT_STREQ(tiling.name, "Tiling");
  EXPECT_EQ(tiling.type, PF_Param_POPUP);
  // Popup choices are counted from 1, so 2 is the second entry in off, repeat, mirror, slide.
  EXPECT_EQ(tiling.default_value, 2.0);  // Repeat
}

}  // namespace
