// The render sub-command, in its steps: validate everything before the first
// pixel, plan the frames and their outputs, render them (several at once
// with --jobs) and write each to its image file or into the video.
#include "render_command.h"

#include <OpenImageIO/paramlist.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "cli_error.h"
#include "colour.h"
#include "frame_scheduler.h"
#include "image_files.h"
#include "input_source.h"
#include "keyframe_parsing.h"
#include "motion_blur_render.h"
#include "option_parsing.h"
#include "path_names.h"
#include "session.h"
#include "video_pipe.h"

namespace cli {

namespace {

using standalone_host::Depth;
using standalone_host::FrameRequest;
using standalone_host::Image;

// The names of a list of modes, for messages: "a, b or c".
std::string Names(const std::vector<const TilingModeInfo*>& modes) {
  std::string names;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (i > 0) names += i + 1 == modes.size() ? " or " : ", ";
    names += modes[i]->name;
  }
  return names;
}

std::vector<const TilingModeInfo*> AllModes() {
  std::vector<const TilingModeInfo*> modes;
  for (const TilingModeInfo& mode : kTilingModes) modes.push_back(&mode);
  return modes;
}

// A tiling mode by its command-line name, in any case ("Repeat" as the
// effect's menu writes it, or "repeat").
TilingMode TilingValue(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const TilingModeInfo& mode : kTilingModes) {
    if (lower == mode.name) return mode.mode;
  }
  throw CliError("--tiling: '" + name + "' is not " + Names(AllModes()));
}

// A value within the range the host accepts for the control.
void CheckSlider(const char* option, ParamIndex index, double value) {
  const ParamSpec& spec = ParamSpecOf(index);
  if (!std::isfinite(value) || value < spec.valid_min || value > spec.valid_max) {
    throw CliError(std::string(option) + ": " + std::to_string(value) + " is outside " +
                   std::to_string(static_cast<int>(spec.valid_min)) + " to " +
                   std::to_string(static_cast<int>(spec.valid_max)));
  }
}

void CheckOutputPath(const std::string& path, bool force) {
  const std::string dir = Directory(path);
  if (!Exists(dir)) throw CliError(path + ": the folder " + dir + " does not exist");
  if (::access(dir.c_str(), W_OK) != 0) throw CliError(path + ": the folder cannot be written");
  if (Exists(path) && !force) throw CliError(path + ": already exists (use --force to replace it)");
}

// printf into a string, for messages and notes.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

// Speed that brings the picture back to its start after `seconds`: the
// mode's period in layer extents along the motion's axis (one for Repeat,
// two for Mirror). On a diagonal both axes must come back at once, after
// the least common multiple of their periods; other directions never do.
double LoopSpeed(double seconds, double direction, A_long tiling, const Image& layer,
                 std::pair<int, int> downsample) {
  const int period_in_tiles = TilingModeInfoOf(tiling).period_in_tiles;
  if (period_in_tiles == 0) {
    std::vector<const TilingModeInfo*> looping;
    for (const TilingModeInfo& mode : kTilingModes) {
      if (mode.period_in_tiles > 0) looping.push_back(&mode);
    }
    throw CliError("--loop: only " + Names(looping) +
                   " come back to their start; use one of them with --tiling");
  }
  // The period of each axis in full-resolution pixels: the tile the effect
  // repeats is the layer at the render's resolution.
  auto period_of = [&](bool horizontal) {
    const int factor = horizontal ? downsample.first : downsample.second;
    const A_long full = horizontal ? layer.width() : layer.height();
    const A_long tile =
        standalone_host::ScaledExtent(full, PF_RationalScale{1, static_cast<A_u_long>(factor)});
    return static_cast<std::int64_t>(tile) * factor * period_in_tiles;
  };
  const double turns = direction / 90.0;
  const double diagonal_turns = (direction - 45.0) / 90.0;
  double speed = 0.0;
  if (turns == std::floor(turns)) {
    const bool horizontal = static_cast<long long>(std::fabs(turns)) % 2 == 1;
    speed = static_cast<double>(period_of(horizontal)) / seconds;
  } else if (diagonal_turns == std::floor(diagonal_turns)) {
    // Each axis moves travel x sin 45 degrees: both come back once that is
    // a whole number of periods of each.
    const std::int64_t both = std::lcm(period_of(true), period_of(false));
    speed = static_cast<double>(both) * std::sqrt(2.0) / seconds;
  } else {
    throw CliError("--loop: at " + std::to_string(direction) +
                   " degrees the two axes never come back to their start together; use a "
                   "direction along an axis (0, 90, 180, 270) or a diagonal (45, 135, 225, 315)");
  }
  const double fastest = ParamSpecOf(PARAM_SPEED).valid_max;
  if (std::fabs(speed) > fastest) {
    // The travel of one loop over the fastest Speed: the shortest loop.
    const double shortest = std::fabs(speed) * seconds / fastest;
    throw CliError(
        Format("--loop: %g s needs a Speed of %.0f px/s, beyond the effect's %.0f; a "
               "loop of %.2f s or longer works here%s",
               seconds, std::fabs(speed), fastest, std::ceil(shortest * 100) / 100,
               diagonal_turns == std::floor(diagonal_turns)
                   ? " (or a direction along an axis, whose period is shorter)"
                   : ""));
  }
  return speed;
}

