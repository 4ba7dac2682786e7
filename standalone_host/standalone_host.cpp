// The standalone host's commands: registration, setup, the dynamic-flags query,
// the single-call render and the smart pipeline.
#include "standalone_host/standalone_host.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "standalone_host/call_context.h"

namespace standalone_host {

namespace {

constexpr std::uint8_t kUnwrittenByte = 0xA5;  // fills output worlds before a render

// The callback the module's data entry is given. Register passes the caller's Registration as the
// opaque handle, and the cast gets it back. Each call overwrites the fields and raises the count,
// so a second registration shows in calls while only its values remain.
A_Err RecordRegistration(PF_PluginDataPtr handle, const A_u_char* name, const A_u_char* match_name,
                         const A_u_char* category, const A_u_char* entry_point, A_long kind,
                         A_long api_version, A_long api_subversion, A_long reserved_info,
                         const A_u_char* support_url) {
  auto* out = reinterpret_cast<Registration*>(handle);
  auto text = [](const A_u_char* s) {
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("(null)");
  };
  ++out->calls;
  out->handle = handle;
  out->name = text(name);
  out->match_name = text(match_name);
  out->category = text(category);
  out->entry_point = text(entry_point);
  out->support_url = text(support_url);
  out->kind = kind;
  out->api_version = api_version;
  out->api_subversion = api_subversion;
  out->reserved_info = reserved_info;
  return out->answer;
}

// Builds the input record that each effect_main command here receives. width and height are the
// layer's full-resolution size even for a draft, whose reduction the two scales tell. effect_ref
// is the context's own address, so the context must stay in place until the command returns.
PF_InData MakeInData(CallContext& context, const FrameTime& time, A_long width, A_long height,
                     const PF_RationalScale& downsample_x, const PF_RationalScale& downsample_y) {
  PF_InData in{};
  in.inter = InteractCallbacks();
  in.effect_ref = context.effect_ref();
  in.quality = 1;
  in.version = PF_SpecVersion{static_cast<A_short>(PF_AE_PLUG_IN_VERSION),
                              static_cast<A_short>(PF_AE_PLUG_IN_SUBVERS)};
  in.num_params = kParamCount;
  in.current_time = time.current_time;
  in.time_step = time.time_step;
  in.local_time_step = time.time_step;
  in.time_scale = time.time_scale;
  in.width = width;
  in.height = height;
  in.extent_hint = PF_LRect{0, 0, width, height};
  in.downsample_x = downsample_x;
  in.downsample_y = downsample_y;
  in.pixel_aspect_ratio = PF_RationalScale{1, 1};
  in.pica_basicP = context.faults->no_basic_suite ? nullptr : BasicSuite();
  return in;
}

Image OutputImage(int width, int height, Depth depth, bool marked) {
  Image image(width, height, depth, false);
  if (marked) std::fill(image.bytes().begin(), image.bytes().end(), kUnwrittenByte);
  return image;
}

// The layer as the host hands it over at the request's downsampling: the
// request's own image at full resolution, a reduced copy otherwise.
const Image& LayerAtResolution(const FrameRequest& request, Image* reduced) {
  const Image& full = *request.layer;
  const A_long width = ScaledExtent(full.width(), request.downsample_x);
  const A_long height = ScaledExtent(full.height(), request.downsample_y);
  // The result refers to the request's image here and to *reduced below, so the caller must keep
  // both alive for the whole render.
  if (width == full.width() && height == full.height()) return full;
  *reduced = Downsample(full, width, height);
  return *reduced;
}

}  // namespace

// Scales a side and rounds half up: 0.5 is added, and the return conversion truncates. 1081 at 1/2
// gives 540.5 + 0.5 = 541. A side that is not empty never drops below 1 (1 at 1/4 gives 0.75,
// raised to 1), so Downsample always has an output side to divide by. A zero den counts as 1.
A_long ScaledExtent(A_long full, const PF_RationalScale& scale) {
  if (full <= 0) return 0;
  const double den = scale.den == 0 ? 1.0 : static_cast<double>(scale.den);
  const double scaled = static_cast<double>(scale.num) * full / den + 0.5;
  return std::clamp<double>(scaled, 1.0, 2147483647.0);
}

// Replays the acquires and releases in order, with one count per name and version, so acquiring
// one version and releasing another fails. *why is written only on failure.
bool CallRecord::SuitesBalanced(std::string* why) const {
  std::map<std::pair<std::string, int>, int> held;
  for (const SuiteEvent& e : suites) {
    int& count = held[{e.name, e.version}];
    if (e.acquire) {
      // A refused acquire gave the effect nothing to release, so it does not count.
      if (e.handed_out) ++count;
    } else if (--count < 0) {
      *why = "released " + e.name + " without holding it";
      return false;
    }
  }
  for (const auto& [suite, count] : held) {
    if (count != 0) {
      *why = suite.first + " is still held " + std::to_string(count) + " time(s)";
      return false;
    }
  }
  return true;
}

namespace {

// Each check-in closes one open checkout of the same key; none may be left.
bool EveryCheckoutClosed(std::vector<A_long> open, const std::vector<A_long>& checkins,
                         const std::string& what, std::string* why) {
  // open is this function's own copy and is used up here. Keys may repeat: two checkouts of 1 with
  // a single check-in leave one 1 behind and fail. The order between checkouts and check-ins is
  // not looked at.
  for (A_long key : checkins) {
    const auto found = std::find(open.begin(), open.end(), key);
    if (found == open.end()) {
      *why = what + " " + std::to_string(key) + " checked in without a checkout";
      return false;
    }
    open.erase(found);
  }
  if (!open.empty()) {
    *why = what + " " + std::to_string(open.front()) + " never checked in";
    return false;
  }
  return true;
}

}  // namespace

bool CallRecord::CheckoutsBalanced(std::string* why) const {
  std::vector<A_long> params;
  for (const ParamCheckout& c : param_checkouts) {
    // A checkout that returned an error owes no check-in, so only the successful ones are opened.
    if (c.result == PF_Err_NONE) params.push_back(c.index);
  }
  return EveryCheckoutClosed(params, param_checkins, "parameter", why) &&
         EveryCheckoutClosed(pixel_checkouts, pixel_checkins, "layer pixels", why);
}

StandaloneHost::StandaloneHost(ModuleEntries module, HostOptions options)
    : module_(module),
      options_(options),
      workers_(std::make_unique<WorkerPool>(std::max(1, options.iterate_threads))) {}

// Each step runs only if the one before succeeded. One PF_OutData serves both setup commands, so
// what global setup writes is still there during parameter setup. SetupParams leaves behind the
// definitions that RenderSingleCall later copies.
bool StandaloneHost::Apply(std::string* error) {
  Registration registration;
  if (const A_Err err = Register(&registration); err != A_Err_NONE) {
    *error = "registration failed with error " + std::to_string(err);
    return false;
  }
  PF_OutData out{};
  if (const PF_Err err = Command(PF_Cmd_GLOBAL_SETUP, &out); err != PF_Err_NONE) {
    *error = "global setup failed with error " + std::to_string(err);
    return false;
  }
  if (const PF_Err err = SetupParams(&out); err != PF_Err_NONE) {
    *error = "parameter setup failed with error " + std::to_string(err);
    return false;
  }
  return true;
}

A_Err StandaloneHost::Register(Registration* out, const Faults& faults) const {
  // Set before the call, because RecordRegistration returns it to the module while the data entry
  // is still running.
  out->answer = faults.registration_error;
  return module_.plugin_data_entry(reinterpret_cast<PF_PluginDataPtr>(out), RecordRegistration,
                                   BasicSuite(), "ZQ Standalone Host", "1.0");
}

PF_Err StandaloneHost::Command(PF_Cmd cmd, PF_OutData* out_data, const Faults& faults,
                               CallRecord* record) const {
  // Takes the calls when the caller wants no record: CallContext::Enter writes through the pointer
  // without a check, so it must not be null.
  CallRecord ignored;
  CallContext context;
  context.host = this;
  context.faults = &faults;
  context.record = record ? record : &ignored;
  PF_InData in = MakeInData(context, FrameTime{}, 0, 0, {1, 1}, {1, 1});
  // Declared after the context, so it is undone before the context goes. The basic suite gets no
  // reference and finds the context through this.
  CallContext::Scope scope(&context);
  return module_.effect_main(cmd, &in, out_data, nullptr, nullptr, nullptr);
}

PF_Err StandaloneHost::SetupParams(PF_OutData* out_data, const Faults& faults, CallRecord* record) {
  CallRecord ignored;
  CallContext context;
  context.host = this;
  context.faults = &faults;
  context.record = record ? record : &ignored;
  // The input layer is the host's own parameter and takes index 0, so the controls the effect adds
  // start at 1, as in ParamIndex.
  std::vector<PF_ParamDef> defs(1);
  defs[0].param_type = PF_Param_LAYER;
  context.added_params = &defs;
  PF_InData in = MakeInData(context, FrameTime{}, 0, 0, {1, 1}, {1, 1});
  CallContext::Scope scope(&context);
  const PF_Err err =
      module_.effect_main(PF_Cmd_PARAMS_SETUP, &in, out_data, nullptr, nullptr, nullptr);
  // Kept even when the command fails: the definitions of an earlier setup are replaced either way.
  param_defs_ = std::move(defs);
  return err;
}

PF_Err StandaloneHost::QueryDynamicFlags(const ParamValues& values, const FrameTime& time,
                                         PF_OutData* out_data, const Faults& faults,
                                         CallRecord* record) const {
  CallRecord ignored;
  FrameRequest request;
  request.values = values;
  CallContext context;
  context.host = this;
  context.faults = &faults;
  context.record = record ? record : &ignored;
  context.request = &request;
  PF_InData in = MakeInData(context, time, 0, 0, {1, 1}, {1, 1});
  CallContext::Scope scope(&context);
  return module_.effect_main(PF_Cmd_QUERY_DYNAMIC_FLAGS, &in, out_data, nullptr, nullptr, nullptr);
}

// The part common to both render paths. It holds pointers to the request and the layer, which must
// outlive it, and leaves record null: the caller sets that before the effect runs.
CallContext StandaloneHost::RenderContext(const FrameRequest& request, const Image& layer) const {
  CallContext context;
  context.host = this;
  context.faults = &request.faults;
  context.request = &request;
  context.layer = &layer;
  context.iterate_threads = options_.iterate_threads;
  context.workers = workers_.get();
  return context;
}

// Runs the two smart commands with one context and one input record. Pre-render answers with a
// result rectangle and a record of the effect's own; the output is made to fit that rectangle, and
// the record goes back to the effect with the render command. The record is freed whether or not
// pre-render succeeds.
RenderResult StandaloneHost::RenderSmart(const FrameRequest& request) const {
  RenderResult result;
  const Image& full = *request.layer;
  Image reduced;
  const Image& layer = LayerAtResolution(request, &reduced);
  CallContext context = RenderContext(request, layer);
  PF_InData in = MakeInData(context, request.time, full.width(), full.height(),
                            request.downsample_x, request.downsample_y);
  PF_OutData out{};

  // Pre-render: the effect answers the request and asks for its input.
  PF_PreRenderInput pre_input{};
  pre_input.output_request.rect =
      request.region.value_or(PF_LRect{0, 0, layer.width(), layer.height()});
  pre_input.output_request.field = PF_Field_FRAME;
  pre_input.output_request.channel_mask = PF_ChannelMask_ARGB;
  pre_input.bitdepth = static_cast<short>(full.depth() == Depth::kFloat ? 32
                                          : full.depth() == Depth::k16  ? 16
                                                                        : 8);
  PF_PreRenderOutput& pre_output = result.pre_render_output;
  PF_PreRenderExtra pre_extra{&pre_input, &pre_output, PreRenderCallbacks()};
  context.record = &result.pre_render;
  {
    CallContext::Scope scope(&context);
    result.err =
        module_.effect_main(PF_Cmd_SMART_PRE_RENDER, &in, &out, nullptr, nullptr, &pre_extra);
  }
  // Must run once per render: it does not clear the pointer, so a second call would free the
  // record twice. A record that came without a deleter is left alone and not counted.
  auto free_record = [&] {
    if (pre_output.pre_render_data != nullptr && pre_output.delete_pre_render_data_func) {
      pre_output.delete_pre_render_data_func(pre_output.pre_render_data);
      ++result.pre_render_records_freed;
    }
  };
  if (result.err != PF_Err_NONE) {
    free_record();
    return result;
  }

  // The output covers the rectangle the effect said it would produce.
  PF_LRect granted = pre_output.result_rect;
  // A reversed rectangle becomes an empty one: left 10 and right 4 give a width of 0, not -6.
  granted.right = std::max(granted.right, granted.left);
  granted.bottom = std::max(granted.bottom, granted.top);
  result.output_rect = granted;
  result.output = OutputImage(granted.right - granted.left, granted.bottom - granted.top,
                              full.depth(), options_.mark_unwritten_output);
  PF_EffectWorld output_world = result.output.World();
  context.output_world = &output_world;
  context.worlds[&output_world] = PixelFormatOf(full.depth());
  // The decoy claims 1048576 pixels a side but has no data, so an effect that goes on with it
  // after a failed checkout has nothing to read.
  context.decoy_world.width = context.decoy_world.height = 1 << 20;

  PF_SmartRenderInput render_input{};
  render_input.output_request = pre_input.output_request;
  render_input.bitdepth = pre_input.bitdepth;
  // The fault hides the record from the effect only; free_record still takes it from pre_output.
  render_input.pre_render_data =
      request.faults.drop_pre_render_record ? nullptr : pre_output.pre_render_data;
  PF_SmartRenderExtra render_extra{&render_input, SmartRenderCallbacks()};
  context.record = &result.render;
  {
    CallContext::Scope scope(&context);
    result.err =
        module_.effect_main(PF_Cmd_SMART_RENDER, &in, &out, nullptr, nullptr, &render_extra);
  }
  free_record();
  return result;
}

RenderResult StandaloneHost::RenderSingleCall(const FrameRequest& request) const {
  RenderResult result;
  const Image& full = *request.layer;
  Image reduced;
  const Image& layer = LayerAtResolution(request, &reduced);
  CallContext context = RenderContext(request, layer);
  context.record = &result.render;
  PF_InData in = MakeInData(context, request.time, full.width(), full.height(),
                            request.downsample_x, request.downsample_y);
  PF_OutData out{};

  // The host hands over the whole layer and every parameter's value.
  context.input_world = layer.World();
  context.worlds[&context.input_world] = PixelFormatOf(layer.depth());
  // A copy, as this method is const and fills in the frame's own values. The resize below makes
  // every index written here exist, even if setup added fewer definitions or never ran.
  std::vector<PF_ParamDef> defs = param_defs_;
  defs.resize(kParamCount);
  const ParamValues values = context.ValuesAt(request.time.current_time, request.time.time_scale);
  defs[PARAM_INPUT].param_type = PF_Param_LAYER;
  defs[PARAM_INPUT].u.ld = context.input_world;
  defs[PARAM_DISTANCE].u.fs_d.value = values.distance;
  defs[PARAM_DIRECTION].u.ad.value = values.direction_fixed;
  defs[PARAM_SPEED].u.fs_d.value = values.speed;
  defs[PARAM_TILING].u.pd.value = values.tiling;
  // One slot more than there are parameters, left null, so the list ends in a null pointer.
  PF_ParamDef* params[kParamCount + 1] = {};
  for (int i = 0; i < kParamCount; ++i) params[i] = &defs[i];

  // The whole layer at the render's resolution; the request's region plays no part on this path.
  result.output_rect = PF_LRect{0, 0, layer.width(), layer.height()};
  result.output =
      OutputImage(layer.width(), layer.height(), layer.depth(), options_.mark_unwritten_output);
  PF_EffectWorld output_world = result.output.World();
  context.worlds[&output_world] = PixelFormatOf(layer.depth());
  CallContext::Scope scope(&context);
  result.err = module_.effect_main(PF_Cmd_RENDER, &in, &out, params, &output_world, nullptr);
  return result;
}

}  // namespace standalone_host
