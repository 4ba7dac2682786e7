// The effect as a frei0r filter, for ffmpeg and the editors built on MLT.
// Each frame goes the way of the compositing host's single-call render: the
// same move plan from the same values and time, and the same 8-bit
// per-pixel sampler, rendered by the core in bands of rows on every
// processor. frei0r's pixels are RGBA and the effect's ARGB: the input is
// reordered into the effect's layout, its only copy, and the output is
// rendered where the host wants it and reordered there a band at a time. The rows'
// length and the time's unit are the calling program's (ffmpeg pads rows and
// counts milliseconds).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

// The frei0r header declares its functions without C linkage of its own.
extern "C" {
#include <frei0r.h>
}

#include "frei0r/frei0r_caller.h"
#include "frei0r/frei0r_params.h"
#include "pantoglide/instruction_set.h"
#include "pantoglide/render_request.h"
#include "vocabulary/effect_identity.h"

using namespace pantoglide;

namespace {

// One filter instance: its size, its parameter values as frei0r sees them,
// and its own pixel buffers. Nothing is shared between instances.
struct Instance {
  unsigned int width = 0;
  unsigned int height = 0;
  frei0r_caller::Conventions caller;  // the row length and time unit of the host's frames
  bool said_no_time = false;          // the note on frames without a time is said once
  std::int64_t frames_seen = 0;       // frames updated, for times the host does not give
  double values[frei0r_params::kCount] = {};
  std::vector<Pixel8> layer;  // the input frame in the effect's layout, kept across frames
  std::unique_ptr<BandThreads> threads;  // one per processor, kept across frames
};

// The instance's value of a parameter; null for a call without an instance,
// a value, or a parameter of this filter.
double* ParamValue(f0r_instance_t instance, f0r_param_t param, int param_index) {
  if (instance == nullptr || param == nullptr || param_index < 0 ||
      param_index >= frei0r_params::kCount) {
    return nullptr;
  }
  return &static_cast<Instance*>(instance)->values[param_index];
}

// The frame at `frame_time` (value / scale seconds) from `in` into `out`,
// blurred as `pantoglide render --motion-blur` blurs it when the shutter is
// open. frei0r's RGBA8888 is the bytes R, G, B, A in memory, whatever the
// word order; the core reorders them a band at a time. False when there is
// no memory for the blur: `out` is then untouched.
bool Render(Instance& instance, const Fraction& frame_time, const std::uint32_t* in,
            std::uint32_t* out) {
  RenderRequest request;
  request.move.distance = frei0r_params::Distance(instance.values);
  request.move.direction_fixed = frei0r_params::Direction(instance.values);
  request.move.speed = frei0r_params::Speed(instance.values);
  request.move.tiling = frei0r_params::Tiling(instance.values);
  request.move.time_value = frame_time.value;
  request.move.time_scale = frame_time.scale;
  const frei0r_params::Rate rate = frei0r_params::FrameRate(instance.values);
  request.blur = BlurRequest{frei0r_params::Shutter(instance.values), rate.num, rate.den};
  request.layout = PixelLayout{SampleDepth::k8, ChannelOrder::kRgba};
  const auto width = static_cast<std::int32_t>(instance.width);
  const auto height = static_cast<std::int32_t>(instance.height);
  request.source =
      ImageView{const_cast<std::uint32_t*>(in), instance.caller.row_bytes, width, height};
  request.output = ImageView{out, instance.caller.row_bytes, width, height};
  request.kept_threads = instance.threads.get();
  request.layer_memory = [&](std::size_t bytes) -> void* {
    return bytes <= instance.layer.size() * sizeof(Pixel8) ? instance.layer.data() : nullptr;
  };
  return RenderFrame(request) == RenderOutcome::kRendered;
}

}  // namespace

