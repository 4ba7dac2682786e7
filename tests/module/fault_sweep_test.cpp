// Every host call the effect makes, made to fail once, in every command and
// depth: the command gives the result the host expects, releases every
// suite it acquired, checks in every successful checkout exactly once, and
// (in the sanitizer build) leaks nothing.
#include <functional>
#include <set>

#include "loaded_module.h"
#include "standalone_host/test_pictures.h"

namespace {

using standalone_host::Depth;
using standalone_host::Faults;

// Shared by the tests here: the caller counts its own injections in injected, while Check judges
// one record of host calls and leaves the count alone.
struct Sweep {
  int injected = 0;
  // Both balances are EXPECT checks, so a record that leaks a suite and a checkout reports both.
  // The why text is filled by the call in the condition before the failure message streams it.
  void Check(const standalone_host::CallRecord& record, const std::string& what) {
    std::string why;
    EXPECT_TRUE(record.SuitesBalanced(&why)) << what << ": " << why;
    EXPECT_TRUE(record.CheckoutsBalanced(&why)) << what << ": " << why;
  }
};

// These strings must match the host's suite names to the letter, including the uneven capitals:
// the faults and the expectation rows select a suite by this text. A depth other than 8 or 16 bits
// falls through to the float suite.
const char* IterateSuite(Depth depth) {
  return depth == Depth::k8    ? "PF Iterate8 Suite"
         : depth == Depth::k16 ? "PF iterate16 Suite"
                               : "PF iterateFloat Suite";
}

// Two results are kept because the pipelines make different host calls. A failing layer checkout,
// for example, ends the smart pipeline with an error, while the single-call render is expected to
// succeed.
struct RenderFault {
  std::string name;
  std::function<void(Faults&)> inject;
  PF_Err smart;   // the smart pipeline's result
  PF_Err single;  // the single-call render's result
};

// The depth decides just which iterate suite is withheld. Those lambdas capture by copy, since
// they run after this function and its local string are gone.
std::vector<RenderFault> RenderFaults(Depth depth) {
  const std::string iterate = IterateSuite(depth);
  std::vector<RenderFault> faults = {
      {"no basic suite", [](Faults& f) { f.no_basic_suite = true; }, PF_Err_BAD_CALLBACK_PARAM,
       PF_Err_BAD_CALLBACK_PARAM},
      {"world suite missing", [](Faults& f) { f.missing_suites = {"PF World Suite"}; }, PF_Err_NONE,
       PF_Err_NONE},
      {"world suite null", [](Faults& f) { f.null_suites = {"PF World Suite"}; }, PF_Err_NONE,
       PF_Err_NONE},
      {"iterate suite missing", [=](Faults& f) { f.missing_suites = {iterate}; },
       PF_Err_BAD_CALLBACK_PARAM, PF_Err_BAD_CALLBACK_PARAM},
      {"iterate suite null", [=](Faults& f) { f.null_suites = {iterate}; },
       PF_Err_BAD_CALLBACK_PARAM, PF_Err_BAD_CALLBACK_PARAM},
      {"iterate fails", [](Faults& f) { f.iterate_error = PF_Interrupt_CANCEL; },
       PF_Interrupt_CANCEL, PF_Interrupt_CANCEL},
      {"layer checkout fails", [](Faults& f) { f.checkout_layer_error = PF_Err_OUT_OF_MEMORY; },
       PF_Err_BAD_CALLBACK_PARAM, PF_Err_NONE},
      {"input pixels fail", [](Faults& f) { f.checkout_layer_pixels_error = PF_Err_OUT_OF_MEMORY; },
       PF_Err_OUT_OF_MEMORY, PF_Err_NONE},
      {"no input world", [](Faults& f) { f.null_input = true; }, PF_Err_NONE, PF_Err_NONE},
      {"output checkout fails", [](Faults& f) { f.checkout_output_error = PF_Err_OUT_OF_MEMORY; },
       PF_Err_OUT_OF_MEMORY, PF_Err_NONE},
      {"no output world", [](Faults& f) { f.null_output = true; }, PF_Err_NONE, PF_Err_NONE},
      {"parameter check-in fails",
       [](Faults& f) { f.checkin_param_error = PF_Err_INVALID_CALLBACK; }, PF_Err_NONE,
       PF_Err_NONE},
      {"no pre-render record", [](Faults& f) { f.drop_pre_render_record = true; },
       PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_NONE},
  };
  // Both ends are included, so each effect parameter gets its own row. The index is captured by
  // copy because the lambda runs after the loop has moved on. The smart pipeline is expected to
  // replace the host's PF_Err_INVALID_INDEX with PF_Err_INTERNAL_STRUCT_DAMAGED.
  for (int index = PARAM_DISTANCE; index <= PARAM_TILING; ++index) {
    faults.push_back({"parameter " + std::to_string(index) + " checkout fails",
                      [=](Faults& f) { f.checkout_param_error[index] = PF_Err_INVALID_INDEX; },
                      PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_NONE});
  }
  return faults;
}

// Compares error results and the balance of calls, not pictures; EveryRecordedHostCallFails also
// compares frames.
TEST(FaultSweep, RenderCommands) {
  const standalone_host::StandaloneHost host = AppliedHost(2);
  Sweep sweep;
  for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
    const standalone_host::Image layer = standalone_host::MakePicture(13, 9, depth, 8);
    for (const RenderFault& fault : RenderFaults(depth)) {
      // A new request for each fault keeps one injection from carrying over into the next.
      standalone_host::FrameRequest request;
      request.layer = &layer;
      request.values.distance = 3.7;
      request.values.direction_fixed = FixedFromDegrees(100).value();
      fault.inject(request.faults);
      const std::string what = fault.name + " at depth " + std::to_string(int(depth));

      const standalone_host::RenderResult smart = host.RenderSmart(request);
      EXPECT_EQ(smart.err, fault.smart) << what << " (smart)";
      // Exactly one record must be freed whatever the fault, including when the pipeline stops
      // before the smart render finishes: 0 would be a leak and 2 a double free.
      EXPECT_EQ(smart.pre_render_records_freed, 1) << what;
      sweep.Check(smart.pre_render, what + " (pre-render)");
      sweep.Check(smart.render, what + " (smart render)");

      const standalone_host::RenderResult single = host.RenderSingleCall(request);
      EXPECT_EQ(single.err, fault.single) << what << " (single)";
      sweep.Check(single.render, what + " (single)");
      // One fault counts twice because both pipelines ran with it. With 13 fixed rows and n
      // parameters, the three depths give 3 x 2 x (13 + n) injections.
      sweep.injected += 2;
    }
  }
  // GoogleTest writes this property into its XML report, so the count can be read there as well as
  // in the printed line.
  RecordProperty("faults_injected", sweep.injected);
  std::printf("render faults injected: %d\n", sweep.injected);
}