// One line on a terminal: frames done, frames per second and time left.
class Progress {
 public:
  explicit Progress(std::int64_t total)
      : total_(total),
        shown_(::isatty(STDERR_FILENO) != 0),
        start_(std::chrono::steady_clock::now()) {}
  void Step() {
    const std::int64_t done = ++done_;
    if (!shown_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    const double left = fps > 0 ? static_cast<double>(total_ - done) / fps : 0.0;
    const int width = 30;
    const int filled = static_cast<int>(width * done / std::max<std::int64_t>(total_, 1));
    // Cleared to the end of the line: a shorter line leaves nothing behind.
    std::fprintf(stderr, "\r[%s%s] %lld/%lld  %.1f fps  %s left\033[K",
                 std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(),
                 static_cast<long long>(done), static_cast<long long>(total_), fps,
                 Duration(left).c_str());
    if (done == total_) std::fprintf(stderr, "\n");
  }
  // Ends a progress line that stopped short, so the next message has a line
  // of its own.
  void EndLine() {
    if (shown_ && done_ > 0 && done_ < total_) std::fprintf(stderr, "\n");
  }

 private:
  // "42 s", "3 min 05 s" or "2 h 01 min".
  static std::string Duration(double seconds) {
    const auto s = static_cast<long long>(seconds + 0.5);
    char text[48];
    if (s < 60) {
      std::snprintf(text, sizeof(text), "%lld s", s);
    } else if (s < 3600) {
      std::snprintf(text, sizeof(text), "%lld min %02lld s", s / 60, s % 60);
    } else {
      std::snprintf(text, sizeof(text), "%lld h %02lld min", s / 3600, s / 60 % 60);
    }
    return text;
  }

  std::int64_t total_;
  std::atomic<std::int64_t> done_{0};
  bool shown_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
};

// What a render will do, settled before the module is loaded.
struct RenderPlan {
  FrameRequest base;  // the values every frame shares; its layer is the input's first frame
  standalone_host::ParamTracks tracks;  // the controls over time
  FrameRange range;
  FrameRate rate;
  bool sequence = false;
  bool video = false;
  bool smart = true;
  std::optional<FramePattern> pattern;
  VideoSettings video_settings;                 // its background serves image outputs too
  std::optional<motion_blur::Shutter> shutter;  // set: each frame is blurred
  // The frame at time 0: frame n is at (n - origin) / fps seconds.
  std::int64_t origin = 0;
  // Frames in one loop of --loop, when that is a whole number of them.
  std::optional<std::int64_t> loop_frames;
  // Set when the output's values are meant in another colour space.
  std::shared_ptr<ColourSpaces> colour;
  std::string input_space;   // the space the input's values are in
  std::string output_space;  // the space the output's values are in
  // Said once every check has passed, just before the first frame renders.
  std::vector<std::string> notes;
};

// True when some pixel of the frame is not fully opaque.
bool SeeThrough(const Image& frame) {
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      switch (frame.depth()) {
        case Depth::k8:
          if (frame.At<PF_Pixel8>(x, y).alpha != 255) return true;
          break;
        case Depth::k16:
          if (frame.At<PF_Pixel16>(x, y).alpha != 32768) return true;
          break;
        case Depth::kFloat:
          if (!(frame.At<PF_PixelFloat>(x, y).alpha >= 1.0f)) return true;
          break;
      }
    }
  }
  return false;
}

std::string OutputPath(const RenderOptions& o, const RenderPlan& plan, std::int64_t n) {
  return plan.pattern ? FramePath(*plan.pattern, n) : o.output;
}

int Digits(std::int64_t n) { return static_cast<int>(std::to_string(n).size()); }

