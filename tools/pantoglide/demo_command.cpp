// The demo: a generated test card (colour, a soft-edged shape with partial
// alpha, one-pixel detail that shows sub-pixel motion) rendered by the
// effect's core as a two-second loop in each tiling mode, written as PNG frames, a
// contact sheet (modes × times) and, when ffmpeg is there, a video.
#include "demo_command.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "cli_error.h"
#include "files/image_files.h"
#include "pantoglide/fixed_angle.h"
#include "pantoglide/render_request.h"
#include "rendering/core_engine.h"
#include "session.h"
#include "video/video_pipe.h"

using namespace pantoglide;

namespace cli {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kRate = kDefaultFramesPerSecond;
constexpr int kFrames = 2 * kRate;  // two seconds
constexpr double kPi = 3.14159265358979323846;

std::uint8_t Byte(double v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5);
}

Frame TestCard() {
  Frame card(kWidth, kHeight, Depth::k8);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double u = x / double(kWidth - 1);
      const double v = y / double(kHeight - 1);
      double r = 0.15 + 0.7 * u, g = 0.2 + 0.6 * v, b = 0.85 - 0.6 * u * v, a = 1.0;
      if (x % 16 == 8 || y % 16 == 8) r = g = b = 0.95;  // grid lines, clear of the edges
      if (y > 140 && y < 170 && x > 20 && x < 300) {     // one-pixel stripes
        const bool on = ((x / (1 + (x - 20) / 70)) % 2) == 0;
        r = g = b = on ? 1.0 : 0.05;
      }
      const double dx = x - 220.0, dy = y - 70.0;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d < 48) {  // a soft-edged disc with a see-through centre
        const double edge = std::clamp((48 - d) / 14.0, 0.0, 1.0);
        r = r * (1 - edge) + 1.0 * edge, g = g * (1 - edge) + 0.3 * edge,
        b = b * (1 - edge) + 0.55 * edge;
        if (d < 22) a = std::clamp((d - 10) / 12.0, 0.0, 1.0);  // see-through centre
      }
      card.At<Rgba8>(x, y) = {Byte(r), Byte(g), Byte(b), Byte(a)};
    }
  }
  return card;
}

// The move of frame n (of kRate a second). Modes that repeat loop by Speed
// over their period in two seconds: a period of one extent slides sideways,
// a longer one (Mirror's there and back) slides down. The others swing
// their Distance back and forth.
FrameMove Motion(const TilingModeInfo& mode, int n) {
  FrameMove move;
  move.tiling = mode.mode;
  move.time_value = n;
  move.time_scale = kRate;
  if (mode.period_in_tiles == 1) {
    move.direction_fixed = FixedFromDegrees(90).value();
    move.speed = kWidth / 2.0;
  } else if (mode.period_in_tiles > 1) {
    move.direction_fixed = FixedFromDegrees(180).value();
    move.speed = mode.period_in_tiles * kHeight / 2.0;
  } else {
    move.direction_fixed = FixedFromDegrees(60).value();
    move.distance = 90.0 * std::sin(2 * kPi * n / (2.0 * kRate));
  }
  return move;
}

// A frame over a grey checkerboard, so transparency shows.
void Composite(const Frame& frame, Frame& sheet, int left, int top, int step) {
  for (int y = 0; y < frame.height() / step; ++y) {
    for (int x = 0; x < frame.width() / step; ++x) {
      const Rgba8& p = frame.At<Rgba8>(x * step, y * step);
      const double back = ((x / 8 + y / 8) % 2) ? 0.55 : 0.35;
      const double a = p.alpha / 255.0;
      sheet.At<Rgba8>(left + x, top + y) = {Byte(p.red / 255.0 * a + back * (1 - a)),
                                            Byte(p.green / 255.0 * a + back * (1 - a)),
                                            Byte(p.blue / 255.0 * a + back * (1 - a)), 255};
    }
  }
}

void MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    throw CliError(path + ": cannot create the folder");
  }
}

// The card rendered by the core: a frame of `move`, blurred over the
// default shutter when asked.
class CardRenderer {
 public:
  CardRenderer(const Frame& card, int threads) : card_(card), threads_(threads) {}
  Frame operator()(const FrameMove& move, bool blurred) const {
    RenderRequest request;
    request.move = move;
    if (blurred) request.blur = BlurRequest{motion_blur::kDefaultShutter, kRate, 1};
    return RenderThroughCore(card_, request, threads_);
  }

 private:
  const Frame& card_;
  int threads_;
};

