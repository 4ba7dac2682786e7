// Renders a fixed set of scenarios through a module and prints one digest
// line per scenario, so that builds on different platforms can be compared.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "standalone_host/standalone_host.h"
#include "standalone_host/test_pictures.h"

namespace {

using standalone_host::Depth;
using standalone_host::FrameRequest;

struct Scenario {
  std::string name;
  FrameRequest request;
  bool smart = true;
};

const char* DepthName(Depth depth) {
  return depth == Depth::k8 ? "8bit" : depth == Depth::k16 ? "16bit" : "float";
}

std::vector<Scenario> Scenarios(const std::vector<standalone_host::Image>& layers) {
  std::vector<Scenario> all;
  for (const standalone_host::Image& layer : layers) {
    const std::string depth = DepthName(layer.depth());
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
      mixed.request.region = PF_LRect{-5, 3, 15, 100};
      all.push_back(mixed);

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: conformance MODULE\n");
    return 2;
  }
  std::string error;
  const auto module = standalone_host::LoadedModule::Load(argv[1], &error);
  if (!module) {
    std::fprintf(stderr, "conformance: %s\n", error.c_str());
    return 1;
  }
  standalone_host::StandaloneHost host(module->entries(), standalone_host::HostOptions{2});
  if (!host.Apply(&error)) {
    std::fprintf(stderr, "conformance: %s\n", error.c_str());
    return 1;
  }
  const std::vector<standalone_host::Image> layers = {
      standalone_host::MakePicture(61, 47, Depth::k8, 11),
      standalone_host::MakePicture(61, 47, Depth::k16, 11),
      standalone_host::MakePicture(61, 47, Depth::kFloat, 11)};
  int failures = 0;
  for (const Scenario& s : Scenarios(layers)) {
    const standalone_host::RenderResult r =
        s.smart ? host.RenderSmart(s.request) : host.RenderFrame(s.request);
    if (r.err != PF_Err_NONE) {
      std::printf("%s error %d\n", s.name.c_str(), static_cast<int>(r.err));
      ++failures;
      continue;
    }
    std::printf("%s %016" PRIx64 "\n", s.name.c_str(), standalone_host::Digest(r.output));
  }
  return failures == 0 ? 0 : 1;
}