// The host is built straight from the module's entries instead of through AppliedHost, so this
// test sends the setup commands itself and can make them fail first.
TEST(FaultSweep, EntryCommands) {
  standalone_host::StandaloneHost host(BuiltModule().entries());
  Sweep sweep;
  const struct {
    std::string name;
    std::function<void(Faults&)> inject;
    PF_Err expected;
  } about_faults[] = {
      {"no basic suite", [](Faults& f) { f.no_basic_suite = true; }, PF_Err_BAD_CALLBACK_PARAM},
      {"ANSI suite missing", [](Faults& f) { f.missing_suites = {"PF ANSI Suite"}; },
       PF_Err_BAD_CALLBACK_PARAM},
      {"ANSI suite null", [](Faults& f) { f.null_suites = {"PF ANSI Suite"}; },
       PF_Err_BAD_CALLBACK_PARAM},
  };
  for (const auto& fault : about_faults) {
    Faults faults;
    fault.inject(faults);
    PF_OutData out{};
    standalone_host::CallRecord record;
    EXPECT_EQ(host.Command(PF_Cmd_ABOUT, &out, faults, &record), fault.expected) << fault.name;
    sweep.Check(record, "about: " + fault.name);
    ++sweep.injected;
  }
  // Starts at 1 because parameter 0 is the effect's input layer in After Effects, which an effect
  // does not add itself. Each pass refuses one position, so setup is stopped at a different point
  // each time and must pass the host's error on.
  for (int position = 1; position < PARAM_COUNT; ++position) {
    Faults faults;
    faults.add_param_error[position] = PF_Err_OUT_OF_MEMORY;
    PF_OutData out{};
    standalone_host::CallRecord record;
    EXPECT_EQ(host.SetupParams(&out, faults, &record), PF_Err_OUT_OF_MEMORY) << position;
    sweep.Check(record, "parameter setup");
    ++sweep.injected;
  }
  // The passes above all ended in a refused setup. A clean one has to succeed before the dynamic
  // flags are queried, hence ASSERT, which ends the test here if it does not.
  PF_OutData setup{};
  ASSERT_EQ(host.SetupParams(&setup), PF_Err_NONE);
  // The false pass fails the checkout of parameter 3, the true pass fails the check-in. Both
  // errors must come back unchanged here, unlike in a smart render, where a failed check-in still
  // gives PF_Err_NONE.
  for (bool checkin : {false, true}) {
    Faults faults;
    (checkin ? faults.checkin_param_error : faults.checkout_param_error[3]) = PF_Err_INVALID_INDEX;
    PF_OutData out{};
    standalone_host::CallRecord record;
    EXPECT_EQ(host.QueryDynamicFlags({}, {}, &out, faults, &record), PF_Err_INVALID_INDEX);
    sweep.Check(record, "dynamic flags");
    ++sweep.injected;
  }
  standalone_host::Registration registration;
  Faults refused;
  refused.registration_error = 13;
  // Registration has no call record to balance, so the returned number is the whole check: it must
  // be the one the refusal was given.
  EXPECT_EQ(host.Register(&registration, refused), 13);
  ++sweep.injected;
  std::printf("entry faults injected: %d\n", sweep.injected);
}

