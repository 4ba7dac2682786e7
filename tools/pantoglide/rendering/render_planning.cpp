// The render's plan completed: the frames of a loop and its Speed, the
// region, the colour spaces, and the output files' frame.
#include <OpenImageIO/paramlist.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "cli_error.h"
#include "files/file_formats.h"
#include "options/render_help.h"
#include "rendering/module_engine.h"
#include "rendering/render_plan.h"

using namespace pantoglide;

namespace cli {

namespace {

// Speed that brings the picture back to its start after `seconds`: the
// mode's period in layer extents along the motion's axis (one for Repeat,
// two for Mirror). On a diagonal both axes must come back at once, after
// the least common multiple of their periods; other directions never do.
double LoopSpeed(double seconds, double direction, std::int32_t tiling, const Frame& layer,
                 std::pair<int, int> downsample) {
  const int period_in_tiles = TilingModeInfoOf(tiling).period_in_tiles;
  if (period_in_tiles == 0) {
    std::vector<const TilingModeInfo*> looping;
    for (const TilingModeInfo& mode : kTilingModes) {
      if (mode.period_in_tiles > 0) looping.push_back(&mode);
    }
    throw CliError("--loop: only " + ModeNames(looping) +
                   " come back to their start; use one of them with --tiling");
  }
  // The period of each axis in full-resolution pixels: the tile the effect
  // repeats is the layer at the render's resolution.
  auto period_of = [&](bool horizontal) {
    const int factor = horizontal ? downsample.first : downsample.second;
    const int full = horizontal ? layer.width() : layer.height();
    const int tile = HostExtent(full, factor);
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
  const double fastest = SettingSpecOf(Setting::kSpeed).max;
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

// Completes the plan with what needs the layer: the region and the Speed
// of a loop.
void PlanLayer(const RenderOptions& o, const Frame& layer, RenderPlan* plan) {
  const std::pair<int, int> downsample{plan->extents.downsample_x, plan->extents.downsample_y};
  const int layer_width = HostExtent(layer.width(), downsample.first);
  const int layer_height = HostExtent(layer.height(), downsample.second);
  if (!o.region.empty()) {
    const PixelRect region = ParseRegion(o.region);
    if (region.right <= 0 || region.bottom <= 0 || region.left >= layer_width ||
        region.top >= layer_height) {
      throw CliError("--region: " + o.region + " lies outside the layer (" +
                     std::to_string(layer_width) + "x" + std::to_string(layer_height) +
                     " at this resolution)");
    }
    plan->extents.region = region;
  }
  if (o.loop) {
    const double direction = plan->tracks.direction_degrees.ValueAt(0.0);
    plan->tracks.speed =
        Track(LoopSpeed(*o.loop, direction, MoveAt(plan->tracks, 0, 1).tiling, layer, downsample));
  }
  if (plan->shutter && !motion_blur::BlurChangesTheFrame(*plan->shutter, plan->tracks.Moves())) {
    // A shutter open for no time is no blur, as asked; an open one that
    // sees nothing move is worth a word.
    if (plan->shutter->angle > 0) {
      plan->notes.push_back(
          "nothing moves while the shutter is open (Speed 0, no keys); frames are not blurred");
    }
    plan->shutter.reset();
  }
}

namespace {

void CheckColourOptions(const RenderOptions& o) {
  const bool display_given = !o.display.empty() || !o.view.empty();
  if (o.keep_values && (!o.output_space.empty() || display_given)) {
    throw CliError(std::string("--keep-values leaves the values in the input's space; give one of "
                               "--keep-values and ") +
                   (display_given ? "--display/--view" : "--output-space"));
  }
  if (display_given && !o.output_space.empty()) {
    throw CliError(
        "--output-space names the output's space and --display/--view a display's; "
        "give one of them");
  }
}

// The space the input's values are in, as the configuration names it.
struct InputSpace {
  std::string name;
  // Set when the input's conventional space (a video's BT.709, a file
  // tagged Rec709) has no space in the configuration: that matters only
  // when the values are converted, so the refusal waits until then.
  std::optional<CliError> unknown;
};
InputSpace ResolveInputSpace(const RenderOptions& o, const InputSource& input,
                             const ColourSpaces& spaces) {
  if (!o.input_space.empty()) return {spaces.Known("--input-space", o.input_space), std::nullopt};
  const std::string tagged =
      ConventionalSpace(o.input, input.colour_tag, input.sample_type, input.video);
  // A tag the configuration does not know counts as none, unless it names
  // a conventional space (a video's transfer, or a file this command
  // tagged Rec709): that is found by name, alias or role, or refused.
  const std::string space = spaces.Has(tagged) || input.video || IsConventionalSpace(tagged)
                                ? tagged
                                : ConventionalSpace(o.input, "", input.sample_type, input.video);
  try {
    return {spaces.Resolve("--input-space", space), std::nullopt};
  } catch (const CliError& error) {
    if (!IsConventionalSpace(space)) throw;
    return {space, error};
  }
}

// The space the output's values are in, or the display and view they are
// shown through.
struct OutputSpace {
  std::string name, display, view;
};
OutputSpace ResolveOutputSpace(const RenderOptions& o, const RenderPlan& plan,
                               SampleType output_type, const ColourSpaces& spaces,
                               const std::string& from) {
  OutputSpace out{from, "", ""};
  if (!o.display.empty() || !o.view.empty()) {
    if (!spaces.HasDisplays()) {
      // Name the option the user gave: --view alone is not a --display problem.
      const std::string given = o.display.empty() ? "--view" : "--display";
      throw CliError(given + ": the " + spaces.name() +
                     " configuration has no displays or views; give --ocio-config (or $OCIO) "
                     "with one, or --output-space");
    }
    out.display = spaces.Display(o.display);
    out.view = spaces.View(out.display, o.view);
  } else if (!o.output_space.empty()) {
    out.name = spaces.Known("--output-space", o.output_space);
  } else if (!o.keep_values) {
    // Display-referred stays display-referred: display codes (pictures,
    // video) into a display format (pictures, video) keep their values, as
    // editors and a plain ffmpeg encode do; scene-linear values go through
    // one display, the configuration's default display and view (the sRGB
    // display without a configuration); a scene-linear format gets linear
    // values.
    const std::string format_space =
        plan.video ? "sRGB" : ConventionalSpace(o.output, "", output_type, false);
    const bool display_output = format_space != "linear";
    const bool display_input = !spaces.SceneLinear(from);
    if (display_output && display_input) {
      // Codes stay codes, in pictures and in video: a video is tagged with
      // the transfer closest to the space (said below when not exact).
    } else if (display_output && spaces.HasDisplays()) {
      out.display = spaces.Display("");
      out.view = spaces.View(out.display, "");
    } else {
      out.name = spaces.Resolve("--output-space", format_space);
    }
  }
  if (!out.display.empty()) {
    out.name = spaces.ViewSpace(out.display, out.view);
    if (out.name.empty()) out.name = out.display + " " + out.view;
  }
  return out;
}

// A video's tags for the space its values are in, or the closest there is.
void TagVideo(const RenderOptions& o, const std::string& space, RenderPlan* plan) {
  bool approximate = false;
  plan->video_settings.transfer = VideoTransfer(space, &approximate);
  if (approximate) {
    plan->notes.push_back("a video's tags cannot name " + space + ": " + o.output +
                          " is tagged BT.709 primaries with the " +
                          (plan->video_settings.transfer.empty() ? "BT.709" : "sRGB") +
                          " transfer, the closest there is");
  }
}

}  // namespace

// The input's and the output's colour spaces, and the conversion between
// them when they differ: once, at the end, in float.
void PlanColour(const RenderOptions& o, const InputSource& input, SampleType* output_type,
                RenderPlan* plan) {
  CheckColourOptions(o);
  auto spaces = std::make_shared<ColourSpaces>(o.ocio_config);
  const InputSpace from = ResolveInputSpace(o, input, *spaces);
  const OutputSpace to = ResolveOutputSpace(o, *plan, *output_type, *spaces, from.name);
  plan->input_space = from.name;
  plan->output_space = to.name;
  plan->display = to.display;
  plan->view = to.view;
  if (plan->video) TagVideo(o, to.name, plan);
  if (to.display.empty() && to.name == from.name) return;
  if (from.unknown) throw *from.unknown;
  if (to.display.empty()) {
    spaces->Prepare(from.name, to.name);
  } else {
    spaces->PrepareDisplay(from.name, to.display, to.view);
  }
  plan->colour = spaces;
  // Converted values are float: an EXR keeps them at least as half.
  if (*output_type == SampleType::kUint8 && FormatOf(o.output).Holds(SampleType::kHalf)) {
    *output_type = SampleType::kHalf;
  }
  const bool untagged_video = input.video && input.colour_tag.empty() && o.input_space.empty();
  const std::string through = to.display.empty()
                                  ? "are written as " + to.name
                                  : "are shown through the " + to.display + " display's " +
                                        to.view + " view (" + to.name + ")";
  plan->notes.push_back("colour: " + from.name + " values of " + o.input +
                        (untagged_video ? " (an untagged video, taken as display video)" : "") +
                        " " + through + " in " + o.output + " (" + spaces->name() +
                        " configuration; --keep-values leaves them as they are)");
}

}  // namespace

std::string OutputPath(const RenderOptions& o, const RenderPlan& plan, std::int64_t n) {
  return plan.pattern ? FramePath(*plan.pattern, n) : o.output;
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

// The output's frame: the input's windows, the data window moved to where
// a region sits; a downsampled render is a different size, so it keeps only
// the metadata.
FrameInfo OutputFrame(const RenderOptions& o, const InputSource& input, const RenderPlan& plan) {
  FrameInfo frame = input.frame;
  // The input's compression, when the output is of its format.
  if (!o.compression.empty()) {
    frame.compression = o.compression;
  } else if (FormatOf(o.output).name != frame.compression_format) {
    frame.compression.clear();
  }
  // A sequence's frames say their rate, so that they play back at it.
  if (plan.sequence && !plan.video) {
    frame.frames_per_second[0] = static_cast<int>(plan.rate.num);
    frame.frames_per_second[1] = static_cast<int>(plan.rate.den);
  }
  if (plan.extents.downsample_x != 1 || plan.extents.downsample_y != 1) {
    frame.x = frame.y = 0;
    frame.full_width = frame.full_height = 0;
  } else if (plan.extents.region) {
    // The whole layer stays the frame the region sits in.
    if (frame.full_width == 0) {
      frame.full_x = frame.x;
      frame.full_y = frame.y;
      frame.full_width = input.first().width();
      frame.full_height = input.first().height();
    }
    frame.x += std::max(plan.extents.region->left, 0);
    frame.y += std::max(plan.extents.region->top, 0);
  }
  // The tags say the space the values are in; converted values have that
  // space's primaries, where they are known.
  frame.colour_space = plan.output_space;
  // Values kept as they are, in a space the configuration calls linear but
  // whose chromaticities are not Rec.709's (an ACEScg plate): the label says
  // the space the chromaticities are, or nothing when they have no usual name.
  if (const auto xy = OtherChromaticities(frame.kept); xy && !plan.colour && plan.display.empty()) {
    frame.colour_space = LabelOfKeptValues(plan.output_space, *xy);
  }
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

std::shared_ptr<InputSource> OpenInputOf(const RenderOptions& o) {
  const std::optional<Depth> depth = ParseDepth(o);
  return OpenInput(InputRequest{o.input, o.input_offset, depth ? &*depth : nullptr, o.layer});
}

CheckedRender CheckRender(const RenderOptions& o) { return CheckRender(o, OpenInputOf(o)); }

CheckedRender CheckRender(const RenderOptions& o, std::shared_ptr<InputSource> opened) {
  CheckedRender checked;
  checked.input = std::move(opened);
  InputSource& input = *checked.input;
  RenderPlan& plan = checked.plan;
  plan = Validate(o, input);
  if (input.Footage()) RequireFrames(input, plan.range);
  const Frame& layer = input.first();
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

SoundPlan PlanSound(const RenderOptions& o, const InputSource& input, const RenderPlan& plan,
                    std::int64_t first) {
  SoundPlan sound;
  if (!plan.video || o.sound == "none") return sound;
  sound.path = o.sound.empty() ? input.sound : o.sound;
  if (sound.path.empty()) return sound;
  if (!VideoPipe::KeepsSound(o.output)) {
    sound.note = o.output + ": this format holds no sound; " + sound.path + "'s audio is left out";
    sound.path.clear();
    return sound;
  }
  if (!o.sound_start.empty()) {
    sound.start = ParseNumber("--sound-start", o.sound_start);
    return sound;
  }
  // The first frame's time in the input video, at the video's own rate;
  // any other input's first frame is at its time in the render.
  if (input.video) {
    const FrameRate own = input.own_rate.value_or(plan.rate);
    sound.start = static_cast<double>(first + o.input_offset) * static_cast<double>(own.den) /
                  static_cast<double>(own.num);
    if (o.sound.empty() && (own.num != plan.rate.num || own.den != plan.rate.den)) {
      sound.note = o.output +
                   ": frames are retimed to --fps; the sound keeps its own speed, from the "
                   "first frame shown";
    }
  } else {
    sound.start =
        std::max(0.0, static_cast<double>(first - plan.origin) *
                          static_cast<double>(plan.rate.den) / static_cast<double>(plan.rate.num));
  }
  return sound;
}

RenderOutline OutlineRender(const RenderOptions& o) {
  const CheckedRender checked = CheckRender(o);
  RenderOutline outline;
  outline.range = checked.plan.range;
  outline.rate = checked.plan.rate;
  outline.video = checked.plan.video;
  const SoundPlan sound = PlanSound(o, *checked.input, checked.plan, checked.plan.range.first);
  outline.sound = sound.path;
  outline.sound_start = sound.start;
  outline.input_space = checked.plan.input_space;
  outline.output_space = checked.plan.output_space;
  outline.display = checked.plan.display;
  outline.view = checked.plan.view;
  outline.depth = checked.input->first().depth();
  outline.through_module = checked.plan.ThroughModule();
  return outline;
}

}  // namespace cli
