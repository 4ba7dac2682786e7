/*
 * Keeps what is known about each render option as rows of one table and answers questions about
 * it. The rows are built on first use and stay unchanged for the rest of the program, so lookups
 * can hand out pointers into them. A row names its RenderOptions field by a pointer to member; the
 * help code follows that pointer into a default-built RenderOptions to find the value to show as
 * the default. A row's help line is put together from its sentence, its choices, its range and
 * that default, or the row's own words for it.
 */
#include "options/render_option_table.h"

#include <type_traits>

#include "files/compression.h"
#include "options/render_help.h"
#include "pantoglide/image_view.h"

using namespace pantoglide;

namespace cli {

namespace {

using R = RenderOptions;

// Rows are filled by position: name, field, help, farm, needs, excludes, choices, min, max,
// default text. A row may stop early and the rest keep RenderOptionSpec's initial values, so a row
// without a FarmUse is kEachTask. To reach a later part, those before it must be written out:
// `--depth` passes two empty texts for needs and excludes, and 0, 0 for "no range", to get to its
// default text. An option named in needs or excludes must have its row further up, as `--frame`
// stands above `--frames`.
std::vector<RenderOptionSpec> MakeTable() {
  // Rows that take their help from SettingHelp leave choices, min and max unset, because that text
  // already carries the range and the default.
  return {
      {"--distance", &R::distance, SettingHelp(Setting::kDistance)},
      {"--direction", &R::direction, SettingHelp(Setting::kDirection)},
      {"--speed", &R::speed, SettingHelp(Setting::kSpeed)},
      {"--tiling", &R::tiling, SettingHelp(Setting::kTiling)},
      {"--fps", &R::fps, "Frame rate: 24, 29.97 or 30000/1001 (default: the input video's, or 24)"},
      {"--frame", &R::frame, "Frame number to render (0)", FarmUse::kFramesOfTask},
      {"--frames", &R::frames,
       "Inclusive range A-B of frames to render (default for footage: its own)",
       FarmUse::kFramesOfTask, "", "--frame"},
      {"--start-frame", &R::start_frame,
       "The frame whose time is 0: frame N is at (N - start) / fps seconds (default: footage's "
       "first frame, such as 1001 for a plate; else 0)"},
      {"--input-offset", &R::input_offset,
       "Output frame N shows input frame N+K of a sequence or video (0)"},
      {"--jobs",
       &R::jobs,
       "Frames rendered at once",
       FarmUse::kEachTask,
       "",
       "",
       {},
       1,
       64,
       "one per core the command may use for a sequence or a video, each on one thread; 1 for a "
       "picture"},
      {"--depth",
       &R::depth,
       "Render depth",
       FarmUse::kEachTask,
       "",
       "",
       {"8", "16", "32"},
       0,
       0,
       "the input's"},
      {"--layer", &R::layer, "The input's channel layer to render (its R, G, B, A); default: RGBA"},
      {"--output-type",
       &R::output_type,
       "How output files store samples",
       FarmUse::kPicturesNotVideo,
       "",
       "",
       {"8", "16", "half", "float"},
       0,
       0,
       "as the input does"},
      {"--pipeline",
       &R::pipeline,
       "The host's render call the module gets",
       FarmUse::kEachTask,
       "",
       "",
       {"smart", "render"}},
      {"--engine",
       &R::engine,
       "What renders, the effect's core or the built plug-in called pixel by pixel as the host "
       "calls it (the reference, the same bytes; --region, --downsample and --pipeline render go "
       "through it)",
       FarmUse::kEachTask,
       "",
       "",
       {"core", "module"}},
      {"--region", &R::region, "Output request L,T,R,B in layer pixels (smart only)"},
      {"--downsample", &R::downsample, "Render at 1/N resolution: N or NX,NY"},
      {"--threads",
       &R::threads,
       "Threads each frame renders on",
       FarmUse::kEachTask,
       "",
       "",
       {},
       1,
       256,
       "all the cores the command may use"},
      {"--loop", &R::loop, "Set Speed so the motion returns to its start after SECONDS"},
      {"--motion-blur", &R::motion_blur,
       "Blur the motion as a camera records it: each frame averages renders at the shutter's "
       "sample times"},
      {"--shutter-angle", &R::shutter_angle, SettingHelp(Setting::kShutterAngle),
       FarmUse::kEachTask, "--motion-blur"},
      {"--shutter-phase", &R::shutter_phase, SettingHelp(Setting::kShutterPhase),
       FarmUse::kEachTask, "--motion-blur"},
      {"--samples", &R::samples, SettingHelp(Setting::kSamples), FarmUse::kEachTask,
       "--motion-blur"},
      {"--force", &R::force, "Replace existing output files", FarmUse::kFramesOfTask},
      {"--resume", &R::resume,
       "Render only the frames whose files are not there yet (after an interrupted or failed "
       "sequence)",
       FarmUse::kFramesOfTask},
      {"--background", &R::background,
       "What outputs without alpha show behind the picture: black, white, #RRGGBB or R,G,B "
       "(black)",
       FarmUse::kTasksAndEncode},
      {"--input-space", &R::input_space,
       "The input's colour space (default: its tag, or its format's: EXR and float TIFF linear, "
       "pictures and untagged video sRGB, BT.709 video Rec709)"},
      {"--output-space", &R::output_space,
       "The output's colour space (default: EXR and float TIFF linear; pictures and video keep "
       "display codes as they are, linear goes through the configuration's default display, "
       "sRGB without one); values are converted once, at the end",
       FarmUse::kPicturesNotVideo},
      {"--ocio-config", &R::ocio_config,
       "An OpenColorIO configuration (default: $OCIO, else the built-in linear, sRGB and Rec709)",
       FarmUse::kEachTaskAsPath},
      {"--display", &R::display,
       "Show the output through this display of the configuration, as oiiotool --ociodisplay "
       "(default for linear input into pictures and video: the configuration's default display; "
       "`pantoglide colours` lists them)",
       FarmUse::kPicturesNotVideo},
      {"--view", &R::view, "The display's view (default: the display's default view)",
       FarmUse::kPicturesNotVideo},
      {"--keep-values", &R::keep_values,
       "Convert no colour: the output's values are the render's, tagged with the input's space",
       FarmUse::kPicturesNotVideo},
      {"--crf", &R::crf, ".mp4 quality, 0 lossless", FarmUse::kTasksAndEncode, "", "", {}, 0, 51},
      {"--preset",
       &R::preset,
       ".mp4 encoder speed",
       FarmUse::kTasksAndEncode,
       "",
       "",
       {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower",
        "veryslow"}},
      {"--prores",
       &R::prores,
       ".mov codec (4444 keeps alpha)",
       FarmUse::kTasksAndEncode,
       "",
       "",
       {"4444", "422"}},
      {"--gif-width",
       &R::gif_width,
       ".gif width in pixels",
       FarmUse::kTasksAndEncode,
       "",
       "",
       {},
       0,
       kLargestSide,
       "the render's; 0 is the same"},
      {"--compression", &R::compression, CompressionHelpText()},
      {"--sound", &R::sound,
       ".mp4/.mov sound: a file whose audio to carry instead of the input video's, or none",
       FarmUse::kEncodeOnly},
      {"--sound-start", &R::sound_start,
       "Where in the sound the first output frame begins, in seconds (default: that frame's time "
       "in the input video)",
       FarmUse::kEncodeOnly},
  };
}

// RenderOptions' initial value of the field, as the command line writes it;
// empty for none (an empty text, an option left out, a flag).
std::string InitialValue(const RenderOptionField& field) {
  static const RenderOptions initial;
  // The variant holds one of several pointer-to-member types, and std::visit calls the lambda with
  // the one this row uses. A new field type added to RenderOptionField compiles here without a
  // change but yields an empty text until it gets a branch.
  return std::visit(
      [](auto member) -> std::string {
        const auto& value = initial.*member;
        using T = std::remove_cvref_t<decltype(value)>;
        // The branch is picked at compile time for each field type, since std::to_string does not
        // compile for an optional. Types are compared exactly, so a bool goes to the last branch
        // and gives "" rather than "0".
        if constexpr (std::is_same_v<T, std::string>) {
          return value;
        } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long long>) {
          return std::to_string(value);
        } else {
          return "";
        }
      },
      field);
}

}  // namespace

