// What a new host writes to render the effect: its values checked and put
// into a FrameMove, and one call with its buffers as they are. It includes
// the core's public headers alone (src/core/include/pantoglide/, the only
// include path pantoglide_core gives a program that links it); the tests
// build and run it (tests/unit/new_host_example_test.cpp), so it stays true.
#include <cstdint>
#include <string>
#include <utility>

#include "pantoglide/effect_settings.h"
#include "pantoglide/fixed_angle.h"
#include "pantoglide/fraction.h"
#include "pantoglide/render_request.h"

namespace my_host {

namespace pg = pantoglide;

struct Params {
  double distance = 0.0, direction = 90.0, speed = 0.0;
  std::string tiling = "repeat";
};

// A frame of the host's: RGBA, 8 bits, `stride` bytes a row. Returns what
// is wrong, or "" when the frame is rendered into `out`.
std::string Render(const Params& p, double seconds, const std::uint8_t* in, std::uint8_t* out,
                   std::int32_t width, std::int32_t height, std::int64_t stride) {
  for (const auto& [setting, value] :
       {std::pair{pg::Setting::kDistance, p.distance},
        std::pair{pg::Setting::kDirection, p.direction}, std::pair{pg::Setting::kSpeed, p.speed}}) {
    const std::string problem = pg::SettingProblem(setting, value);
    if (!problem.empty()) return std::string(pg::SettingSpecOf(setting).name) + ": " + problem;
  }
  const auto tiling = pg::TilingModeNamed(p.tiling);
  if (!tiling) return "Tiling: '" + p.tiling + "' is not " + pg::TilingNamesText();
  pg::Fraction at{};
  if (!pg::FractionOf(seconds, &at)) return "the time is beyond what the effect holds";

  pg::RenderRequest request;
  request.move.distance = p.distance;
  request.move.direction_fixed = *pg::FixedFromDegrees(p.direction);
  request.move.speed = p.speed;
  request.move.tiling = *tiling;
  request.move.time_value = at.value;
  request.move.time_scale = at.scale;
  request.layout = pg::PixelLayout{pg::SampleDepth::k8, pg::ChannelOrder::kRgba};
  request.source = pg::ImageView{const_cast<std::uint8_t*>(in), stride, width, height};
  request.output = pg::ImageView{out, stride, width, height};
  return pg::RenderFrame(request) == pg::RenderOutcome::kRendered ? "" : "no memory for the frame";
}

}  // namespace my_host