// What a command answers when one host call fails with kInjected. The list
// of calls to fail comes from what the standalone host records in a clean run, so
// a call the effect starts making later fails the test until it has a row.
constexpr PF_Err kInjected = PF_Err_OUT_OF_MEMORY;

enum class Frame {
  kAny,        // the picture is not compared
  kKept,       // the picture is the clean run's: ignoring the failure is harmless
  kKeptAt8Bit  // the same, for 8-bit frames only
};

// Command and call together form the key, and call must equal the host's recorded text exactly,
// such as "iterate PF iterate16 Suite". Rows that leave out frame get kAny, which suits commands
// that fail or draw nothing.
struct Expectation {
  std::string command;
  std::string call;
  PF_Err result;
  Frame frame = Frame::kAny;
};

// Twelve rows are written out and the loops add 2 x (3 + 3 x 3) = 24, so there are 36. Each must
// be used by some scenario, or the test reports it as stale.
std::vector<Expectation> Expectations() {
  std::vector<Expectation> rows = {
      {"about", "AcquireSuite PF ANSI Suite", PF_Err_BAD_CALLBACK_PARAM},
      {"about", "sprintf", PF_Err_NONE},
      {"about", "ReleaseSuite PF ANSI Suite", PF_Err_NONE},
      {"parameter setup", "add_param", kInjected},
      {"dynamic flags", "checkout_param", kInjected},
      {"dynamic flags", "checkin_param", kInjected},
      // The pre-render does not examine its checkout; the standalone host then has
      // no pixels for the smart render, which reports that.
      {"smart", "checkout_layer", PF_Err_BAD_CALLBACK_PARAM},
      {"smart", "checkout_layer_pixels", kInjected},
      {"smart", "checkin_layer_pixels", PF_Err_NONE, Frame::kKept},
      {"smart", "checkout_output", kInjected},
      {"smart", "checkout_param", PF_Err_INTERNAL_STRUCT_DAMAGED},
      {"smart", "checkin_param", PF_Err_NONE, Frame::kKept},
  };
  for (const char* render : {"smart", "single"}) {
    // A host without the world suite is an 8-bit host.
    rows.push_back({render, "AcquireSuite PF World Suite", PF_Err_NONE, Frame::kKeptAt8Bit});
    // Failing to acquire the world suite is tolerated, but once it is acquired, a failing format
    // query must end the render with the host's error.
    rows.push_back({render, "PF_GetPixelFormat", kInjected});
    rows.push_back({render, "ReleaseSuite PF World Suite", PF_Err_NONE, Frame::kKept});
    for (Depth depth : {Depth::k8, Depth::k16, Depth::kFloat}) {
      const std::string suite = IterateSuite(depth);
      rows.push_back({render, "AcquireSuite " + suite, PF_Err_BAD_CALLBACK_PARAM});
      rows.push_back({render, "iterate " + suite, kInjected});
      rows.push_back({render, "ReleaseSuite " + suite, PF_Err_NONE, Frame::kKept});
    }
  }
  return rows;
}