// A padded field too narrow for the range would put frame 10000 of "####"
// before frame 9999 in every listing.
void CheckFieldWidth(const std::string& output, const FramePattern& pattern, FrameRange range) {
  if (pattern.width > 0 && Digits(range.last) > pattern.width) {
    throw CliError(output + ": the frame-number field holds " + std::to_string(pattern.width) +
                   " digits and frame " + std::to_string(range.last) + " needs " +
                   std::to_string(Digits(range.last)) + "; widen the field");
  }
}

// Existing frames of the range, before anything is written.
void RefuseExistingFrames(const FramePattern& pattern, FrameRange range) {
  const std::set<std::int64_t> existing = FramesOnDisk(pattern);
  const auto first = existing.lower_bound(range.first);
  if (first != existing.end() && *first <= range.last) {
    throw CliError(FramePath(pattern, *first) + ": already exists (use --force to replace it)");
  }
}

// A loop of `--loop` seconds is a whole number of frames, or not. Without
// --frames an output that holds frames gets exactly one loop: frames 0 to
// N - 1, since frame N would repeat frame 0. A range that is not a whole
// number of loops is rendered as asked, with a note.
void PlanLoopFrames(const RenderOptions& o, RenderPlan* plan) {
  const double loop = *o.loop;
  if (!std::isfinite(loop) || loop <= 0) throw CliError("--loop: must be a positive time");
  const double frames =
      loop * static_cast<double>(plan->rate.num) / static_cast<double>(plan->rate.den);
  const double whole = std::round(frames);
  const bool is_whole = std::fabs(frames - whole) < 1e-6 && whole >= 1;
  if (is_whole) plan->loop_frames = static_cast<std::int64_t>(whole);
  char text[64];
  std::snprintf(text, sizeof(text), "%.6g", frames);
  if (!plan->sequence) {
    if (!plan->video && !plan->pattern) return;  // one picture, as asked with --frame
    if (!is_whole) {
      throw CliError("--loop: " + std::to_string(loop) + " s is " + text +
                     " frames at this rate, not a whole number; give --frames, or a loop "
                     "time that is a whole number of frames");
    }
    plan->sequence = true;
    plan->range = FrameRange{0, static_cast<std::int64_t>(whole) - 1};
    return;
  }
  const std::int64_t count = plan->range.last - plan->range.first + 1;
  if (!is_whole || count % static_cast<std::int64_t>(whole) != 0) {
    plan->notes.push_back(
        Format("%lld frames are not a whole number of loops of %s frames; the last frame will not "
               "lead back into the first",
               static_cast<long long>(count), text));
  }
}

// The four controls as tracks over time, each value checked as the host
// would accept it.
standalone_host::ParamTracks ParseTracks(const RenderOptions& o, const FrameRate& rate) {
  auto slider = [](const char* option, ParamIndex index) {
    return [option, index](const std::string& text) {
      const double value = ParseNumber(option, text);
      CheckSlider(option, index, value);
      return value;
    };
  };
  standalone_host::ParamTracks tracks;
  tracks.distance =
      ParseTrack("--distance", o.distance, rate, slider("--distance", PARAM_DISTANCE));
  tracks.direction_degrees =
      ParseTrack("--direction", o.direction, rate, [](const std::string& text) {
        const double degrees = ParseNumber("--direction", text);
        if (!FixedFromDegrees(degrees)) {
          throw CliError("--direction: " + text +
                         " degrees is beyond what the host's angle can hold (about ±32767)");
        }
        return degrees;
      });
  tracks.speed = ParseTrack("--speed", o.speed.value_or("0"), rate, slider("--speed", PARAM_SPEED));
  tracks.tiling = ParseTrack("--tiling", o.tiling, rate, [](const std::string& text) {
    return static_cast<double>(TilingValue(text));
  });
  for (const standalone_host::Key& key : tracks.tiling.keys()) {
    if (key.to_next == standalone_host::Interpolation::kEase) {
      throw CliError("--tiling: a menu has no in-betweens, so its keys always hold (no :ease)");
    }
  }
  return tracks;
}

// The render depth asked for, if any.
std::optional<Depth> ParseDepth(const RenderOptions& o) {
  if (!o.depth) return std::nullopt;
  if (*o.depth != 8 && *o.depth != 16 && *o.depth != 32) {
    throw CliError("--depth: " + std::to_string(*o.depth) + " is not 8, 16 or 32");
  }
  return static_cast<Depth>(*o.depth);
}

