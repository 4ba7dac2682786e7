// Picks the iteration suite and sampler for the output's depth and lets the
// host spread the per-pixel calls over its threads.
#include "render/iterate_output.h"

#include "core/sampling/sampler_choice.h"
#include "render/suite_handler.h"

using namespace pantoglide;

namespace {

// The world suite is optional: a host without it gets 8-bit rendering. A
// host that has it but cannot answer leaves the depth unknown, and a guess
// would fill a deep buffer with 8-bit pixels: its error is the result.
PF_Err QueryPixelFormat(SPBasicSuite* basic, const PF_EffectWorld* output, PF_PixelFormat* format) {
  *format = PF_PixelFormat_ARGB32;
  const void* suite = nullptr;
  basic->AcquireSuite(kPFWorldSuite, kPFWorldSuiteVersion2, &suite);
  if (suite == nullptr) return PF_Err_NONE;
  const PF_Err err = static_cast<const PF_WorldSuite2*>(suite)->PF_GetPixelFormat(output, format);
  basic->ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
  return err;
}

}  // namespace

PF_Err IterateOutput(PF_InData* in_data, const MovePlan& plan, PF_EffectWorld* output) {
  // The per-pixel functions' reference value; it lives until the last of
  // them has returned.
  FrameSampling sampling(plan);
  SuiteHandler suites(in_data->pica_basicP);
  PF_PixelFormat format;
  if (const PF_Err err = QueryPixelFormat(in_data->pica_basicP, output, &format);
      err != PF_Err_NONE) {
    return err;
  }

  if (format == PF_PixelFormat_ARGB128) {
    const auto* suite =
        suites.Get<PF_iterateFloatSuite1>(kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1);
    return suite->iterate(in_data, 0, output->height, output, nullptr, &sampling,
                          ChooseSamplerFloat(sampling), output);
  }
  if (format == PF_PixelFormat_ARGB64) {
    const auto* suite =
        suites.Get<PF_iterate16Suite2>(kPFIterate16Suite, kPFIterate16SuiteVersion2);
    return suite->iterate(in_data, 0, output->height, output, nullptr, &sampling,
                          ChooseSampler16(sampling), output);
  }
  const auto* suite = suites.Get<PF_Iterate8Suite2>(kPFIterate8Suite, kPFIterate8SuiteVersion2);
  const PF_IteratePixel8Func sampler =
      ChooseSampler8(&sampling, static_cast<std::int64_t>(output->width) * output->height);
  return suite->iterate(in_data, 0, output->height, output, nullptr, &sampling, sampler, output);
}