// One command run with the given faults: its result, every record of host
// calls, and the frame for renders.
struct Outcome {
  PF_Err err = PF_Err_NONE;
  std::vector<standalone_host::CallRecord> records;
  standalone_host::Image output;
  // Starts at 1 so that commands with no pre-render pass the same check as the smart pipeline,
  // which overwrites it with the real count.
  int pre_render_records_freed = 1;
};

// run is called once without faults and then once for each recorded call, so it must start from
// the same state every time.
struct Scenario {
  std::string command;
  Depth depth = Depth::k8;
  std::function<Outcome(const Faults&)> run;
};

// A command without frames: its one record of calls and its result.
using SendCommand = std::function<PF_Err(const Faults&, PF_OutData*, standalone_host::CallRecord*)>;
// Here k8 merely fills the field and appears in messages, since no entry command has a row that
// compares frames. The records are sized before the address of the first is handed out, and send
// is captured by copy because the scenario outlives this call.
Scenario EntryScenario(const std::string& command, SendCommand send) {
  return {command, Depth::k8, [send](const Faults& faults) {
            Outcome o;
            PF_OutData out{};
            o.records.resize(1);
            o.err = send(faults, &out, &o.records[0]);
            return o;
          }};
}

// The scenarios hold references to host and to the elements of layers, so both must outlive the
// returned vector. "global setup" has no expectation row: it passes as long as its clean run
// records no host calls.
std::vector<Scenario> Scenarios(standalone_host::StandaloneHost& host,
                                const std::vector<standalone_host::Image>& layers) {
  std::vector<Scenario> scenarios = {
      EntryScenario("about",
                    [&host](auto& faults, auto* out, auto* record) {
                      return host.Command(PF_Cmd_ABOUT, out, faults, record);
                    }),
      EntryScenario("global setup",
                    [&host](auto& faults, auto* out, auto* record) {
                      return host.Command(PF_Cmd_GLOBAL_SETUP, out, faults, record);
                    }),
      EntryScenario("parameter setup",
                    [&host](auto& faults, auto* out, auto* record) {
                      // A failed setup can leave the definitions incomplete, and later scenarios
                      // use the same host. The second, fault-free setup restores them, while the
                      // first one's error is what gets returned.
                      const PF_Err err = host.SetupParams(out, faults, record);
                      PF_OutData again{};
                      EXPECT_EQ(host.SetupParams(&again), PF_Err_NONE)
                          << "restoring the definitions";
                      return err;
                    }),
      EntryScenario("dynamic flags",
                    [&host](auto& faults, auto* out, auto* record) {
                      return host.QueryDynamicFlags({.speed = 24.0}, {}, out, faults, record);
                    }),
  };
  for (const standalone_host::Image& layer : layers) {
    for (bool smart : {true, false}) {
      scenarios.push_back(
          {smart ? "smart" : "single", layer.depth(), [&host, &layer, smart](const Faults& faults) {
             standalone_host::FrameRequest request;
             request.layer = &layer;
             request.values.distance = 3.7;
             request.values.direction_fixed = FixedFromDegrees(100).value();
             request.faults = faults;
             standalone_host::RenderResult r =
                 smart ? host.RenderSmart(request) : host.RenderSingleCall(request);
             Outcome o;
             o.err = r.err;
             o.records = {r.pre_render, r.render};
             o.output = std::move(r.output);
             if (smart) o.pre_render_records_freed = r.pre_render_records_freed;
             return o;
           }});
    }
  }
  return scenarios;
}