RenderPlan Validate(const RenderOptions& o, const InputSource& input) {
  if (o.speed && o.loop) throw CliError("--loop sets the Speed; give one of --speed and --loop");
  if (o.resume && o.force) {
    throw CliError("--resume keeps the frames that are there and --force replaces them; give one");
  }
  RenderPlan plan;
  plan.video_settings = VideoSettings{
      o.crf, o.preset, o.prores, o.gif_width, ParseBackground(o.background), "", 0.0, ""};
  CheckVideoSettings(plan.video_settings);
  // A video's own rate, unless another is asked for.
  plan.rate = !o.fps.empty() ? ParseFrameRate(o.fps) : input.own_rate.value_or(FrameRate{24, 1});
  plan.tracks = ParseTracks(o, plan.rate);
  if (o.loop && (plan.tracks.direction_degrees.Animated() || plan.tracks.tiling.Animated())) {
    throw CliError("--loop needs a fixed --direction and --tiling");
  }
  plan.base.values = standalone_host::ValuesAt(plan.tracks, 0.0);
  if (o.motion_blur) {
    const motion_blur::Shutter shutter = ParseShutter(o.shutter_angle, o.shutter_phase, o.samples);
    // A shutter open for no time sees the frame's own moment: no blur.
    if (shutter.angle > 0) plan.shutter = shutter;
  }
  if (o.pipeline != "smart" && o.pipeline != "render") {
    throw CliError("--pipeline: '" + o.pipeline + "' is not smart or render");
  }
  plan.smart = o.pipeline == "smart";
  if (!o.region.empty() && !plan.smart) throw CliError("--region needs the smart pipeline");
  if (o.jobs < 0 || o.jobs > 64) throw CliError("--jobs: must be 1 to 64");
  if (o.threads < 0 || o.threads > 256) throw CliError("--threads: must be 1 to 256");
  const std::pair<int, int> downsample =
      o.downsample.empty() ? std::pair<int, int>{1, 1} : ParseDownsample(o.downsample);
  plan.base.downsample_x = PF_RationalScale{1, static_cast<A_u_long>(downsample.first)};
  plan.base.downsample_y = PF_RationalScale{1, static_cast<A_u_long>(downsample.second)};

  plan.video = IsVideoPath(o.output);
  if (!plan.video) plan.pattern = FindFramePattern(o.output);

  plan.sequence = !o.frames.empty();
  const long long frame = o.frame.value_or(0);
  plan.range = plan.sequence ? ParseFrameRange(o.frames) : FrameRange{frame, frame};
  if (frame < 0) throw CliError("--frame: must not be negative");
  // Footage into frames or a video: by default the frames the input has.
  if (input.Footage() && !plan.sequence && !o.frame && (plan.video || plan.pattern) &&
      input.own_range) {
    plan.sequence = true;
    plan.range = *input.own_range;
    if (plan.range.first < 0) {
      throw CliError("--input-offset: the input's first frame would be output frame " +
                     std::to_string(plan.range.first) + "; give --frames");
    }
  }
  if (o.loop) PlanLoopFrames(o, &plan);
  if (plan.video && plan.range.first == plan.range.last) {
    plan.notes.push_back(o.output +
                         ": a video of one frame; a picture gives as many as --frames "
                         "or --loop asks for");
  }
  // Plates count from 1001 or so: their first frame is time 0 unless
  // --start-frame says another.
  plan.origin = o.start_frame                        ? *o.start_frame
                : input.Footage() && input.own_range ? input.own_range->first
                                                     : 0;
  const double farthest = std::max(std::fabs(static_cast<double>(plan.range.first - plan.origin)),
                                   std::fabs(static_cast<double>(plan.range.last - plan.origin)));
  if (farthest * static_cast<double>(plan.rate.den) > 2147483647.0) {
    throw CliError("--frame: frame " + std::to_string(plan.range.last) +
                   " lies beyond the host's time range at this frame rate");
  }
  if (plan.sequence && !plan.video && !plan.pattern) {
    throw CliError(o.output +
                   ": a sequence needs a frame-number field in the output name "
                   "(#### or %04d), or a .mp4, .mov or .gif output");
  }
  if (plan.pattern) CheckFieldWidth(o.output, *plan.pattern, plan.range);
  // One frame into a name with a frame-number field: the name written is
  // said, never changed silently.
  if (plan.pattern && !plan.sequence) {
    plan.notes.push_back(o.output + ": the # or %d is the frame number's field; writing " +
                         FramePath(*plan.pattern, plan.range.first));
  }
  if (o.resume && plan.video) {
    throw CliError(
        "--resume: a video is written whole; render its frames as an image sequence "
        "to resume them");
  }

  return plan;
}

