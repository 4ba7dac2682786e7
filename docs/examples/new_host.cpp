// What a new host writes to render the effect: its values checked and put
// into a FrameMove, and one call with its buffers as they are. Built and
// run by the unit tests (tests/unit/new_host_example_test.cpp), so it stays
// true.
#include <cstdint>
#include <string>
#include <utility>

#include "core/frame_render.h"
#include "core/geometry/fixed_angle.h"
#include "core/render_request.h"
#include "core/settings/effect_settings.h"

using namespace pantoglide;

namespace my_host {

struct Params {
  double distance = 0.0, direction = 90.0, speed = 0.0;
  std::string tiling = "repeat";
};

// A frame of the host's: RGBA, 8 bits, `stride` bytes a row. Returns what
// is wrong, or "" when the frame is rendered into `out`.
std::string Render(const Params& p, double seconds, const std::uint8_t* in, std::uint8_t* out,
                   std::int32_t width, std::int32_t height, std::int64_t stride) {
  for (const auto& [setting, value] :
       {std::pair{Setting::kDistance, p.distance}, std::pair{Setting::kDirection, p.direction},
        std::pair{Setting::kSpeed, p.speed}}) {
    const std::string problem = SettingProblem(setting, value);
    if (!problem.empty()) return std::string(SettingSpecOf(setting).name) + ": " + problem;
  }
  const auto tiling = TilingModeNamed(p.tiling);
  if (!tiling) return "Tiling: '" + p.tiling + "' is not " + TilingNamesText();
  Fraction at{};
  if (!FractionOf(seconds, &at)) return "the time is beyond what the effect holds";

  RenderRequest request;
  request.move.distance = p.distance;
  request.move.direction_fixed = *FixedFromDegrees(p.direction);
  request.move.speed = p.speed;
  request.move.tiling = *tiling;
  request.move.time_value = at.value;
  request.move.time_scale = at.scale;
  request.layout = PixelLayout{SampleDepth::k8, ChannelOrder::kRgba};
  request.source = ImageView{const_cast<std::uint8_t*>(in), stride, width, height};
  request.output = ImageView{out, stride, width, height};
  return RenderFrame(request) == RenderOutcome::kRendered ? "" : "no memory for the frame";
}

}  // namespace my_host