extern "C" {

// An instruction set that PANTOGLIDE_ISA names and the processor lacks
// would not be run: the filter says so and makes no instance, rather than
// be measured or tested on another set.
__attribute__((visibility("default"))) int f0r_init() {
  const std::string problem = InstructionSetProblem();
  if (problem.empty()) return 1;
  std::fprintf(stderr, "pantoglide frei0r filter: %s\n", problem.c_str());
  return 0;
}
__attribute__((visibility("default"))) void f0r_deinit() {}

__attribute__((visibility("default"))) void f0r_get_plugin_info(f0r_plugin_info_t* info) {
  info->name = frei0r_params::kPluginName;
  info->author = effect_identity::kMakerDomain;
  info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
  info->color_model = F0R_COLOR_MODEL_RGBA8888;
  info->frei0r_version = FREI0R_MAJOR_VERSION;
  info->major_version = static_cast<int>(effect_identity::kVersionMajor);
  info->minor_version = static_cast<int>(effect_identity::kVersionMinor);
  info->num_params = frei0r_params::kCount;
  info->explanation = frei0r_params::kExplanation;
}

__attribute__((visibility("default"))) void f0r_get_param_info(f0r_param_info_t* info,
                                                               int param_index) {
  if (param_index < 0 || param_index >= frei0r_params::kCount) return;
  const frei0r_params::Param& param = frei0r_params::kParams[param_index];
  info->name = param.name;
  info->type = F0R_PARAM_DOUBLE;
  info->explanation = param.explanation;
}

__attribute__((visibility("default"))) f0r_instance_t f0r_construct(unsigned int width,
                                                                    unsigned int height) {
  // No bigger than the host's largest layer.
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) {
    return nullptr;
  }
  if (!InstructionSetProblem().empty()) return nullptr;
  auto* instance = new (std::nothrow) Instance;
  if (instance == nullptr) return nullptr;
  instance->width = width;
  instance->height = height;
  // The program that constructs the filter is the one that updates it.
  instance->caller = frei0r_caller::ConventionsOf(__builtin_return_address(0), width);
  for (int i = 0; i < frei0r_params::kCount; ++i) {
    instance->values[i] = frei0r_params::kParams[i].default_value;
  }
  try {
    instance->layer.resize(static_cast<std::size_t>(width) * height);
    instance->threads = std::make_unique<BandThreads>();
  } catch (const std::bad_alloc&) {
    delete instance;
    return nullptr;
  }
  return instance;
}

__attribute__((visibility("default"))) void f0r_destruct(f0r_instance_t instance) {
  delete static_cast<Instance*>(instance);
}

__attribute__((visibility("default"))) void f0r_set_param_value(f0r_instance_t instance,
                                                                f0r_param_t param,
                                                                int param_index) {
  if (double* value = ParamValue(instance, param, param_index)) {
    *value = *static_cast<const double*>(param);
  }
}

__attribute__((visibility("default"))) void f0r_get_param_value(f0r_instance_t instance,
                                                                f0r_param_t param,
                                                                int param_index) {
  if (const double* value = ParamValue(instance, param, param_index)) {
    *static_cast<double*>(param) = *value;
  }
}

__attribute__((visibility("default"))) void f0r_update(f0r_instance_t handle, double time,
                                                       const std::uint32_t* inframe,
                                                       std::uint32_t* outframe) {
  if (handle == nullptr || inframe == nullptr || outframe == nullptr) return;
  Instance& instance = *static_cast<Instance*>(handle);
  double seconds = time * instance.caller.seconds_per_unit;
  if (!frei0r_params::IsUsableTime(seconds)) {
    // A frame without a timestamp reaches the filter with no usable time
    // (ffmpeg hands over a huge negative number): frames are counted from
    // the first one, at the Frame rate parameter's rate, so that Speed
    // still moves them.
    const frei0r_params::Rate rate = frei0r_params::FrameRate(instance.values);
    seconds = static_cast<double>(instance.frames_seen) * static_cast<double>(rate.den) /
              static_cast<double>(rate.num);
    if (!instance.said_no_time && frei0r_params::Speed(instance.values) != 0.0) {
      const std::string fps = rate.den == 1
                                  ? std::to_string(rate.num)
                                  : std::to_string(rate.num) + "/" + std::to_string(rate.den);
      std::fprintf(stderr,
                   "pantoglide: the host gives these frames no time (frames without "
                   "timestamps); they are counted from the first at %s fps, the Frame "
                   "rate parameter's\n",
                   fps.c_str());
      instance.said_no_time = true;
    }
  }
  ++instance.frames_seen;
  // With no memory for the blur, the frame stays as the host gave it.
  Render(instance, frei0r_params::HostTime(seconds), inframe, outframe);
}

}  // extern "C"
