// The smart pipeline and the single-call render through the standalone host and
// the loaded module, with arbitrary request rectangles, layer sizes,
// depths, downsampling and parameters: no crash, every suite released,
// every checkout checked in, the pre-render record freed once, and a
// partial request equal to the same crop of the whole frame.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <memory>

#include "standalone_host/standalone_host.h"
#include "standalone_host/test_pictures.h"

namespace {

const standalone_host::StandaloneHost& Host() {
  static std::unique_ptr<standalone_host::LoadedModule> module;
  static std::unique_ptr<standalone_host::StandaloneHost> host;
  if (!host) {
    std::string error;
    module = standalone_host::LoadedModule::Load(ZQ_MODULE_PATH, &error);
    if (!module) std::abort();
    host = std::make_unique<standalone_host::StandaloneHost>(module->entries(),
                                                             standalone_host::HostOptions{2});
    if (!host->Apply(&error)) std::abort();
  }
  return *host;
}

void CheckBalanced(const standalone_host::CallRecord& record) {
  std::string why;
  if (!record.SuitesBalanced(&why) || !record.CheckoutsBalanced(&why)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto depth = in.PickValueInArray(
      {standalone_host::Depth::k8, standalone_host::Depth::k16, standalone_host::Depth::kFloat});
  const standalone_host::Image layer = standalone_host::MakePicture(
      in.ConsumeIntegralInRange(0, 24), in.ConsumeIntegralInRange(0, 24), depth,
      in.ConsumeIntegral<std::uint32_t>());
  standalone_host::FrameRequest request;
  request.layer = &layer;
  request.values.distance = in.ConsumeFloatingPoint<double>();
  request.values.speed = in.ConsumeFloatingPoint<double>();
  request.values.direction_fixed = in.ConsumeIntegral<PF_Fixed>();
  // Every mode, and values beyond the menu on both sides.
  request.values.tiling = in.ConsumeIntegralInRange<A_long>(
      TILING_OFF - 2, TILING_OFF + pantoglide::kTilingModeCount + 1);
  request.time = {in.ConsumeIntegral<A_long>(), in.ConsumeIntegral<A_long>(),
                  in.ConsumeIntegral<A_u_long>()};
  request.downsample_x = {in.ConsumeIntegralInRange<A_long>(-1, 3),
                          in.ConsumeIntegralInRange<A_u_long>(0, 5)};
  request.downsample_y = {in.ConsumeIntegralInRange<A_long>(-1, 3),
                          in.ConsumeIntegralInRange<A_u_long>(0, 5)};

  const standalone_host::RenderResult whole = Host().RenderSmart(request);
  if (whole.err != PF_Err_NONE || whole.pre_render_records_freed != 1) std::abort();
  CheckBalanced(whole.pre_render);
  CheckBalanced(whole.render);

  const standalone_host::RenderResult single = Host().RenderSingleCall(request);
  if (single.err != PF_Err_NONE) std::abort();
  CheckBalanced(single.render);
  if (!(single.output == whole.output)) std::abort();

  auto coordinate = [&] { return in.ConsumeIntegralInRange<A_long>(-1000000, 1000000); };
  request.region = PF_LRect{coordinate(), coordinate(), coordinate(), coordinate()};
  if (in.ConsumeBool()) {
    request.region = PF_LRect{in.ConsumeIntegral<A_long>(), in.ConsumeIntegral<A_long>(),
                              in.ConsumeIntegral<A_long>(), in.ConsumeIntegral<A_long>()};
  }
  const standalone_host::RenderResult part = Host().RenderSmart(request);
  if (part.err != PF_Err_NONE || part.pre_render_records_freed != 1) std::abort();
  CheckBalanced(part.render);
  // An empty layer still has a 1-pixel tile, and an empty granted rectangle
  // has no pixels to compare.
  const bool has_pixels = part.output.width() > 0 && part.output.height() > 0;
  if (layer.width() > 0 && layer.height() > 0 && has_pixels &&
      !(part.output == whole.output.Crop(part.output_rect))) {
    std::abort();
  }
  return 0;
}
