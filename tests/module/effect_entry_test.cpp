// What the host sees of the effect apart from rendering, through the loaded
// module: registration, the command table, global setup, about, the
// dynamic-flags query and parameter setup.
#include <cmath>
#include <cstring>

#include "loaded_module.h"

namespace {

using standalone_host::CallRecord;
using standalone_host::Faults;
using standalone_host::StandaloneHost;

// Every byte, padding included, starts as 0x5C, so a handler that writes even a zero to a field it
// should leave alone changes the block and shows up in a memcmp against a copy taken beforehand.
PF_OutData FilledOutData() {
  PF_OutData out;
  std::memset(&out, 0x5C, sizeof(out));
  return out;
}

// The address of the Registration object doubles as the host's handle, so comparing r.handle with
// &r shows that the effect hands the pointer on and does not substitute one of its own.
TEST(Registration, ReportsTheEffectsIdentityOnce) {
  StandaloneHost host(BuiltModule().entries());
  standalone_host::Registration r;
  EXPECT_EQ(host.Register(&r), A_Err_NONE);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.handle, &r) << "the host's handle is passed on unchanged";
  EXPECT_EQ(r.name, "ZQ Pantoglide");
  EXPECT_EQ(r.match_name, "ZQ_Pantoglide");
  EXPECT_EQ(r.category, "ZQ Effects");
  EXPECT_EQ(r.entry_point, "EffectMain");
  EXPECT_EQ(r.kind, 0x65464B54);
  EXPECT_EQ(r.api_version, 13);
  EXPECT_EQ(r.api_subversion, 29);
  EXPECT_EQ(r.reserved_info, 8);
  EXPECT_EQ(r.support_url, "");

  // 7 is an arbitrary code. Getting exactly 7 back rules out an effect that swallows the refusal
  // or translates it into an error of its own.
  Faults refusing;
  refusing.registration_error = 7;
  standalone_host::Registration refused;
  EXPECT_EQ(host.Register(&refused, refusing), 7) << "the callback's result comes back as is";
}

TEST(Dispatch, UnhandledSelectorsSucceedAndTouchNothing) {
  StandaloneHost host(BuiltModule().entries());
  // The list mixes small selector numbers with values well outside that range (1000, -1 and -24),
  // so a dispatcher that used the number as a table index without a bounds check would be
  // exercised too.
  for (PF_Cmd cmd : {2,  3,  5,  6,  7,  8,  9,  10, 12, 13,   14, 15,
                     16, 17, 19, 20, 21, 22, 25, 31, 34, 1000, -1, -24}) {
    PF_OutData out = FilledOutData();
    const PF_OutData before = out;
    CallRecord record;
    EXPECT_EQ(host.Command(cmd, &out, {}, &record), PF_Err_NONE) << cmd;
    EXPECT_EQ(std::memcmp(&out, &before, sizeof(out)), 0) << cmd;
    // A handler that acquired and released a suite would leave the output block unchanged, so the
    // record is checked separately.
    EXPECT_TRUE(record.suites.empty()) << cmd;
  }
}

// The prefilled block tells replacing from merging: each flag word starts as 0x5C5C5C5C, and
// OR-ing 0x4 into that would leave 0x5C5C5C5C rather than the expected 0x4.
TEST(GlobalSetup, ReplacesBothFlagWordsAndSetsTheVersion) {
  StandaloneHost host(BuiltModule().entries());
  PF_OutData out = FilledOutData();
  const PF_OutData before = out;
  CallRecord record;
  EXPECT_EQ(host.Command(PF_Cmd_GLOBAL_SETUP, &out, {}, &record), PF_Err_NONE);
  EXPECT_EQ(out.my_version, 0x80601u);
  EXPECT_EQ(out.out_flags, 0x4);
  EXPECT_EQ(out.out_flags2, 0x8001401);
  EXPECT_TRUE(record.suites.empty()) << "global setup acquires no suite";
  // Putting the three expected changes back to their old values lets one memcmp cover all the
  // remaining bytes of the block.
  out.my_version = before.my_version;
  out.out_flags = before.out_flags;
  out.out_flags2 = before.out_flags2;
  EXPECT_EQ(std::memcmp(&out, &before, sizeof(out)), 0) << "nothing else is written";
}