// Each scenario runs clean first, to learn its calls and its reference picture, and then once more
// for each distinct call name. The last loop checks the other direction, that every row was
// needed.
TEST(FaultSweep, EveryRecordedHostCallFails) {
  standalone_host::StandaloneHost host = AppliedHost(2);
  const std::vector<standalone_host::Image> layers = {
      standalone_host::MakePicture(13, 9, Depth::k8, 8),
      standalone_host::MakePicture(13, 9, Depth::k16, 8),
      standalone_host::MakePicture(13, 9, Depth::kFloat, 8)};
  const std::vector<Expectation> expectations = Expectations();
  std::set<std::pair<std::string, std::string>> used;
  Sweep sweep;
  for (const Scenario& scenario : Scenarios(host, layers)) {
    const Outcome clean = scenario.run(Faults{});
    ASSERT_EQ(clean.err, PF_Err_NONE) << scenario.command;
    // A set, so a call made many times in one run, or in both the pre-render and the render, is
    // injected once by name.
    std::set<std::string> calls;
    for (const standalone_host::CallRecord& record : clean.records) {
      calls.insert(record.calls.begin(), record.calls.end());
    }
    for (const std::string& call : calls) {
      const std::string what = scenario.command + " at depth " +
                               std::to_string(int(scenario.depth)) + ", " + call + " fails";
      const auto row = std::find_if(expectations.begin(), expectations.end(), [&](auto& e) {
        return e.command == scenario.command && e.call == call;
      });
      if (row == expectations.end()) {
        ADD_FAILURE() << what << ": the effect makes this call and the sweep has no row for it";
        continue;
      }
      // Rows without a depth in their call, such as smart "checkout_output", match at all three
      // depths and are stored once.
      used.insert({row->command, row->call});
      Faults faults;
      faults.failing_call = call;
      const Outcome o = scenario.run(faults);
      ++sweep.injected;
      EXPECT_EQ(o.err, row->result) << what;
      EXPECT_EQ(o.pre_render_records_freed, 1) << what;
      for (const standalone_host::CallRecord& record : o.records) sweep.Check(record, what);
      // With the world suite refused, the 8-bit frame must equal the clean one, while the 16-bit
      // and float frames are held to the result code and the balances.
      if (row->frame == Frame::kKept ||
          (row->frame == Frame::kKeptAt8Bit && scenario.depth == Depth::k8)) {
        EXPECT_EQ(o.output, clean.output) << what << ": the frame must not change";
      }
    }
  }
  // All three layers are needed for this to pass: without the float layer, its six iterate rows,
  // three for each pipeline, would be reported as stale.
  for (const Expectation& e : expectations) {
    EXPECT_TRUE(used.count({e.command, e.call}))
        << e.command << ": " << e.call << " is never made; its row is stale";
  }
  std::printf("recorded host calls failed: %d\n", sweep.injected);
}

}  // namespace
