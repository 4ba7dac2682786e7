/*
 * Turns one set of render options into lines that repeat the render elsewhere. CopyAs first writes
 * the render command, taking its options from RenderArguments, which walks the option table and
 * has GivenValue compare each field with a default-built RenderOptions. The Python call and the
 * two filter lines then come from the same option fields. When a control is keyed or a loop is
 * asked for, CopyAs returns before the filter part, leaving the ffmpeg and melt lines empty with a
 * note that says why.
 */
#include "preview/copy_as.h"

#include <cmath>
#include <type_traits>
#include <variant>

#include "core_names.h"
#include "frei0r/frei0r_params.h"
#include "options/keyframe_parsing.h"
#include "options/render_help.h"
#include "options/render_option_table.h"
#include "shell_words.h"

namespace cli {

namespace {

// Options the preview sets for itself, which a render line leaves out.
bool PreviewOwn(const std::string& name) {
  return name == "--force" || name == "--resume" || name == "--frames";
}

// The value as the option's text, or empty when it is the default.
std::string GivenValue(const RenderOptions& o, const RenderOptionSpec& spec, bool* flag) {
  // Built on the first call and shared by later ones, so "given" means different from a
  // default-built RenderOptions, not typed by the user.
  static const RenderOptions defaults;
  *flag = false;
  // The field is a variant of member pointers, and the lambda is compiled for each of its types. A
  // new field type must therefore fit one of the branches; the last one needs a value that can be
  // tested, dereferenced and passed to std::to_string.
  return std::visit(
      [&](auto field) -> std::string {
        const auto& value = o.*field;
        const auto& fallback = defaults.*field;
        using T = std::remove_cvref_t<decltype(value)>;
        if (value == fallback) return {};
        // Must come before the arithmetic branch: bool is arithmetic too, and would otherwise
        // print as "=1" in place of a bare flag.
        if constexpr (std::is_same_v<T, bool>) {
          *flag = true;
          return value ? "1" : "";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return value;
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
          return value ? *value : std::string();
        } else if constexpr (std::is_same_v<T, std::optional<double>>) {
          return value ? pantoglide::ShortestText(*value) : std::string();
        } else if constexpr (std::is_arithmetic_v<T>) {
          return std::to_string(value);
        } else {
          return value ? std::to_string(*value) : std::string();
        }
      },
      spec.field);
}

// A Python literal: a number as it is, keys and names as strings.
std::string PythonValue(const std::string& text, bool number) {
  // With number set, 12.5 stays bare, while the keyed text 5@1 contains '@' and falls through to
  // be quoted.
  if (number && text.find_first_not_of("0123456789.-+eE") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    // Without the backslash, a quote in the text would end the Python string early: a"b becomes
    // "a\"b".
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

bool Keyed(const std::string& text) { return text.find('@') != std::string::npos; }

// Distance or Speed as the filter's coarse and fine values: a whole number
// of pixels in the coarse value when the fine one cannot hold the move in
// 0..1 (GStreamer clamps there), each an exact binary fraction.
std::pair<double, double> CoarseAndFine(double pixels) {
  using namespace frei0r_params;
  // A coarse value of 0.5 stands for no movement, so a small move sits in the fine value alone and
  // 0 pixels gives {0.5, 0}.
  if (pixels >= 0.0 && pixels <= kFinePixels) return {0.5, pixels / kFinePixels};
  const double whole = std::floor(pixels);
  // Rounding down, not towards zero, keeps the fine part from going negative: -2.25 splits into -3
  // whole pixels and 0.75 of a pixel.
  return {0.5 + whole / kCoarsePixels, (pixels - whole) / kFinePixels};
}

}  // namespace

std::vector<std::string> RenderArguments(const RenderOptions& o) {
  std::vector<std::string> args;
  for (const RenderOptionSpec& spec : RenderOptionTable()) {
    if (PreviewOwn(spec.name)) continue;
    bool flag = false;
    const std::string value = GivenValue(o, spec, &flag);
    if (flag) {
      args.push_back(spec.name);
    } else if (!value.empty()) {
      // The "=" keeps a value such as -5 attached to its option, where a separate word could read
      // as an option itself.
      args.push_back(spec.name + "=" + ShellWord(value));
    }
  }
  return args;
}

CopyAsLines CopyAs(const RenderOptions& o, double seconds, double fps, const std::string& output) {
  CopyAsLines lines;
  lines.render = "pantoglide render " + ShellWord(o.input) + " " + ShellWord(output);
  for (const std::string& arg : RenderArguments(o)) lines.render += " " + arg;

  // The module's keywords are the settings' keys; its defaults theirs.
  const std::string speed = o.speed.value_or("");
  const std::pair<Setting, std::string> controls[] = {{Setting::kDistance, o.distance},
                                                      {Setting::kDirection, o.direction},
                                                      {Setting::kSpeed, speed},
                                                      {Setting::kTiling, o.tiling}};
  lines.python = "pantoglide.render(picture";
  for (const auto& [setting, text] : controls) {
    // Compares text, not numbers, so a default spelled another way is still written out. An absent
    // speed is empty here and is skipped.
    if (text.empty() || text == DefaultText(setting)) continue;
    lines.python += ", " + std::string(pantoglide::SettingSpecOf(setting).key) + "=" +
                    PythonValue(text, setting != Setting::kTiling);
  }
  lines.python += ", time=" + pantoglide::ShortestText(seconds);
  if (o.motion_blur) {
    lines.python += ", motion_blur=True, shutter_angle=" + o.shutter_angle +
                    ", shutter_phase=" + o.shutter_phase + ", samples=" + o.samples;
  }
  if (fps != pantoglide::kDefaultFramesPerSecond) {
    lines.python += ", fps=" + pantoglide::ShortestText(fps);
  }
  lines.python += ")";
  if (o.loop) lines.notes.push_back("Python: --loop's Speed is the render's; give it as speed=");
  if (!o.downsample.empty()) {
    lines.notes.push_back("Python: the module renders at full resolution (no draft)");
  }

  // The filter's ten values, in its parameters' order.
  if (Keyed(o.distance) || Keyed(o.direction) || Keyed(speed) || Keyed(o.tiling) || o.loop) {
    lines.notes.push_back(
        "frei0r: the filter takes one value per parameter, not keys or --loop; an editor keys "
        "them");
    return lines;
  }
  using namespace frei0r_params;
  double values[kCount];
  // Starts from the defaults so that a parameter not set below still has a value for the
  // positional list, and is left out of the indexed one.
  for (int i = 0; i < kCount; ++i) values[i] = kParams[i].default_value;
  const auto number = [](const std::string& text) { return ParseNumber("a control", text); };
  const auto [distance, distance_fine] = CoarseAndFine(number(o.distance));
  const auto [coarse_speed, speed_fine] = CoarseAndFine(speed.empty() ? 0.0 : number(speed));
  values[kDistance] = distance;
  values[kDistanceFine] = distance_fine;
  values[kSpeed] = coarse_speed;
  values[kSpeedFine] = speed_fine;
  values[kDirection] = number(o.direction) / kDegreesPerTurn;
  const std::optional<TilingMode> mode = pantoglide::TilingModeNamed(o.tiling);
  for (const TilingBand& band : kTilingBands) {
    // A tiling name that is not recognised leaves mode empty, and the default value stays.
    if (mode && band.mode == *mode) values[kTiling] = band.value;
  }
  if (o.motion_blur) {
    values[kShutterAngle] = number(o.shutter_angle) / kDegreesPerTurn;
    // Moves a phase centred on zero into 0..1: -kPhaseSpan / 2 gives 0, no phase gives 0.5 and
    // kPhaseSpan / 2 gives 1.
    values[kShutterPhase] = (number(o.shutter_phase) + kPhaseSpan / 2) / kPhaseSpan;
    values[kSamples] = number(o.samples) / kSamplesPerValue;
  }
  values[kFrameRate] = fps / kFramesPerSecondPerValue;
  std::string positional, indexed;
  for (int i = 0; i < kCount; ++i) {
    // ffmpeg takes the values by position, so all of them are written, joined by '|'. melt takes
    // index=value pairs, so the changed ones are enough: a third value of 0.25 adds " 2=0.25".
    positional += (i == 0 ? "" : "|") + pantoglide::ShortestText(values[i]);
    if (values[i] != kParams[i].default_value) {
      indexed += " " + std::to_string(i) + "=" + pantoglide::ShortestText(values[i]);
    }
  }
  const std::string stem = output.substr(0, output.find_last_of('.'));
  // The single quotes keep the shell from reading each '|' between the values as a pipe.
  lines.ffmpeg = "ffmpeg -i " + ShellWord(o.input) +
                 " -vf 'format=rgba,frei0r=filter_name=pantoglide:filter_params=" + positional +
                 "' " + ShellWord(stem + ".mp4");
  lines.melt = "melt " + ShellWord(o.input) + " -filter frei0r.pantoglide" + indexed +
               " -consumer avformat:" + ShellWord(stem + ".mp4");
  if (!o.downsample.empty()) lines.notes.push_back("frei0r: the filter renders at full resolution");
  return lines;
}

}  // namespace cli
