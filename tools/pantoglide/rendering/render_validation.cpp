// The render's checks, all made before the first pixel: the options, the
// controls' values and keys, the frames asked for, and the output files.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>

#include "cli_error.h"
#include "files/file_formats.h"
#include "options/render_help.h"
#include "rendering/motion_blur_render.h"
#include "rendering/render_plan.h"

using namespace pantoglide;

namespace cli {

std::string Format(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

namespace {

void CheckOutputPath(const std::string& path, bool force, bool folder_made_later) {
  const std::string dir = Directory(path);
  if (!Exists(dir) && folder_made_later) return;
  if (!Exists(dir)) throw CliError(path + ": the folder " + dir + " does not exist");
  if (::access(dir.c_str(), W_OK) != 0) throw CliError(path + ": the folder cannot be written");
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    throw CliError(path + ": is a folder; give the output a file's name");
  }
  if (Exists(path) && !force) throw CliError(path + ": already exists (use --force to replace it)");
  // The file is written under a hidden name of its own first, then renamed.
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name = path.size() - (slash == std::string::npos ? 0 : slash + 1);
  if (name > kLongestFileName) {
    throw CliError(path + ": a file name is at most " + std::to_string(kLongestFileName) +
                   " bytes here; this one is " + std::to_string(name));
  }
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

// --sound and --sound-start: a video output, a file with audio in it, a
// time in it.
void CheckSoundOptions(const RenderOptions& o, const RenderPlan& plan) {
  if (o.sound.empty() && o.sound_start.empty()) return;
  const char* option = o.sound.empty() ? "--sound-start" : "--sound";
  if (!plan.video) {
    throw CliError(std::string(option) + ": only a video output (.mp4, .mov) carries sound");
  }
  if (!o.sound_start.empty() && !(ParseNumber("--sound-start", o.sound_start) >= 0.0)) {
    throw CliError("--sound-start: " + o.sound_start + " is before the sound's start");
  }
  if (o.sound.empty() || o.sound == "none") return;
  if (!Exists(o.sound)) throw CliError("--sound: " + o.sound + ": no such file");
  if (!HasSound(o.sound)) throw CliError("--sound: " + o.sound + " has no audio ffmpeg can read");
}

// Existing frames of the range, before anything is written.
void RefuseExistingFrames(const FramePattern& pattern, FrameRange range) {
  const std::set<std::int64_t> existing = FramesOnDisk(pattern);
  const auto first = existing.lower_bound(range.first);
  if (first != existing.end() && *first <= range.last) {
    throw CliError(FramePath(pattern, *first) + ": already exists (use --force to replace it)");
  }
}

// The four controls as tracks over time, each value checked as the host
// would accept it.
MoveTracks ParseTracks(const RenderOptions& o, const FrameRate& rate) {
  MoveTracks tracks;
  tracks.distance = ParseTrack("--distance", Setting::kDistance, o.distance, rate);
  tracks.direction_degrees = ParseTrack("--direction", Setting::kDirection, o.direction, rate);
  tracks.speed =
      ParseTrack("--speed", Setting::kSpeed, o.speed.value_or(DefaultText(Setting::kSpeed)), rate);
  tracks.tiling = ParseTrack("--tiling", Setting::kTiling, o.tiling, rate);
  return tracks;
}

// Files that are read for the render: the input (each frame on disk of a
// sequence) and the sound. An output that is one of them would destroy what
// it is made of, so it is refused even with --force.
void RefuseOutputsThatAreInputs(const RenderOptions& o, const RenderPlan& plan) {
  struct stat info {};
  std::map<std::pair<dev_t, ino_t>, std::string> read;
  auto note_input = [&](const std::string& path) {
    if (::stat(path.c_str(), &info) == 0) read.emplace(std::pair{info.st_dev, info.st_ino}, path);
  };
  if (const std::optional<FramePattern> frames = FindFramePattern(o.input)) {
    for (std::int64_t n : FramesOnDisk(*frames)) note_input(FramePath(*frames, n));
  } else {
    note_input(o.input);
  }
  if (!o.sound.empty() && o.sound != "none") note_input(o.sound);
  auto refuse_if_read = [&](const std::string& path) {
    if (::stat(path.c_str(), &info) != 0) return;
    const auto found = read.find(std::pair{info.st_dev, info.st_ino});
    if (found != read.end()) {
      throw CliError(path + ": is also the input " + found->second +
                     "; write the result to another file");
    }
  };
  if (!plan.pattern) {
    refuse_if_read(OutputPath(o, plan, plan.range.first));
    return;
  }
  for (std::int64_t n : FramesOnDisk(*plan.pattern)) {
    if (n >= plan.range.first && n <= plan.range.last) refuse_if_read(FramePath(*plan.pattern, n));
  }
}

}  // namespace

// The render depth asked for, if any.
std::optional<Depth> ParseDepth(const RenderOptions& o) {
  if (!o.depth) return std::nullopt;
  return static_cast<Depth>(*o.depth);
}

namespace {

// The controls, the rate they move at, the shutter and what renders them.
void PlanControls(const RenderOptions& o, const InputSource& input, RenderPlan* plan) {
  plan->video_settings = VideoSettings{
      o.crf, o.preset, o.prores, o.gif_width, ParseBackground(o.background), "", 0.0, "", ""};
  // A video's own rate, unless another is asked for.
  plan->rate = !o.fps.empty() ? ParseFrameRate(o.fps) : input.own_rate.value_or(FrameRate{});
  if (o.fps.empty() && !input.own_rate && input.Footage() && !input.video) {
    plan->notes.push_back(o.input + ": its frames hold no frame rate; taken as " +
                          plan->rate.Text() + " fps (--fps gives another)");
  }
  plan->tracks = ParseTracks(o, plan->rate);
  if (o.loop && (plan->tracks.direction_degrees.Animated() || plan->tracks.tiling.Animated())) {
    throw CliError("--loop needs a fixed --direction and --tiling");
  }
  if (o.motion_blur) {
    // Kept until the planning knows whether anything moves (keys, Speed).
    plan->shutter = ParseShutter(o.shutter_angle, o.shutter_phase, o.samples);
  }
  plan->smart = o.pipeline == "smart";
  plan->core = o.engine == "core";
  if (!o.region.empty() && !plan->smart) throw CliError("--region needs the smart pipeline");
  const std::pair<int, int> downsample =
      o.downsample.empty() ? std::pair<int, int>{1, 1} : ParseDownsample(o.downsample);
  plan->extents.downsample_x = downsample.first;
  plan->extents.downsample_y = downsample.second;
}

// The frames to render and the frame whose time is 0.
void PlanFrames(const RenderOptions& o, const InputSource& input, RenderPlan* plan) {
  plan->sequence = !o.frames.empty();
  const long long frame = o.frame.value_or(0);
  plan->range = plan->sequence ? ParseFrameRange(o.frames) : FrameRange{frame, frame};
  if (frame < 0) throw CliError("--frame: must not be negative");
  // Footage into frames or a video: by default the frames the input has.
  if (input.Footage() && !plan->sequence && !o.frame && (plan->video || plan->pattern) &&
      input.own_range) {
    plan->sequence = true;
    plan->range = *input.own_range;
    if (plan->range.first < 0) {
      throw CliError("--input-offset: the input's first frame would be output frame " +
                     std::to_string(plan->range.first) + "; give --frames");
    }
  }
  if (o.loop) PlanLoopFrames(o, plan);
  if (plan->video && plan->range.first == plan->range.last) {
    // Footage gives one frame because one was asked for; a picture because
    // nothing asked for more.
    plan->notes.push_back(
        o.output + ": a video of one frame" +
        (input.Footage()
             ? " (frame " + std::to_string(plan->range.first) + ", as --frame or --frames asks)"
             : "; a picture gives as many as --frames or --loop asks for"));
  }
  // Plates count from 1001 or so: their first frame is time 0 unless
  // --start-frame says another. That frame is counted as the footage
  // counts it: --input-offset picks which input frame an output frame
  // shows, never when it is.
  plan->origin = o.start_frame                        ? *o.start_frame
                 : input.Footage() && input.own_range ? input.own_range->first + o.input_offset
                                                      : 0;
  const double farthest = std::max(std::fabs(static_cast<double>(plan->range.first - plan->origin)),
                                   std::fabs(static_cast<double>(plan->range.last - plan->origin)));
  if (farthest * static_cast<double>(plan->rate.den) > 2147483647.0) {
    throw CliError("--frame: frame " + std::to_string(plan->range.last) +
                   " lies beyond the host's time range at this frame rate");
  }
}

// What the output's name, its sound and --resume say of the frames.
void CheckOutputNaming(const RenderOptions& o, RenderPlan* plan) {
  if (plan->sequence && !plan->video && !plan->pattern) {
    throw CliError(o.output +
                   ": a sequence needs a frame-number field in the output name "
                   "(#### or %04d), or a .mp4, .mov or .gif output" +
                   AtPaddingHint(o.output));
  }
  if (plan->pattern) CheckFieldWidth(o.output, *plan->pattern, plan->range);
  CheckSoundOptions(o, *plan);
  // One frame into a name with a frame-number field: the name written is
  // said, never changed silently.
  if (plan->pattern && !plan->sequence) {
    plan->notes.push_back(o.output + ": the # or %d is the frame number's field; writing " +
                          FramePath(*plan->pattern, plan->range.first));
  }
  if (o.resume && plan->video) {
    throw CliError(
        "--resume: a video is written whole; render its frames as an image sequence "
        "to resume them");
  }
}

}  // namespace

RenderPlan Validate(const RenderOptions& o, const InputSource& input) {
  if (o.speed && o.loop) throw CliError("--loop sets the Speed; give one of --speed and --loop");
  if (o.resume && o.force) {
    throw CliError("--resume keeps the frames that are there and --force replaces them; give one");
  }
  RenderPlan plan;
  PlanControls(o, input, &plan);
  plan.video = IsVideoPath(o.output);
  if (!plan.video) plan.pattern = FindFramePattern(o.output);
  PlanFrames(o, input, &plan);
  CheckOutputNaming(o, &plan);
  return plan;
}

// How output files store their samples: as asked, or as the input does.
SampleType OutputSampleType(const RenderOptions& o, const InputSource& input, Depth render_depth,
                            std::vector<std::string>* notes) {
  const FileFormat& format = FormatOf(o.output);
  if (o.output_type.empty()) {
    // A float file rendered at 8 or 16 bits holds no more than the render.
    SampleType type = input.sample_type;
    const bool float_file = type == SampleType::kHalf || type == SampleType::kFloat;
    if (float_file && render_depth == Depth::k8) type = SampleType::kUint8;
    if (float_file && render_depth == Depth::k16) type = SampleType::kUint16;
    // A format without float samples gets the deepest it holds, and one
    // with 8-bit samples alone, 8 bits.
    if ((type == SampleType::kHalf || type == SampleType::kFloat) && format.samples != 0 &&
        !format.Holds(SampleType::kFloat)) {
      type = format.Holds(SampleType::kUint16) ? SampleType::kUint16 : SampleType::kUint8;
    }
    if (type == SampleType::kUint16 && format.samples == SampleBit(SampleType::kUint8)) {
      type = SampleType::kUint8;
    }
    // EXR has no 16-bit integers, and half holds only about a third of
    // their levels: float keeps every one.
    if (type == SampleType::kUint16 && !format.Holds(type) && format.Holds(SampleType::kHalf)) {
      notes->push_back(o.output + ": " + std::string(format.name) +
                       " has no 16-bit integer samples; written as float, which "
                       "keeps every level (half would not)");
      type = SampleType::kFloat;
    }
    return type;
  }
  for (SampleType type :
       {SampleType::kUint8, SampleType::kUint16, SampleType::kHalf, SampleType::kFloat}) {
    if (o.output_type != SampleTypeName(type)) continue;
    if (type == SampleType::kHalf && !format.Holds(type)) {
      notes->push_back(o.output + ": only EXR holds half floats; written as float");
      type = SampleType::kFloat;
    }
    return type;
  }
  // The option's row allows only those names.
  throw CliError("--output-type: '" + o.output_type + "' is not 8, 16, half or float");
}

// The output folder, the format and existing files, before anything renders.
void CheckOutputs(const RenderOptions& o, const RenderPlan& plan, SampleType sample_type) {
  const std::string first = OutputPath(o, plan, plan.range.first);
  RefuseOutputsThatAreInputs(o, plan);
  CheckOutputPath(first, o.force || o.resume || plan.pattern.has_value(),
                  o.output_folder_made_later);
  if (plan.video) {
    if (!o.compression.empty()) {
      throw CliError("--compression: only " + FormatsTakingCompression() + " outputs take one; " +
                     o.output + " is a video");
    }
    return;
  }
  CheckWritable(first, sample_type);
  CheckCompression(first, o.compression);
  if (plan.pattern && !o.force && !o.resume) RefuseExistingFrames(*plan.pattern, plan.range);
}

}  // namespace cli