// The separator goes in front of each name but the first, and the last one gets " or ": {"8",
// "16", "32"} gives "8, 16 or 32" and {"core", "module"} gives "core or module". One name stands
// alone, and an empty list gives an empty text.
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// Adds to the row's sentence in a fixed order: choices, range, default. `--depth` becomes "Render
// depth: 8, 16 or 32 (default: the input's)"; its range is 0 to 0, so none is shown. `--gif-width`
// has no choices and goes straight from its sentence to ", 0 to " and the upper limit.
std::string HelpOf(const RenderOptionSpec& spec) {
  std::string text = spec.help;
  const bool takes_listed_values = !spec.choices.empty() || spec.max > spec.min;
  if (!spec.choices.empty()) text += ": " + Listed(spec.choices);
  if (spec.max > spec.min) {
    text += ", " + std::to_string(spec.min) + " to " + std::to_string(spec.max);
  }
  // Rows of other options say their default in their own words, in `help`.
  const std::string initial = InitialValue(spec.field);
  // The row's own words win over the field's initial value. They are needed where the default
  // depends on the input or the machine, as for `--jobs`, and no fixed value could express it.
  if (!spec.default_text.empty()) {
    text += " (default: " + spec.default_text + ")";
  } else if (takes_listed_values && !initial.empty()) {
    text += " (default " + initial + ")";
  }
  return text;
}

const std::vector<RenderOptionSpec>& RenderOptionTable() {
  // A function-local static is built once, on the first call, even when several threads call at
  // the same time. As the vector is const, references and row pointers taken from it stay valid.
  static const std::vector<RenderOptionSpec> table = MakeTable();
  return table;
}

const RenderOptionSpec* RenderOptionOf(std::string_view argument) {
  // Without a '=', find returns npos and substr keeps the whole argument, so "--fps" and
  // "--fps=24" both look up "--fps". The name must match in full: "--fp" finds nothing, and
  // "--frame" does not find `--frames`.
  const std::string_view name = argument.substr(0, argument.find('='));
  for (const RenderOptionSpec& spec : RenderOptionTable()) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

}  // namespace cli