// Every mode's two-second loop, written as PNG frames: frames[mode][n].
// Empty when interrupted.
std::vector<std::vector<Frame>> RenderModes(const std::string& directory,
                                            const CardRenderer& render) {
  std::vector<std::vector<Frame>> frames(kTilingModeCount);
  for (int m = 0; m < kTilingModeCount; ++m) {
    MakeDirectory(directory + "/" + kTilingModes[m].name);
    for (int n = 0; n < kFrames; ++n) {
      if (Interrupted().load()) return {};
      Frame frame = render(Motion(kTilingModes[m], n), false);
      char name[64];
      std::snprintf(name, sizeof(name), "/%s/frame_%04d.png", kTilingModes[m].name, n);
      WriteImage(directory + name, frame);
      frames[m].push_back(std::move(frame));
    }
  }
  return frames;
}

// The contact sheet: one row per mode, six moments across the loop, then a
// fast Repeat (four widths in the two seconds, 27 px a frame) sharp and
// with motion blur, so the difference shows. False when interrupted.
bool WriteContactSheet(const std::string& path, const std::vector<std::vector<Frame>>& frames,
                       const CardRenderer& render) {
  const int step = 2, gap = 4, columns = 6;
  const int rows = kTilingModeCount + 2;
  const int cell_w = kWidth / step, cell_h = kHeight / step;
  Frame sheet(gap + columns * (cell_w + gap), gap + rows * (cell_h + gap), Depth::k8);
  for (auto& p : sheet.bytes()) p = 255;
  for (int m = 0; m < kTilingModeCount; ++m) {
    for (int c = 0; c < columns; ++c) {
      Composite(frames[m][c * kFrames / columns], sheet, gap + c * (cell_w + gap),
                gap + m * (cell_h + gap), step);
    }
  }
  for (int c = 0; c < columns; ++c) {
    if (Interrupted().load()) return false;
    const int n = c * kFrames / columns;
    const int left = gap + c * (cell_w + gap);
    FrameMove fast = Motion(TilingModeInfoOf(TILING_REPEAT), n);
    fast.speed *= 4;
    Composite(render(fast, false), sheet, left, gap + kTilingModeCount * (cell_h + gap), step);
    Composite(render(fast, true), sheet, left, gap + (kTilingModeCount + 1) * (cell_h + gap), step);
  }
  WriteImage(path, sheet);
  return true;
}

// The modes in a grid two wide, in the menu's order, as a video.
void WriteVideo(const std::string& path, const std::vector<std::vector<Frame>>& frames) {
  const int gap = 4;
  const int grid_rows = (kTilingModeCount + 1) / 2;
  const int grid_w = 2 * kWidth + gap, grid_h = grid_rows * kHeight + (grid_rows - 1) * gap;
  VideoPipe pipe(path, grid_w, grid_h, FrameRate{kRate, 1}, Depth::k8);
  for (int n = 0; n < kFrames; ++n) {
    Frame grid(grid_w, grid_h, Depth::k8);
    for (auto& p : grid.bytes()) p = 255;
    for (int m = 0; m < kTilingModeCount; ++m) {
      Composite(frames[m][n], grid, (m % 2) * (kWidth + gap), (m / 2) * (kHeight + gap), 1);
    }
    pipe.Write(grid);
  }
  pipe.Finish();
}

}  // namespace

int RunDemo(const std::string& directory, int threads) {
  MakeDirectory(directory);
  const Frame card = TestCard();
  const CardRenderer render(card, threads <= 0 ? ProcessorsForThisProcess() : threads);
  WriteImage(directory + "/test_card.png", card);
  const std::vector<std::vector<Frame>> frames = RenderModes(directory, render);
  if (frames.empty() || !WriteContactSheet(directory + "/contact_sheet.png", frames, render)) {
    return kExitInterrupted;
  }
  std::string video = "(no ffmpeg: no video)";
  if (HaveFfmpeg()) {
    WriteVideo(directory + "/demo.mp4", frames);
    video = directory + "/demo.mp4 (the modes two to a row, in the menu's order)";
  }

  std::printf("Rendered the test card with the effect's core\n");
  std::string modes;
  for (const TilingModeInfo& mode : kTilingModes)
    modes += std::string(modes.empty() ? "" : ", ") + mode.name;
  std::printf("  %d frames in each of %s: %s/<mode>/frame_####.png\n", kFrames, modes.c_str(),
              directory.c_str());
  std::printf("  modes that repeat loop by Speed (one width sideways, or down over their\n");
  std::printf("  period); the others swing 90 px along 60 degrees and back\n");
  std::printf("  contact sheet (rows: modes, then a fast Repeat sharp and with motion blur;\n");
  std::printf("  columns: times): %s/contact_sheet.png\n", directory.c_str());
  std::printf("  video: %s\n", video.c_str());
  return kExitOk;
}

}  // namespace cli
