// The conformance scenarios: every depth and tiling through both pipelines,
// whole-pixel copies, one-axis moves, partial requests, downsampling and
// Speed over time, on a fixed picture. The runner prints their digests; the
// core's own renders are checked against the same recorded digests.
#pragma once

#include <string>
#include <vector>

#include "standalone_host/standalone_host.h"

namespace conformance {

using namespace ::pantoglide;

using standalone_host::Depth;
using standalone_host::FrameRequest;

// Pairs a render request with a name and the pipeline to use, and builds the full list from the
// caller's layers. Each layer and tiling mode yields nine scenarios, so three layers give 27 per
// mode. Names are the keys of the recorded digests, so changing a name or a parameter breaks the
// match with them. Requests hold pointers to the layers, which must stay alive and in place while
// the list is used.
struct Scenario {
  std::string name;
  FrameRequest request;
  bool smart = true;
};

inline const char* DepthName(Depth depth) {
  return depth == Depth::k8 ? "8bit" : depth == Depth::k16 ? "16bit" : "float";
}

inline std::vector<Scenario> Scenarios(const std::vector<standalone_host::Image>& layers) {
  std::vector<Scenario> all;
  for (const standalone_host::Image& layer : layers) {
    const std::string depth = DepthName(layer.depth());
    // Fields not set here keep their defaults; the cases below override region, scale, speed or
    // time on their own copy.
    auto base = [&](double distance, double degrees, A_long tiling) {
      FrameRequest r;
      r.layer = &layer;
      r.values.distance = distance;
      r.values.direction_fixed = FixedFromDegrees(degrees).value();
      r.values.tiling = tiling;
      return r;
    };
    for (const TilingModeInfo& mode : kTilingModes) {
      const A_long tiling = mode.mode;
      const std::string prefix = depth + "/" + mode.name;
      all.push_back({prefix + "/smart/bilinear", base(37.3, 117.5, tiling), true});
      all.push_back({prefix + "/render/bilinear", base(37.3, 117.5, tiling), false});
      // At 270 degrees a distance of -90 moves a whole number of pixels along one axis, whereas
      // 12.25 at 0 degrees below leaves a quarter pixel.
      all.push_back({prefix + "/smart/copy", base(-90.0, 270.0, tiling), true});
      all.push_back({prefix + "/render/one-axis", base(12.25, 0.0, tiling), false});

      Scenario partial{prefix + "/smart/partial", base(21.7, 45.0, tiling), true};
      partial.request.region = PF_LRect{5, 7, 40, 30};
      all.push_back(partial);

      Scenario half{prefix + "/smart/downsample-1/2", base(21.7, 300.0, tiling), true};
      half.request.downsample_x = half.request.downsample_y = PF_RationalScale{1, 2};
      all.push_back(half);

      Scenario mixed{prefix + "/smart/downsample-1/3x2/3", base(-8.9, 10.0, tiling), true};
      mixed.request.downsample_x = PF_RationalScale{1, 3};
      mixed.request.downsample_y = PF_RationalScale{2, 3};
      // Starts left of the picture and ends below it, so the request also covers area outside the
      // layer.
      mixed.request.region = PF_LRect{-5, 3, 15, 100};
      all.push_back(mixed);

      // Same move through both pipelines, with the name telling them apart.
      for (bool smart : {true, false}) {
        Scenario timed{prefix + (smart ? "/smart" : "/render") + "/speed-over-time",
                       base(2.0, 160.0, tiling), smart};
        timed.request.values.speed = 12.5;
        timed.request.time = standalone_host::FrameTime{30, 1, 24};
        all.push_back(timed);
      }
    }
  }
  return all;
}

}  // namespace conformance
