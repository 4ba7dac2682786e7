/*
 * Reads the shutter's settings from text and averages the frames rendered at its sample times.
 * RenderBlurred picks the pixel type from the depth; Average then renders the samples one after
 * another and adds each to a running average, so only one sample image is held at a time. A
 * setting that fails its check throws CliError.
 */
#include "rendering/motion_blur_render.h"

#include <cmath>
#include <optional>

#include "cli_error.h"
#include "core/motion_blur/blur_average.h"

namespace cli {

namespace {

using standalone_host::Depth;
using standalone_host::FrameTime;
using standalone_host::Image;

// A whole-numbered setting of the shutter: the text a whole decimal number,
// the value one the setting takes.
int ParseWholeSetting(const char* option, Setting setting, const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // strtol skips leading blanks and accepts a plus sign, so " 90" and "+90" would pass the end
  // check alone; "12.5" already fails it, as parsing stops at the point. A minus sign goes through
  // to SettingProblem.
  if (text.empty() || end != text.c_str() + text.size() ||
      text.find_first_of(" \t+xX.eE") != std::string::npos) {
    throw CliError(std::string(option) + ": '" + text + "' is not a whole number of " +
                   SettingSpecOf(setting).unit);
  }
  const std::string problem = SettingProblem(setting, static_cast<double>(value), text);
  if (!problem.empty()) throw CliError(std::string(option) + ": " + problem);
  return static_cast<int>(value);
}

// Pixel must match the depth of the images render_at returns, since their bytes are reinterpreted
// as it. At least one sample is needed, because the first one creates the average.
template <typename Pixel>
Image Average(std::int64_t n, const FrameRate& rate, const motion_blur::Shutter& shutter,
              const std::function<Image(const FrameTime&)>& render_at) {
  std::optional<motion_blur::BlurAverage<Pixel>> average;
  Image result;
  for (int i = 0; i < shutter.samples; ++i) {
    const motion_blur::SampleTime t = motion_blur::SampleTimeOf(
        n * rate.den, static_cast<std::uint64_t>(rate.num), rate.num, rate.den, shutter, i);
    // One frame's duration in the sample's ticks, for the host's time step.
    const double frame_ticks = static_cast<double>(t.scale) * static_cast<double>(rate.den) /
                               static_cast<double>(rate.num);
    // At 24 frames per second and a scale of 2400, a frame lasts 2400 x 1 / 24 = 100 ticks. The
    // step is a whole number and is kept from rounding down to 0.
    const auto step = static_cast<A_long>(std::fmax(1.0, std::round(frame_ticks)));
    Image sample = render_at(FrameTime{t.value, step, t.scale});
    // The size is known only once a sample exists. Later samples must have the same size, as Add
    // is given just a pointer.
    if (!average) {
      average.emplace(static_cast<std::size_t>(sample.width()) * sample.height());
      result = Image(sample.width(), sample.height(), sample.depth(), false);
    }
    average->Add(reinterpret_cast<const Pixel*>(sample.bytes().data()));
  }
  average->Result(reinterpret_cast<Pixel*>(result.bytes().data()));
  return result;
}

}  // namespace

motion_blur::Shutter ParseShutter(const std::string& angle, const std::string& phase,
                                  const std::string& samples) {
  motion_blur::Shutter shutter;
  shutter.angle = ParseWholeSetting("--shutter-angle", Setting::kShutterAngle, angle);
  shutter.phase = ParseWholeSetting("--shutter-phase", Setting::kShutterPhase, phase);
  shutter.samples = ParseWholeSetting("--samples", Setting::kSamples, samples);
  return shutter;
}

Image RenderBlurred(std::int64_t n, const FrameRate& rate, const motion_blur::Shutter& shutter,
                    Depth depth, const std::function<Image(const FrameTime&)>& render_at) {
  switch (depth) {
    case Depth::k8:
      return Average<PF_Pixel8>(n, rate, shutter, render_at);
    case Depth::k16:
      return Average<PF_Pixel16>(n, rate, shutter, render_at);
    case Depth::kFloat:
      break;
  }
  return Average<PF_PixelFloat>(n, rate, shutter, render_at);
}

}  // namespace cli
