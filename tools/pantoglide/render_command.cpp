// The render sub-command: validates everything before the first pixel, then
// renders one frame or a sequence (several frames at once with --jobs)
// into image files or a video.
#include "render_command.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "cli_error.h"
#include "image_files.h"
#include "path_names.h"
#include "render_options.h"
#include "session.h"
#include "video_pipe.h"

namespace cli {

namespace {

using test_host::Depth;
using test_host::FrameRequest;
using test_host::Image;

A_long TilingValue(const std::string& name) {
  if (name == "off") return 1;
  if (name == "repeat") return 2;
  if (name == "mirror") return 3;
  if (name == "slide") return 4;
  throw CliError("--tiling: '" + name + "' is not off, repeat, mirror or slide");
}

void CheckSlider(const char* name, double value) {
  if (!std::isfinite(value) || value < -30000.0 || value > 30000.0) {
    throw CliError(std::string(name) + ": " + std::to_string(value) +
                   " is outside -30000 to 30000");
  }
}

void CheckOutputPath(const std::string& path, bool force) {
  const std::string dir = Directory(path);
  if (!Exists(dir)) throw CliError(path + ": the folder " + dir + " does not exist");
  if (::access(dir.c_str(), W_OK) != 0) throw CliError(path + ": the folder cannot be written");
  if (Exists(path) && !force) throw CliError(path + ": already exists (use --force to replace it)");
}

// Speed that brings the picture back to its start after `seconds`: one
// layer extent along the motion's axis for Repeat, two for Mirror.
double LoopSpeed(double seconds, double direction, A_long tiling, const Image& layer,
                 std::pair<int, int> downsample) {
  if (!std::isfinite(seconds) || seconds <= 0) throw CliError("--loop: must be a positive time");
  if (tiling != 2 && tiling != 3) {
    throw CliError(
        "--loop: only Repeat and Mirror come back to their start; use --tiling repeat "
        "or mirror");
  }
  const double turns = direction / 90.0;
  if (turns != std::floor(turns)) {
    throw CliError("--loop: the direction must lie along an axis (0, 90, 180 or 270 degrees)");
  }
  const bool horizontal = static_cast<long long>(std::fabs(turns)) % 2 == 1;
  // The tile the effect repeats is the layer at the render's resolution.
  const int factor = horizontal ? downsample.first : downsample.second;
  const A_long full = horizontal ? layer.width() : layer.height();
  const A_long tile =
      test_host::ScaledExtent(full, PF_RationalScale{1, static_cast<A_u_long>(factor)});
  const double period = static_cast<double>(tile) * factor * (tiling == 3 ? 2 : 1);
  const double speed = period / seconds;
  CheckSlider("--loop (the Speed it needs)", speed);
  return speed;
}

class Progress {
 public:
  explicit Progress(std::int64_t total) : total_(total), shown_(::isatty(STDERR_FILENO) != 0) {}
  void Step() {
    const std::int64_t done = ++done_;
    if (!shown_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const int width = 30;
    const int filled = static_cast<int>(width * done / std::max<std::int64_t>(total_, 1));
    std::fprintf(stderr, "\r[%s%s] %lld/%lld", std::string(filled, '#').c_str(),
                 std::string(width - filled, ' ').c_str(), static_cast<long long>(done),
                 static_cast<long long>(total_));
    if (done == total_) std::fprintf(stderr, "\n");
  }

 private:
  std::int64_t total_;
  std::atomic<std::int64_t> done_{0};
  bool shown_;
  std::mutex mutex_;
};

}  // namespace

int RunRender(const RenderOptions& o) {
  // Everything is checked before the first frame renders.
  CheckSlider("--distance", o.distance);
  if (o.speed) CheckSlider("--speed", *o.speed);
  if (o.speed && o.loop) throw CliError("--loop sets the Speed; give one of --speed and --loop");
  const A_long tiling = TilingValue(o.tiling);
  const PF_Fixed direction = DirectionToFixed(o.direction);
  const FrameRate rate = ParseFrameRate(o.fps);
  if (o.pipeline != "smart" && o.pipeline != "render") {
    throw CliError("--pipeline: '" + o.pipeline + "' is not smart or render");
  }
  if (!o.region.empty() && o.pipeline != "smart") {
    throw CliError("--region needs the smart pipeline");
  }
  if (o.jobs < 1 || o.jobs > 64) throw CliError("--jobs: must be 1 to 64");
  if (o.threads < 0 || o.threads > 256) throw CliError("--threads: must be 1 to 256");
  const std::pair<int, int> downsample =
      o.downsample.empty() ? std::pair<int, int>{1, 1} : ParseDownsample(o.downsample);

  const bool sequence = !o.frames.empty();
  FrameRange range{o.frame, o.frame};
  if (sequence) range = ParseFrameRange(o.frames);
  if (o.frame < 0) throw CliError("--frame: must not be negative");
  if (static_cast<double>(range.last) * rate.den > 2147483647.0) {
    throw CliError("--frame: frame " + std::to_string(range.last) +
                   " lies beyond the host's time range at this frame rate");
  }

  const bool video = IsVideoPath(o.output);
  const std::optional<FramePattern> pattern = video ? std::nullopt : FindFramePattern(o.output);
  if (sequence && !video && !pattern) {
    throw CliError(o.output +
                   ": a sequence needs a frame-number field in the output name "
                   "(#### or %04d), or a .mp4, .mov or .gif output");
  }

  std::optional<Depth> depth;
  if (o.depth) {
    if (*o.depth != 8 && *o.depth != 16 && *o.depth != 32) {
      throw CliError("--depth: " + std::to_string(*o.depth) + " is not 8, 16 or 32");
    }
    depth = static_cast<Depth>(*o.depth);
  }
  const LoadedImage loaded = ReadImage(o.input, depth ? &*depth : nullptr);
  const Image& layer = loaded.image;

  std::vector<std::string> paths;
  if (video) {
    CheckOutputPath(o.output, o.force);
  } else {
    for (std::int64_t n = range.first; n <= range.last; ++n) {
      paths.push_back(pattern ? FramePath(*pattern, n) : o.output);
      CheckOutputPath(paths.back(), o.force);
      CheckWritable(paths.back(), layer.depth());
    }
  }

  const A_long tile_width =
      test_host::ScaledExtent(layer.width(), {1, static_cast<A_u_long>(downsample.first)});
  const A_long tile_height =
      test_host::ScaledExtent(layer.height(), {1, static_cast<A_u_long>(downsample.second)});
  std::optional<PF_LRect> region;
  if (!o.region.empty()) {
    region = ParseRegion(o.region);
    if (region->right <= 0 || region->bottom <= 0 || region->left >= tile_width ||
        region->top >= tile_height) {
      throw CliError("--region: " + o.region + " lies outside the layer (" +
                     std::to_string(tile_width) + "x" + std::to_string(tile_height) +
                     " at this resolution)");
    }
  }

  FrameRequest base;
  base.layer = &layer;
  base.values.distance = o.distance;
  base.values.direction = direction;
  base.values.speed =
      o.loop ? LoopSpeed(*o.loop, o.direction, tiling, layer, downsample) : o.speed.value_or(0.0);
  base.values.tiling = tiling;
  base.downsample_x = PF_RationalScale{1, static_cast<A_u_long>(downsample.first)};
  base.downsample_y = PF_RationalScale{1, static_cast<A_u_long>(downsample.second)};
  base.region = region;

  Session session = OpenSession(o.module, o.threads);
  CatchInterrupts();
  const bool smart = o.pipeline == "smart";

  auto render = [&](std::int64_t n) {
    FrameRequest request = base;
    request.time =
        test_host::FrameTime{static_cast<A_long>(n * rate.den), static_cast<A_long>(rate.den),
                             static_cast<A_u_long>(rate.num)};
    test_host::RenderResult result =
        smart ? session.host->RenderSmart(request) : session.host->RenderSingle(request);
    if (result.err != PF_Err_NONE) {
      throw std::runtime_error("frame " + std::to_string(n) + ": the effect returned error " +
                               std::to_string(result.err));
    }
    return std::move(result.output);
  };

  const std::int64_t total = range.last - range.first + 1;
  Progress progress(sequence ? total : 0);
  if (video) {
    if (!VideoPipe::KeepsAlpha(o.output)) {
      std::fprintf(stderr, "note: %s has no alpha; frames are flattened over black\n",
                   o.output.c_str());
    }
    std::unique_ptr<VideoPipe> pipe;
    for (std::int64_t n = range.first; n <= range.last; n += o.jobs) {
      if (Interrupted().load()) break;
      const std::int64_t batch = std::min<std::int64_t>(o.jobs, range.last - n + 1);
      std::vector<Image> frames(batch);
      std::vector<std::thread> workers;
      std::exception_ptr failure;
      std::mutex failure_mutex;
      for (std::int64_t i = 0; i < batch; ++i) {
        workers.emplace_back([&, i] {
          try {
            frames[i] = render(n + i);
          } catch (...) {
            std::lock_guard<std::mutex> lock(failure_mutex);
            failure = std::current_exception();
          }
        });
      }
      for (std::thread& t : workers) t.join();
      if (failure) std::rethrow_exception(failure);
      if (!pipe)
        pipe = std::make_unique<VideoPipe>(o.output, frames[0].width(), frames[0].height(), rate);
      for (const Image& frame : frames) {
        pipe->Write(frame);
        if (sequence) progress.Step();
      }
    }
    if (Interrupted().load()) {
      if (pipe) pipe->Abandon();
      std::fprintf(stderr, "\ninterrupted: no video written\n");
      return kExitInterrupted;
    }
    pipe->Finish();
    std::printf("wrote %s (%lld frames)\n", o.output.c_str(), static_cast<long long>(total));
    return kExitOk;
  }

  std::atomic<std::int64_t> next{range.first};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  auto work = [&] {
    for (;;) {
      if (Interrupted().load()) return;
      {
        std::lock_guard<std::mutex> lock(failure_mutex);
        if (failure) return;
      }
      const std::int64_t n = next.fetch_add(1);
      if (n > range.last) return;
      try {
        WriteImage(paths[n - range.first], render(n));
        if (sequence) progress.Step();
      } catch (...) {
        std::lock_guard<std::mutex> lock(failure_mutex);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> workers;
  for (int i = 1; i < std::min<std::int64_t>(o.jobs, total); ++i) workers.emplace_back(work);
  work();
  for (std::thread& t : workers) t.join();
  if (failure) std::rethrow_exception(failure);
  if (Interrupted().load()) {
    std::fprintf(stderr, "\ninterrupted: finished frames are whole, the rest were not written\n");
    return kExitInterrupted;
  }
  if (sequence) {
    std::printf("wrote %lld frames: %s .. %s\n", static_cast<long long>(total),
                paths.front().c_str(), paths.back().c_str());
  } else {
    std::printf("wrote %s\n", o.output.c_str());
  }
  return kExitOk;
}

}  // namespace cli