TEST(About, FormatsTheAboutTextThroughTheAnsiSuite) {
  StandaloneHost host(BuiltModule().entries());
  PF_OutData out = FilledOutData();
  CallRecord record;
  EXPECT_EQ(host.Command(PF_Cmd_ABOUT, &out, {}, &record), PF_Err_NONE);
  EXPECT_STREQ(out.return_msg,
               "ZQ Pantoglide v1.0.0 - zq-effects.com\r"
               "Offset by distance and direction, with a speed and tiled edges.");
  std::string why;
  EXPECT_TRUE(record.SuitesBalanced(&why)) << why;
  // Together with the balance check, two entries leave room for one acquisition and its release.
  // The assertion is fatal because the next lines index the first entry.
  ASSERT_EQ(record.suites.size(), 2u);
  EXPECT_EQ(record.suites[0].name, "PF ANSI Suite");
  EXPECT_EQ(record.suites[0].version, 1);
}

// The ANSI suite can be out of reach in three ways: there is no basic suite to ask, the
// acquisition succeeds with a null pointer, or the acquisition itself fails. All three must give
// the same error, and the message buffer must still hold its fill bytes.
TEST(About, WithoutTheSuitesFailsAndLeavesTheMessage) {
  StandaloneHost host(BuiltModule().entries());
  Faults no_basic;
  no_basic.no_basic_suite = true;
  Faults null_ansi;
  null_ansi.null_suites = {"PF ANSI Suite"};
  Faults missing_ansi;
  missing_ansi.missing_suites = {"PF ANSI Suite"};
  for (const Faults* faults : {&no_basic, &null_ansi, &missing_ansi}) {
    PF_OutData out = FilledOutData();
    const PF_OutData before = out;
    CallRecord record;
    EXPECT_EQ(host.Command(PF_Cmd_ABOUT, &out, *faults, &record), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(std::memcmp(out.return_msg, before.return_msg, sizeof(out.return_msg)), 0);
    std::string why;
    EXPECT_TRUE(record.SuitesBalanced(&why)) << why;
  }
}

TEST(DynamicFlags, FollowSpeedAndKeepTheOtherBits) {
  StandaloneHost host(AppliedHost());
  const struct {
    double speed;
    // The rule is a plain comparison with zero: -0.0 equals 0.0 and so does not vary, while NaN
    // compares unequal to everything and so does.
    bool varies;
  } cases[] = {{0.0, false}, {-0.0, false}, {0.1, true}, {-0.1, true}, {NAN, true}};
  for (const auto& c : cases) {
    // The three starting words are no bits, the flag plus an unrelated bit, and all bits. With
    // speed 0 the second must become 0x1000 and the third ~PF_OutFlag_NON_PARAM_VARY, so clearing
    // may touch one bit only.
    for (PF_OutFlags start : {0, PF_OutFlag_NON_PARAM_VARY | 0x1000, ~0}) {
      PF_OutData out{};
      out.out_flags = start;
      CallRecord record;
      standalone_host::ParamValues values;
      values.speed = c.speed;
      // Time 48 at scale 24 is 2 s. The three numbers differ from one another, so swapped
      // arguments in the checkout would be noticed.
      const standalone_host::FrameTime time{48, 2, 24};
      EXPECT_EQ(host.QueryDynamicFlags(values, time, &out, {}, &record), PF_Err_NONE);
      const PF_OutFlags expected =
          c.varies ? (start | PF_OutFlag_NON_PARAM_VARY) : (start & ~PF_OutFlag_NON_PARAM_VARY);
      EXPECT_EQ(out.out_flags, expected) << c.speed << " from " << start;
      // One checkout is expected, that of index 3 (Speed). The other parameters do not affect the
      // flag, so asking for them would fail here.
      ASSERT_EQ(record.param_checkouts.size(), 1u);
      EXPECT_EQ(record.param_checkouts[0].index, 3);
      EXPECT_EQ(record.param_checkouts[0].what_time, 48);
      EXPECT_EQ(record.param_checkouts[0].time_step, 2);
      EXPECT_EQ(record.param_checkouts[0].time_scale, 24u);
      std::string why;
      EXPECT_TRUE(record.CheckoutsBalanced(&why)) << why;
    }
  }
}

TEST(DynamicFlags, TimeStepGoesThroughUnchanged) {
  StandaloneHost host(AppliedHost());
  // Zero and a negative step are the values a handler might be tempted to replace or make
  // positive. The checkout must carry them as they came.
  for (A_long step : {0, -3}) {
    PF_OutData out{};
    CallRecord record;
    host.QueryDynamicFlags({}, standalone_host::FrameTime{0, step, 24}, &out, {}, &record);
    ASSERT_EQ(record.param_checkouts.size(), 1u);
    EXPECT_EQ(record.param_checkouts[0].time_step, step);
  }
}

// When Speed cannot be read, the flag goes from clear to set. Claiming that the frame may vary
// costs at most an extra render, whereas claiming that it is constant could let the host reuse a
// stale frame. Nothing was checked out, so nothing may be checked in.
TEST(DynamicFlags, FailedCheckoutKeepsTheOutputVarying) {
  StandaloneHost host(AppliedHost());
  Faults faults;
  faults.checkout_param_error[PARAM_SPEED] = PF_Err_INVALID_INDEX;
  PF_OutData out{};
  CallRecord record;
  EXPECT_EQ(host.QueryDynamicFlags({}, {}, &out, faults, &record), PF_Err_INVALID_INDEX);
  EXPECT_EQ(out.out_flags, PF_OutFlag_NON_PARAM_VARY);
  EXPECT_TRUE(record.param_checkins.empty());
}

TEST(DynamicFlags, FailedCheckinStillUpdatesTheFlag) {
  StandaloneHost host(AppliedHost());
  Faults faults;
  faults.checkin_param_error = PF_Err_INVALID_CALLBACK;
  for (double speed : {0.0, 2.0}) {
    PF_OutData out{};
    // The word starts as the opposite of what the speed calls for, so a handler that gave up on
    // the check-in error before updating it would fail in both rounds.
    out.out_flags = speed == 0.0 ? PF_OutFlag_NON_PARAM_VARY : 0;
    standalone_host::ParamValues values;
    values.speed = speed;
    EXPECT_EQ(host.QueryDynamicFlags(values, {}, &out, faults), PF_Err_INVALID_CALLBACK);
    EXPECT_EQ(out.out_flags, speed == 0.0 ? 0 : PF_OutFlag_NON_PARAM_VARY);
  }
}

// The definition starts all zero, so the default, the value and the bytes after the name's
// terminator are zero as well. The test compares whole structures with memcmp, so those bytes
// count.
PF_ParamDef ExpectedFloatSlider(const char* name, A_long id, float slider_min, float slider_max) {
  PF_ParamDef def{};
  def.param_type = PF_Param_FLOAT_SLIDER;
  def.uu.id = id;
  std::strcpy(def.name, name);
  def.u.fs_d.valid_min = -30000.0f;
  def.u.fs_d.valid_max = 30000.0f;
  def.u.fs_d.slider_min = slider_min;
  def.u.fs_d.slider_max = slider_max;
  def.u.fs_d.precision = 1;
  return def;
}

std::vector<PF_ParamDef> ExpectedParams() {
  PF_ParamDef direction{};
  direction.param_type = PF_Param_ANGLE;
  direction.uu.id = 2;
  std::strcpy(direction.name, "Direction");
  // The angle is 16.16 fixed point: 0x5A0000 / 65536 is 90 degrees.
  direction.u.ad.value = direction.u.ad.dephault = 0x5A0000;
  PF_ParamDef tiling{};
  tiling.param_type = PF_Param_POPUP;
  tiling.uu.id = 4;
  std::strcpy(tiling.name, "Tiling");
  tiling.u.pd.num_choices = 4;
  // Popup choices count from 1, so 2 selects Repeat in "Off|Repeat|Mirror|Slide".
  tiling.u.pd.dephault = 2;
  tiling.u.pd.value = 2;
  return {ExpectedFloatSlider("Distance", 1, 0.0f, 2000.0f), direction,
          ExpectedFloatSlider("Speed", 3, -1000.0f, 1000.0f), tiling};
}

TEST(SetupParams, AddsTheFourControlsExactly) {
  StandaloneHost host(BuiltModule().entries());
  PF_OutData out{};
  CallRecord record;
  EXPECT_EQ(host.SetupParams(&out, {}, &record), PF_Err_NONE);
  // Four controls are added but five are reported, because the input layer counts as parameter 0.
  EXPECT_EQ(out.num_params, 5);
  const std::vector<PF_ParamDef> expected = ExpectedParams();
  ASSERT_EQ(record.added_params.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    // An index of -1 asks the host to append, so the order of the calls alone decides each
    // parameter's index.
    EXPECT_EQ(record.add_param_indices[i], -1);
    PF_ParamDef received = record.added_params[i];
    if (received.param_type == PF_Param_POPUP) {
      ASSERT_NE(received.u.pd.u.namesptr, nullptr);
      EXPECT_STREQ(received.u.pd.u.namesptr, "Off|Repeat|Mirror|Slide");
      // The pointer's value depends on where the module is loaded and cannot be predicted. Once
      // its text has been compared it is cleared in this copy, to match the null pointer in the
      // expected definition.
      received.u.pd.u.namesptr = nullptr;
    }
    EXPECT_EQ(std::memcmp(&received, &expected[i], sizeof(PF_ParamDef)), 0)
        << expected[i].name << " differs from its definition (every unlisted field is zero)";
  }
}

// A failure at position 1, 3 or 4 ends the setup at once and leaves num_params alone. Position 2
// (Direction) is different: the remaining controls are still added and num_params is written, yet
// its error is returned at the end.
TEST(SetupParams, FailuresStopAtTheRightPlace) {
  const struct {
    int failing_position;
    std::size_t adds_attempted;
    bool num_params_written;
  } cases[] = {{1, 1, false}, {2, 4, true}, {3, 3, false}, {4, 4, false}};
  for (const auto& c : cases) {
    StandaloneHost host(BuiltModule().entries());
    Faults faults;
    faults.add_param_error[c.failing_position] = 600 + c.failing_position;
    PF_OutData out{};
    // -7 is no plausible count, so finding it afterwards proves that the field was not written.
    out.num_params = -7;
    CallRecord record;
    EXPECT_EQ(host.SetupParams(&out, faults, &record), 600 + c.failing_position);
    EXPECT_EQ(record.added_params.size(), c.adds_attempted) << c.failing_position;
    EXPECT_EQ(out.num_params, c.num_params_written ? 5 : -7) << c.failing_position;
  }
  // A Direction failure gives way to a later one.
  StandaloneHost host(BuiltModule().entries());
  // Alone, 602 would be returned after all four adds, as in the second case above. With position 4
  // failing too, the later 604 replaces it.
  Faults both;
  both.add_param_error[2] = 602;
  both.add_param_error[4] = 604;
  PF_OutData out{};
  EXPECT_EQ(host.SetupParams(&out, both), 604);
}

}  // namespace
