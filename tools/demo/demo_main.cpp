// Renders a small built-in frame through the effect's sampling plan and
// 8-bit sampler, and prints it before and after the move.
#include <cstdio>
#include <vector>

#include "geometry/sampler_state.h"
#include "host/param_indices.h"
#include "sampling/pixel_samplers.h"

namespace {

constexpr int kWidth = 24;
constexpr int kHeight = 8;

// Needs kWidth * kHeight pixels, stored row by row without padding.
void Print(const char* title, const std::vector<PF_Pixel8>& pixels) {
  static const char kShades[] = " .:-=+*#%@";
  std::printf("%s\n", title);
  for (int y = 0; y < kHeight; ++y) {
    std::printf("  |");
    for (int x = 0; x < kWidth; ++x) {
      const PF_Pixel8& p = pixels[y * kWidth + x];
      // 255 * 255 / 9 is 7225, so full red at full alpha gives exactly 9, the last of the ten
      // shades. Red 40 gives 10200 / 7225 = 1, and no 8-bit pixel can index past the end.
      const int level = (p.red * p.alpha) / (255 * 255 / 9);
      std::putchar(kShades[level]);
    }
    std::printf("|\n");
  }
}

}  // namespace

int main() {
  std::vector<PF_Pixel8> source(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Squares of 4 by 4 pixels repeat every 8 columns, and 24 is three such periods, so Tiling
      // Repeat joins the left and right edges without a seam.
      const auto red = static_cast<A_u_char>(((x / 4 + y / 4) % 2) ? 255 : 40);
      source[y * kWidth + x] = PF_Pixel8{255, red, red, red};
    }
  }
  // The world only points into source, which must stay alive and unresized while it is sampled.
  PF_EffectWorld world{};
  world.data = source.data();
  world.width = kWidth;
  world.height = kHeight;
  world.rowbytes = kWidth * sizeof(PF_Pixel8);

  PF_InData in_data{};
  in_data.time_scale = 24;
  // A scale of 1/1 means full resolution; the zeroed struct would hold 0/0.
  in_data.downsample_x = in_data.downsample_y = PF_RationalScale{1, 1};
  PF_ParamDef defs[PARAM_COUNT]{};
  defs[PARAM_DISTANCE].u.fs_d.value = 2.5;
  // Angle parameters are 16.16 fixed point, so whole degrees are shifted up by 16.
  defs[PARAM_DIRECTION].u.ad.value = 90 << 16;
  defs[PARAM_TILING].u.pd.value = TILING_REPEAT;
  const PF_ParamDef* params[PARAM_COUNT] = {nullptr, &defs[1], &defs[2], &defs[3], &defs[4]};

  SamplerState state{};
  BuildSamplerState(&in_data, params, &world, PF_LRect{0, 0, kWidth, kHeight}, kWidth, kHeight,
                    &state);
  std::vector<PF_Pixel8> output(source.size());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) SamplePixel8(&state, x, y, nullptr, &output[y * kWidth + x]);
  }

  Print("Built-in frame:", source);
  Print("Moved 2.5 px right (Direction 90, Tiling Repeat):", output);
  std::printf("shift_x %d, frac_x %.3f: each pixel blends two source columns.\n", state.shift_x,
              state.frac_x);
  return 0;
}
