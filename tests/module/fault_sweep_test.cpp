// Every host call the effect makes, made to fail once, in every command and
// depth: the command gives the result the host expects, releases every
// suite it acquired, checks in every successful checkout exactly once, and
// (in the sanitizer build) leaks nothing.
#include <functional>

#include "loaded_module.h"
#include "test_host/pictures.h"

namespace {

using test_host::Depth;
using test_host::Faults;

struct Sweep {
  int injected = 0;
  void Check(const test_host::CallRecord& record, const std::string& what) {
    std::string why;
    EXPECT_TRUE(record.SuitesBalanced(&why)) << what << ": " << why;
    EXPECT_TRUE(record.CheckoutsBalanced(&why)) << what << ": " << why;
  }
};

const char* IterateSuite(Depth depth) {
  return depth == Depth::k8    ? "PF Iterate8 Suite"
         : depth == Depth::k16 ? "PF iterate16 Suite"
                               : "PF iterateFloat Suite";
}

struct RenderFault {
  std::string name;
  std::function<void(Faults&)> inject;
  PF_Err smart;   // the smart pipeline's result
  PF_Err single;  // the single-call render's result
};

std::vector<RenderFault> RenderFaults(Depth depth) {
  const std::string iterate = IterateSuite(depth);
  std::vector<RenderFault> faults = {
      {"no basic suite", [](Faults& f) { f.no_basic_suite = true; }, 516, 516},
      {"world suite missing", [](Faults& f) { f.missing_suites = {"PF World Suite"}; }, 0, 0},
      {"world suite null", [](Faults& f) { f.null_suites = {"PF World Suite"}; }, 0, 0},
      {"iterate suite missing", [=](Faults& f) { f.missing_suites = {iterate}; }, 516, 516},
      {"iterate suite null", [=](Faults& f) { f.null_suites = {iterate}; }, 516, 516},
      {"iterate fails", [](Faults& f) { f.iterate_error = 517; }, 517, 517},
      {"layer checkout fails", [](Faults& f) { f.checkout_layer_error = 4; }, 0, 0},
      {"input pixels fail", [](Faults& f) { f.checkout_layer_pixels_error = 4; }, 0, 0},
      {"output checkout fails", [](Faults& f) { f.checkout_output_error = 4; }, 4, 0},
      {"no output world", [](Faults& f) { f.null_output = true; }, 0, 0},
      {"parameter check-in fails", [](Faults& f) { f.checkin_param_error = 515; }, 0, 0},
      {"no pre-render record", [](Faults& f) { f.drop_pre_render_record = true; }, 512, 0},
  };
  for (int index = 1; index <= 4; ++index) {
    faults.push_back({"parameter " + std::to_string(index) + " checkout fails",
                      [=](Faults& f) { f.checkout_param_error[index] = 513; }, 512, 0});
  }
  return faults;
}

TEST(FaultSweep, RenderCommands) {
  const test_host::TestHost host = AppliedHost(2);
  Sweep sweep;
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    const test_host::Image layer = test_host::MakePicture(13, 9, depth, 8);
    for (const RenderFault& fault : RenderFaults(depth)) {
      test_host::FrameRequest request;
      request.layer = &layer;
      request.values.distance = 3.7;
      request.values.direction = 100 << 16;
      fault.inject(request.faults);
      const std::string what = fault.name + " at depth " + std::to_string(int(depth));

      const test_host::RenderResult smart = host.RenderSmart(request);
      EXPECT_EQ(smart.err, fault.smart) << what << " (smart)";
      EXPECT_EQ(smart.pre_render_records_freed, 1) << what;
      sweep.Check(smart.pre_render, what + " (pre-render)");
      sweep.Check(smart.render, what + " (smart render)");

      const test_host::RenderResult single = host.RenderSingle(request);
      EXPECT_EQ(single.err, fault.single) << what << " (single)";
      sweep.Check(single.render, what + " (single)");
      sweep.injected += 2;
    }
  }
  RecordProperty("faults_injected", sweep.injected);
  std::printf("render faults injected: %d\n", sweep.injected);
}

TEST(FaultSweep, EntryCommands) {
  test_host::TestHost host(BuiltModule().entries());
  Sweep sweep;
  const struct {
    std::string name;
    std::function<void(Faults&)> inject;
    PF_Err expected;
  } about_faults[] = {
      {"no basic suite", [](Faults& f) { f.no_basic_suite = true; }, 516},
      {"ANSI suite missing", [](Faults& f) { f.missing_suites = {"PF ANSI Suite"}; }, 516},
      {"ANSI suite null", [](Faults& f) { f.null_suites = {"PF ANSI Suite"}; }, 516},
  };
  for (const auto& fault : about_faults) {
    Faults faults;
    fault.inject(faults);
    PF_OutData out{};
    test_host::CallRecord record;
    EXPECT_EQ(host.Command(PF_Cmd_ABOUT, &out, faults, &record), fault.expected) << fault.name;
    sweep.Check(record, "about: " + fault.name);
    ++sweep.injected;
  }
  for (int position = 1; position <= 4; ++position) {
    Faults faults;
    faults.add_param_error[position] = 4;
    PF_OutData out{};
    test_host::CallRecord record;
    EXPECT_EQ(host.SetupParams(&out, faults, &record), 4) << position;
    sweep.Check(record, "parameter setup");
    ++sweep.injected;
  }
  PF_OutData setup{};
  ASSERT_EQ(host.SetupParams(&setup), PF_Err_NONE);
  for (bool checkin : {false, true}) {
    Faults faults;
    (checkin ? faults.checkin_param_error : faults.checkout_param_error[3]) = 513;
    PF_OutData out{};
    test_host::CallRecord record;
    EXPECT_EQ(host.QueryDynamicFlags({}, {}, &out, faults, &record), 513);
    sweep.Check(record, "dynamic flags");
    ++sweep.injected;
  }
  test_host::Registration registration;
  Faults refused;
  refused.registration_error = 13;
  EXPECT_EQ(host.Register(&registration, refused), 13);
  ++sweep.injected;
  std::printf("entry faults injected: %d\n", sweep.injected);
}

}  // namespace
