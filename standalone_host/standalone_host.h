// A host for the effect outside the compositing application, and the
// runtime of the pantoglide command: it registers the module, sets up its
// parameters and renders frames through the single-call render and the
// smart pipeline, with real worlds in all three depths and iteration spread
// over worker threads. For the tests it also keeps a ledger of every call
// the effect makes and can make any of them fail.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host_interface/pf_interface.h"
#include "standalone_host/image.h"
#include "standalone_host/module.h"
#include "standalone_host/worker_pool.h"
#include "vocabulary/param_table.h"

namespace standalone_host {

struct CallContext;

// Positions of the effect's parameters, as the host numbers them.
inline constexpr int kParamCount = PARAM_COUNT;

// The controls' values; by default the ones the effect defines.
struct ParamValues {
  double distance = ParamSpecOf(PARAM_DISTANCE).default_value;
  PF_Fixed direction_fixed =  // degrees in the host's 16.16 fixed point
      *FixedFromDegrees(ParamSpecOf(PARAM_DIRECTION).default_value);
  double speed = ParamSpecOf(PARAM_SPEED).default_value;
  A_long tiling = static_cast<A_long>(ParamSpecOf(PARAM_TILING).default_value);
};

struct FrameTime {
  A_long current_time = 0;
  A_long time_step = 1;
  A_u_long time_scale = pantoglide::kDefaultFramesPerSecond;
};

// Host calls to get wrong, for one command. Errors of 0 mean success.
struct Faults {
  bool no_basic_suite = false;                    // in_data carries no basic suite
  std::vector<std::string> missing_suites;        // AcquireSuite reports an error
  std::vector<std::string> null_suites;           // AcquireSuite succeeds without a suite
  PF_Err add_param_error[kParamCount] = {};       // by attempt: 1 is the first add
  PF_Err checkout_param_error[kParamCount] = {};  // by parameter index
  PF_Err checkin_param_error = PF_Err_NONE;
  PF_Err checkout_layer_error = PF_Err_NONE;  // pre-render's layer checkout; writes no result
  PF_Err checkout_layer_pixels_error = PF_Err_NONE;
  bool null_input = false;  // checkout_layer_pixels succeeds without a world
  PF_Err checkout_output_error = PF_Err_NONE;
  bool null_output = false;                       // checkout_output succeeds without a world
  bool drop_pre_render_record = false;            // smart render gets no pre-render data
  PF_Err iterate_error = PF_Err_NONE;             // iterate fails without rendering
  std::optional<PF_PixelFormat> reported_format;  // the world suite's answer, whatever the world
  A_Err registration_error = A_Err_NONE;
  // Any host call by the name it is recorded under (CallRecord::calls) fails
  // with this error, without doing anything else.
  std::string failing_call;
  PF_Err failing_call_error = PF_Err_OUT_OF_MEMORY;
};

struct SuiteEvent {
  std::string name;
  int version = 0;
  bool acquire = false;     // false: a release
  bool handed_out = false;  // an acquisition that succeeded with a suite
};

struct ParamCheckout {
  A_long index = 0;
  A_long what_time = 0;
  A_long time_step = 0;
  A_u_long time_scale = 0;
  PF_Err result = PF_Err_NONE;
  double value = 0.0;  // what the host handed out: degrees for Direction
};

struct LayerCheckout {
  A_long index = 0;
  A_long checkout_id = 0;
  PF_RenderRequest request{};
  A_long what_time = 0;
  A_long time_step = 0;
  A_u_long time_scale = 0;
};

struct IterateCall {
  std::string suite;
  A_long progress_base = 0;
  A_long progress_final = 0;
  bool whole_area = false;
  bool src_is_dst = false;
  const void* refcon = nullptr;
  const void* pixel_function = nullptr;
};

// Every host call the effect made during one command.
struct CallRecord {
  // Every call by name, in order: the callback's name ("checkout_param"),
  // or the suite function's with the suite ("AcquireSuite PF World Suite",
  // "iterate PF Iterate8 Suite", "PF_GetPixelFormat", "sprintf").
  std::vector<std::string> calls;
  std::vector<SuiteEvent> suites;
  std::vector<ParamCheckout> param_checkouts;
  std::vector<A_long> param_checkins;  // by index; -1 for a record never checked out
  std::vector<LayerCheckout> layer_checkouts;
  std::vector<A_long> pixel_checkouts;  // ids of successful input checkouts
  std::vector<A_long> pixel_checkins;
  int output_checkouts = 0;
  int format_queries = 0;
  std::vector<IterateCall> iterates;
  std::vector<PF_ParamDef> added_params;
  std::vector<A_long> add_param_indices;