// How output files store their samples: as asked, or as the input does.
SampleType OutputSampleType(const RenderOptions& o, const InputSource& input, Depth render_depth,
                            std::vector<std::string>* notes) {
  const std::string ext = Extension(o.output);
  if (o.output_type.empty()) {
    // A float file rendered at 8 or 16 bits holds no more than the render.
    SampleType type = input.sample_type;
    const bool float_file = type == SampleType::kHalf || type == SampleType::kFloat;
    if (float_file && render_depth == Depth::k8) type = SampleType::kUint8;
    if (float_file && render_depth == Depth::k16) type = SampleType::kUint16;
    // A format without float samples gets the deepest it holds.
    if ((type == SampleType::kHalf || type == SampleType::kFloat) && !FormatHoldsFloat(o.output)) {
      type = ext == "png" ? SampleType::kUint16 : SampleType::kUint8;
    }
    // EXR has no 16-bit integers, and half holds only about a third of
    // their levels: float keeps every one.
    if (ext == "exr" && type == SampleType::kUint16) {
      notes->push_back(o.output +
                       ": EXR has no 16-bit integer samples; written as float, which "
                       "keeps every level (half would not)");
      type = SampleType::kFloat;
    }
    return type;
  }
  for (SampleType type :
       {SampleType::kUint8, SampleType::kUint16, SampleType::kHalf, SampleType::kFloat}) {
    if (o.output_type != SampleTypeName(type)) continue;
    if (type == SampleType::kHalf && ext != "exr") {
      notes->push_back(o.output + ": only EXR holds half floats; written as float");
      type = SampleType::kFloat;
    }
    return type;
  }
  throw CliError("--output-type: '" + o.output_type + "' is not 8, 16, half or float");
}

// The output folder, the format and existing files, before anything renders.
void CheckOutputs(const RenderOptions& o, const RenderPlan& plan, SampleType sample_type) {
  const std::string first = OutputPath(o, plan, plan.range.first);
  CheckOutputPath(first, o.force || o.resume || plan.pattern.has_value());
  if (plan.video) return;
  CheckWritable(first, sample_type);
  if (plan.pattern && !o.force && !o.resume) RefuseExistingFrames(*plan.pattern, plan.range);
}

// Completes the plan with what needs the layer: the region and the Speed
// of a loop.
void PlanLayer(const RenderOptions& o, const Image& layer, RenderPlan* plan) {
  const std::pair<int, int> downsample{static_cast<int>(plan->base.downsample_x.den),
                                       static_cast<int>(plan->base.downsample_y.den)};
  const A_long tile_width = standalone_host::ScaledExtent(layer.width(), plan->base.downsample_x);
  const A_long tile_height = standalone_host::ScaledExtent(layer.height(), plan->base.downsample_y);
  if (!o.region.empty()) {
    const PF_LRect region = ParseRegion(o.region);
    if (region.right <= 0 || region.bottom <= 0 || region.left >= tile_width ||
        region.top >= tile_height) {
      throw CliError("--region: " + o.region + " lies outside the layer (" +
                     std::to_string(tile_width) + "x" + std::to_string(tile_height) +
                     " at this resolution)");
    }
    plan->base.region = region;
  }
  plan->base.layer = &layer;
  if (o.loop) {
    const double direction = plan->tracks.direction_degrees.ValueAt(0.0);
    plan->tracks.speed = standalone_host::Track(
        LoopSpeed(*o.loop, direction, plan->base.values.tiling, layer, downsample));
  }
  plan->base.values.speed = plan->tracks.speed.ValueAt(0.0);
  // The host asks for each value at the frame's time.
  const standalone_host::ParamTracks& t = plan->tracks;
  const bool animated = t.distance.Animated() || t.direction_degrees.Animated() ||
                        t.speed.Animated() || t.tiling.Animated();
  if (animated) plan->base.animation = standalone_host::Animate(t);
  // Without Speed or keys every moment of the shutter shows the same
  // picture: each frame is rendered once, exactly as without blur.
  if (plan->shutter && !animated && plan->base.values.speed == 0.0) {
    plan->notes.push_back(
        "nothing moves while the shutter is open (Speed 0, no keys); frames are not blurred");
    plan->shutter.reset();
  }
}