  // Every suite handed out was released once with the same name and version,
  // and nothing else was released. On failure *why says what is off.
  bool SuitesBalanced(std::string* why) const;
  // Every successful checkout was checked in exactly once, nothing else was.
  bool CheckoutsBalanced(std::string* why) const;
};

struct Registration {
  int calls = 0;
  const void* handle = nullptr;
  std::string name, match_name, category, entry_point, support_url;
  A_long kind = 0, api_version = 0, api_subversion = 0, reserved_info = 0;
  A_Err answer = A_Err_NONE;  // what the host's callback returns
};

struct FrameRequest {
  const Image* layer = nullptr;  // full resolution; its depth is the render's depth
  ParamValues values;
  // Values at a time, when the parameters are animated; otherwise `values`.
  std::function<ParamValues(A_long what_time, A_u_long time_scale)> animation;
  FrameTime time;
  PF_RationalScale downsample_x{1, 1};
  PF_RationalScale downsample_y{1, 1};
  std::optional<PF_LRect> region;  // smart output request at render resolution; default: all
  Faults faults;
};

struct RenderResult {
  PF_Err err = PF_Err_NONE;
  Image output;
  PF_LRect output_rect{};  // the layer area (render resolution) the output covers
  CallRecord pre_render;   // smart pipeline only
  CallRecord render;
  PF_PreRenderOutput pre_render_output{};
  int pre_render_records_freed = 0;
};

struct HostOptions {
  int iterate_threads = 1;
  // Fills output worlds with a pattern before a render, so tests can see
  // which pixels the effect left alone; off, outputs are not cleared at all.
  bool mark_unwritten_output = true;
};

// The layer's extent at a downsampling, as the host hands it over.
A_long ScaledExtent(A_long full, const PF_RationalScale& scale);

class StandaloneHost {
 public:
  explicit StandaloneHost(ModuleEntries module, HostOptions options = {});

  // Registration, global setup and parameter setup, as the host does when
  // the effect is applied; false (with *error) if any of them fails.
  bool Apply(std::string* error);

  A_Err Register(Registration* out, const Faults& faults = {}) const;
  // Sends a command with no parameters and no extra data.
  PF_Err Command(PF_Cmd cmd, PF_OutData* out_data, const Faults& faults = {},
                 CallRecord* record = nullptr) const;
  // Parameter setup; the definitions the effect adds are kept for renders.
  PF_Err SetupParams(PF_OutData* out_data, const Faults& faults = {}, CallRecord* record = nullptr);
  PF_Err QueryDynamicFlags(const ParamValues& values, const FrameTime& time, PF_OutData* out_data,
                           const Faults& faults = {}, CallRecord* record = nullptr) const;

  // Both are safe to call from several threads at once.
  RenderResult RenderSmart(const FrameRequest& request) const;
  RenderResult RenderSingleCall(const FrameRequest& request) const;

  const std::vector<PF_ParamDef>& param_defs() const { return param_defs_; }
  const HostOptions& options() const { return options_; }

 private:
  friend struct CallContext;
  // The context of a render command over the layer at its resolution.
  CallContext RenderContext(const FrameRequest& request, const Image& layer) const;
  ModuleEntries module_;
  HostOptions options_;
  std::vector<PF_ParamDef> param_defs_;  // index 0 is the layer
  std::unique_ptr<WorkerPool> workers_;  // iteration threads, shared by all frames
};

}  // namespace standalone_host