// The output's frame: the input's windows, the data window moved to where
// a region sits; a downsampled render is a different size, so it keeps only
// the metadata.
FrameInfo OutputFrame(const InputSource& input, const RenderPlan& plan) {
  FrameInfo frame = input.frame;
  if (plan.base.downsample_x.den != 1 || plan.base.downsample_y.den != 1) {
    frame.x = frame.y = 0;
    frame.full_width = frame.full_height = 0;
  } else if (plan.base.region) {
    // The whole layer stays the frame the region sits in.
    if (frame.full_width == 0) {
      frame.full_x = frame.x;
      frame.full_y = frame.y;
      frame.full_width = input.first().width();
      frame.full_height = input.first().height();
    }
    frame.x += std::max(plan.base.region->left, 0);
    frame.y += std::max(plan.base.region->top, 0);
  }
  // The tags say the space the values are in; converted values have that
  // space's primaries, where they are known.
  frame.colour_space = plan.output_space;
  if (plan.colour) {
    std::erase_if(frame.kept, [](const auto& kept) { return kept.first == "chromaticities"; });
    if (const float* primaries = BuiltInChromaticities(plan.output_space)) {
      frame.kept.emplace_back(
          "chromaticities",
          std::make_shared<const OIIO::ParamValue>(
              "chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8), 1, primaries));
    }
  }
  return frame;
}

}  // namespace

std::string RangeText(ParamIndex index) {
  const ParamSpec& spec = ParamSpecOf(index);
  auto number = [](double v) {
    std::string text = std::to_string(v);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
  };
  std::string text;
  if (spec.valid_min < spec.valid_max) {
    text += ", " + number(spec.valid_min) + ".." + number(spec.valid_max);
  }
  return text + " (default " + number(spec.default_value) + ")";
}

std::string TilingChoicesText() {
  return Names(AllModes()) + " (default " + TilingModeInfoOf(kDefaultTilingMode).name + ")";
}

namespace {

// The input's and the output's colour spaces, and the conversion between
// them when they differ: once, at the end, in float.
void PlanColour(const RenderOptions& o, const InputSource& input, SampleType* output_type,
                RenderPlan* plan) {
  if (o.keep_values && !o.output_space.empty()) {
    throw CliError(
        "--keep-values leaves the values in the input's space; give one of "
        "--keep-values and --output-space");
  }
  auto spaces = std::make_shared<ColourSpaces>(o.ocio_config);
  std::string from;
  if (!o.input_space.empty()) {
    from = spaces->Known("--input-space", o.input_space);
  } else {
    from = ConventionalSpace(o.input, input.colour_tag, input.sample_type, input.video);
    // A tag the configuration does not know counts as none.
    if (!from.empty() && !spaces->Has(from)) {
      from = ConventionalSpace(o.input, "", input.sample_type, input.video);
    }
    if (!from.empty()) from = spaces->Known("--input-space", from);
  }
  std::string to = from;
  if (!o.output_space.empty()) {
    to = spaces->Known("--output-space", o.output_space);
  } else if (!o.keep_values || from.empty()) {
    // Video outputs are Rec.709 video; files by their format.
    to = spaces->Known(
        "--output-space",
        plan->video ? std::string("Rec709") : ConventionalSpace(o.output, "", *output_type, false));
  }
  if (from.empty()) from = to;  // an untagged video's values stay as they are
  plan->input_space = from;
  plan->output_space = to;
  if (plan->video) plan->video_settings.transfer = VideoTransfer(to);
  if (spaces->Has(to) && to == from) return;
  spaces->Prepare(from, to);
  plan->colour = spaces;
  // Converted values are float: an EXR keeps them at least as half.
  if (Extension(o.output) == "exr" && *output_type == SampleType::kUint8) {
    *output_type = SampleType::kHalf;
  }
  plan->notes.push_back("colour: " + from + " values of " + o.input + " are written as " + to +
                        " in " + o.output + " (" + spaces->name() +
                        " configuration; --keep-values leaves them as they are)");
}

// A render with every input and option checked, before the module loads.
struct CheckedRender {
  std::unique_ptr<InputSource> input;
  RenderPlan plan;
  SampleType output_type = SampleType::kUint8;
};

CheckedRender CheckRender(const RenderOptions& o) {
  CheckedRender checked;
  const std::optional<Depth> depth = ParseDepth(o);
  checked.input =
      OpenInput(InputRequest{o.input, o.input_offset, depth ? &*depth : nullptr, o.layer});
  InputSource& input = *checked.input;
  RenderPlan& plan = checked.plan;
  plan = Validate(o, input);
  if (input.Footage()) RequireFrames(input, plan.range);
  const Image& layer = input.first();
  checked.output_type = OutputSampleType(o, input, layer.depth(), &plan.notes);
  CheckOutputs(o, plan, checked.output_type);
  if (!input.left_out.empty()) {
    const std::string rendered = o.layer.empty() ? "RGBA" : "layer " + o.layer;
    plan.notes.push_back(Format("%s: channels %s are left out; %s is rendered", o.input.c_str(),
                                input.left_out.c_str(), rendered.c_str()));
  }
  if (input.first_clipped > 0) {
    plan.notes.push_back(Format(
        "%s: %lld values outside 0..1 are clipped by the %d-bit render; --depth 32 keeps them",
        o.input.c_str(), static_cast<long long>(input.first_clipped),
        static_cast<int>(layer.depth())));
  }
  PlanLayer(o, layer, &plan);
  PlanColour(o, input, &checked.output_type, &plan);
  return checked;
}

}  // namespace

RenderOutline OutlineRender(const RenderOptions& o) {
  const CheckedRender checked = CheckRender(o);
  RenderOutline outline;
  outline.range = checked.plan.range;
  outline.rate = checked.plan.rate;
  outline.video = checked.plan.video;
  outline.sound = !checked.input->sound.empty();
  outline.input_space = checked.plan.input_space;
  outline.output_space = checked.plan.output_space;
  outline.depth = checked.input->first().depth();
  return outline;
}

int RunRender(const RenderOptions& o) {
  CheckedRender checked = CheckRender(o);
  const std::unique_ptr<InputSource>& input = checked.input;
  RenderPlan& plan = checked.plan;
  const SampleType output_type = checked.output_type;
  const FrameInfo frame_info = OutputFrame(*input, plan);
  if (!plan.video && frame_info.full_width > 0 && IsTiff(o.output) &&
      !FormatHoldsDisplayWindow(o.output, frame_info)) {
    plan.notes.push_back(o.output +
                         ": TIFF holds no display window that starts elsewhere than "
                         "0,0; the input's frame at " +
                         std::to_string(frame_info.full_x) + "," +
                         std::to_string(frame_info.full_y) + " is left out (EXR keeps it)");
  }

  // Several frames: by default whole frames render side by side, each on
  // one thread, so that reading, encoding and writing files (a video's
  // encoder, a PNG's compression) overlap the rendering of the others. One
  // picture renders on every core.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const bool auto_jobs = o.jobs == 0;
  const bool several = plan.video || plan.sequence;
  const int jobs = auto_jobs ? (several ? cores : 1) : o.jobs;
  const int threads = auto_jobs && several && o.threads == 0 ? 1 : o.threads;
  Session session = OpenSession(o.module, threads);
  auto render = [&](std::int64_t n) {
    FrameRequest request = plan.base;
    // Output frame N moves input frame N (+ the offset); a still serves all.
    Image footage;
    if (input->Footage()) {
      footage = input->Frame(n);
      request.layer = &footage;
    }
    auto render_at = [&](const standalone_host::FrameTime& time) {
      request.time = time;
      standalone_host::RenderResult result =
          plan.smart ? session.host->RenderSmart(request) : session.host->RenderFrame(request);
      if (result.err != PF_Err_NONE) {
        throw std::runtime_error("frame " + std::to_string(n) + ": the effect returned error " +
                                 std::to_string(result.err));
      }
      return std::move(result.output);
    };
    Image frame;
    if (plan.shutter) {
      // A loop's samples are taken in its first turn: sums of times one
      // loop apart can differ in the last bit, and the frame after the
      // last must be the first again.
      std::int64_t shutter_frame = n - plan.origin;
      if (plan.loop_frames && !plan.tracks.distance.Animated()) {
        const std::int64_t m = *plan.loop_frames;
        shutter_frame = ((shutter_frame % m) + m) % m;
      }
      frame =
          RenderBlurred(shutter_frame, plan.rate, *plan.shutter, request.layer->depth(), render_at);
    } else {
      frame = render_at(standalone_host::FrameTime{
          static_cast<A_long>((n - plan.origin) * plan.rate.den),
          static_cast<A_long>(plan.rate.den), static_cast<A_u_long>(plan.rate.num)});
    }
    return plan.colour ? plan.colour->Convert(frame) : frame;
  };

  // The frames to render: the range, less those already there with --resume.
  std::vector<std::int64_t> frames;
  std::int64_t kept = 0;
  std::set<std::int64_t> there;
  if (o.resume && plan.pattern) {
    there = FramesOnDisk(*plan.pattern);
  } else if (o.resume && Exists(o.output)) {
    there.insert(plan.range.first);
  }
  for (std::int64_t n = plan.range.first; n <= plan.range.last; ++n) {
    if (there.count(n) > 0) {
      ++kept;
    } else {
      frames.push_back(n);
    }
  }
  if (frames.empty()) {
    std::printf("nothing to render: all %lld frames are there already\n",
                static_cast<long long>(kept));
    return kExitOk;
  }
  VideoSettings sound_settings = plan.video_settings;
  // A video's sound goes with its frames: from the first frame shown, for
  // as long as the output lasts.
  if (plan.video && !input->sound.empty()) {
    if (!VideoPipe::KeepsSound(o.output)) {
      plan.notes.push_back(o.output + ": this format holds no sound; " + input->sound +
                           "'s audio is left out");
    } else {
      const FrameRate own = input->own_rate.value_or(plan.rate);
      sound_settings.sound = input->sound;
      sound_settings.sound_start = static_cast<double>(frames.front() + o.input_offset) *
                                   static_cast<double>(own.den) / static_cast<double>(own.num);
      if (own.num != plan.rate.num || own.den != plan.rate.den) {
        plan.notes.push_back(o.output +
                             ": frames are retimed to --fps; the sound keeps its "
                             "own speed, from the first frame shown");
      }
    }
  }
  for (const std::string& note : plan.notes) std::fprintf(stderr, "note: %s\n", note.c_str());
  const auto total = static_cast<std::int64_t>(frames.size());
  Progress progress(plan.sequence ? total : 0);
  const VideoSettings& video = plan.video_settings;
  // Formats without alpha show the picture over the background: said once
  // the frames are written, and only when some pixel was see-through.
  const bool flattens =
      plan.video ? !VideoPipe::KeepsAlpha(o.output, video) : !FormatKeepsAlpha(o.output);
  std::atomic<bool> flattened{false};
  // A float render into 8- or 16-bit files: what does not fit is said.
  const bool clips = output_type == SampleType::kUint8 || output_type == SampleType::kUint16;
  std::atomic<std::int64_t> clipped{0};
  auto note_flattening = [&] {
    if (flattened.load()) {
      std::fprintf(stderr, "note: %s has no alpha; see-through pixels are shown over %s\n",
                   o.output.c_str(), o.background.c_str());
    }
  };
  if (plan.video) {
    std::unique_ptr<VideoPipe> pipe;
    const bool finished =
        !Interrupted().load() &&
        ForEachFrame(frames, jobs, true, render, [&](std::int64_t, const Image& frame) {
          if (!pipe) {
            pipe = std::make_unique<VideoPipe>(o.output, frame.width(), frame.height(), plan.rate,
                                               frame.depth(), sound_settings, total);
          }
          if (flattens && !flattened.load() && SeeThrough(frame)) flattened.store(true);
          pipe->Write(frame);
          progress.Step();
        });
    if (!finished) {
      if (pipe) pipe->Abandon();
      progress.EndLine();
      std::fprintf(stderr, "pantoglide: interrupted; no video written\n");
      return kExitInterrupted;
    }
    pipe->Finish();
    note_flattening();
    std::printf("wrote %s (%lld frame%s)\n", o.output.c_str(), static_cast<long long>(total),
                total == 1 ? "" : "s");
    return kExitOk;
  }

  const bool finished =
      !Interrupted().load() &&
      ForEachFrame(frames, jobs, false, render, [&](std::int64_t n, const Image& frame) {
        const std::string path = OutputPath(o, plan, n);
        // A file that appeared since the check is still not replaced; with
        // --resume another render finished it, which is as good.
        if (o.resume && Exists(path)) return;
        if (!o.force && Exists(path)) {
          throw CliError(path + ": already exists (use --force to replace it)");
        }
        if (flattens && !flattened.load() && SeeThrough(frame)) flattened.store(true);
        if (clips) clipped += ValuesOutsideUnit(frame);
        WriteImage(path, frame,
                   OutputStyle{video.background, output_type, input->premultiplied, frame_info,
                               plan.colour ? nullptr : input->OriginalsOf(n)});
        progress.Step();
      });
  if (!finished) {
    progress.EndLine();
    std::fprintf(stderr, plan.sequence
                             ? "pantoglide: interrupted; finished frames are whole, the rest "
                               "were not written\n"
                             : "pantoglide: interrupted; nothing written\n");
    return kExitInterrupted;
  }
  note_flattening();
  if (clipped.load() > 0) {
    std::fprintf(stderr,
                 "note: %lld values outside 0..1 were clipped to fit %s-bit samples; "
                 "--output-type float keeps them\n",
                 static_cast<long long>(clipped.load()), SampleTypeName(output_type));
  }
  if (plan.sequence) {
    std::printf("wrote %lld frame%s: %s .. %s", static_cast<long long>(total),
                total == 1 ? "" : "s", OutputPath(o, plan, frames.front()).c_str(),
                OutputPath(o, plan, frames.back()).c_str());
    if (kept > 0) std::printf(" (%lld were there already)", static_cast<long long>(kept));
    std::printf("\n");
  } else {
    std::printf("wrote %s\n", OutputPath(o, plan, plan.range.first).c_str());
  }
  return kExitOk;
}

}  // namespace cli
