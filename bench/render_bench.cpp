// Render speed through the loaded module and the standalone host, against two
// references measured in the same process: memcpy of the frame's bytes (the
// physical limit) and OpenCV's warpAffine with the same translation and
// border (what a developer would reach for). Prints one table of medians.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "standalone_host/standalone_host.h"

namespace {

using standalone_host::Depth;
using standalone_host::Image;

struct Size {
  int width, height;
  const char* name;
};
const Size kSizes[] = {{1920, 1080, "1920x1080"}, {3840, 2160, "3840x2160"}};

struct Path {
  const char* name;
  double distance, degrees;
};
// Whole pixels on both axes; a fraction on one axis; fractions on both.
const Path kPaths[] = {{"copy", 37.0, 90.0}, {"one-axis", 10.5, 90.0}, {"both-axes", 10.5, 30.0}};
// OpenCV's border mode that does what each tiling mode does.
int BorderFor(TilingMode mode) {
  switch (mode) {
    case TILING_REPEAT:
      return cv::BORDER_WRAP;
    case TILING_MIRROR:
      return cv::BORDER_REFLECT;
    case TILING_SLIDE:
      return cv::BORDER_REPLICATE;
    default:
      return cv::BORDER_CONSTANT;
  }
}

const char* DepthName(Depth d) { return d == Depth::k8 ? "8" : d == Depth::k16 ? "16" : "float"; }

std::unique_ptr<standalone_host::LoadedModule> module;
std::map<int, std::unique_ptr<standalone_host::StandaloneHost>> hosts;  // by thread count

// A random picture with partial alpha, made once per size and depth.
const Image& Picture(const Size& size, Depth depth) {
  static std::map<std::pair<int, int>, Image> cache;
  auto& image = cache[{size.width, static_cast<int>(depth)}];
  if (image.width() == 0) {
    image = Image(size.width, size.height, depth);
    std::mt19937 rng(42);
    if (depth == Depth::kFloat) {
      std::uniform_real_distribution<float> value(0.0f, 1.0f);
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
          image.At<PF_PixelFloat>(x, y) = {value(rng), value(rng), value(rng), value(rng)};
        }
      }
    } else if (depth == Depth::k16) {
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
          auto v = [&] { return static_cast<A_u_short>(rng() % 32769); };
          image.At<PF_Pixel16>(x, y) = {v(), v(), v(), v()};
        }
      }
    } else {
      for (auto& b : image.bytes()) b = static_cast<std::uint8_t>(rng());
    }
  }
  return image;
}

int CvType(Depth d) { return d == Depth::k8 ? CV_8UC4 : d == Depth::k16 ? CV_16UC4 : CV_32FC4; }

void SetRate(benchmark::State& state, const Size& size) {
  state.SetItemsProcessed(state.iterations() * size.width * size.height);
}

void Ours(benchmark::State& state, Size size, Depth depth, Path path, int tiling, int threads) {
  standalone_host::FrameRequest request;
  request.layer = &Picture(size, depth);
  request.values.distance = path.distance;
  request.values.direction = static_cast<PF_Fixed>(path.degrees * 65536);
  request.values.tiling = tiling;
  for (auto _ : state) {
    standalone_host::RenderResult r = hosts[threads]->RenderSmart(request);
    benchmark::DoNotOptimize(r.output.bytes().data());
    if (r.err != PF_Err_NONE) state.SkipWithError("render failed");
  }
  SetRate(state, size);
}

void Memcpy(benchmark::State& state, Size size, Depth depth, int threads) {
  const Image& src = Picture(size, depth);
  std::vector<std::uint8_t> dst(src.bytes().size());
  for (auto _ : state) {
    const std::size_t band = src.bytes().size() / threads;
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
      helpers.emplace_back([&, t] {
        const std::size_t end = t == threads - 1 ? src.bytes().size() : (t + 1) * band;
        std::memcpy(dst.data() + t * band, src.bytes().data() + t * band, end - t * band);
      });
    }
    std::memcpy(dst.data(), src.bytes().data(), threads == 1 ? dst.size() : band);
    for (auto& h : helpers) h.join();
    benchmark::DoNotOptimize(dst.data());
  }
  SetRate(state, size);
}

void OpenCv(benchmark::State& state, Size size, Depth depth, Path path, int tiling, int threads) {
  cv::setNumThreads(threads);
  Image& src = const_cast<Image&>(Picture(size, depth));
  const cv::Mat in(size.height, size.width, CvType(depth), src.bytes().data());
  const double radians = path.degrees * 3.14159265358979323846 / 180.0;
  const double ox = std::sin(radians) * path.distance, oy = -std::cos(radians) * path.distance;
  // Output pixel (x, y) reads the source at (x - ox, y - oy).
  const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, -ox, 0, 1, -oy);
  cv::Mat out;
  for (auto _ : state) {
    cv::warpAffine(in, out, m, in.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   BorderFor(static_cast<TilingMode>(tiling)), cv::Scalar::all(0));
    benchmark::DoNotOptimize(out.data);
  }
  SetRate(state, size);
}

void Growth(benchmark::State& state, int side) {
  const Size size{side, side, ""};
  Ours(state, size, Depth::k8, kPaths[2], 2, 2);
}

// Collects the median of each benchmark for the table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> median_ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median") {
        median_ms[run.run_name.function_name] =
            run.GetAdjustedRealTime() / 1e6 *
            (run.time_unit == benchmark::kMillisecond ? 1e6 : 1.0);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

std::string Key(const char* kind, const Size& s, int threads, Depth d, const char* rest) {
  return std::string(kind) + "/" + s.name + "/t" + std::to_string(threads) + "/" + DepthName(d) +
         (rest[0] ? "/" : "") + rest;
}

}  // namespace

int main(int argc, char** argv) {
  // Keep freed frames in the heap, as a host's buffer pool would, so that
  // every frame does not pay for fresh pages from the system.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  std::string error;
  module = standalone_host::LoadedModule::Load(ZQ_MODULE_PATH, &error);
  if (!module) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  for (int threads : {1, 2}) {
    hosts[threads] = std::make_unique<standalone_host::StandaloneHost>(module->entries(),
                                                           standalone_host::HostOptions{threads, false});
    if (!hosts[threads]->Apply(&error)) return 1;
  }

  const Depth depths[] = {Depth::k8, Depth::k16, Depth::kFloat};
  for (const Size& size : kSizes) {
    for (int threads : {1, 2}) {
      for (Depth depth : depths) {
        benchmark::RegisterBenchmark(Key("memcpy", size, threads, depth, "").c_str(), Memcpy, size,
                                     depth, threads);
        for (const Path& path : kPaths) {
          for (const TilingModeInfo& mode : kTilingModes) {
            const int tiling = mode.mode;
            const std::string rest = std::string(path.name) + "/" + mode.name;
            benchmark::RegisterBenchmark(Key("ours", size, threads, depth, rest.c_str()).c_str(),
                                         Ours, size, depth, path, tiling, threads);
            if (path.distance != 37.0) {
              benchmark::RegisterBenchmark(
                  Key("opencv", size, threads, depth, rest.c_str()).c_str(), OpenCv, size, depth,
                  path, tiling, threads);
            }
          }
        }
      }
    }
  }
  for (int side : {256, 512, 1024, 2048, 4096}) {
    benchmark::RegisterBenchmark(("growth/" + std::to_string(side)).c_str(), Growth, side);
  }

  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  std::string min_time = "--benchmark_min_time=0.05";
  for (std::string* a : {&repetitions, &interleave, &aggregates, &min_time})
    args.push_back(a->data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // The table: medians, Mpixel/s, and ratios against the references.
  std::printf(
      "\n| size | threads | depth | path | tiling | ms/frame | Mpixel/s | ours/memcpy | "
      "ours/OpenCV |\n|---|---|---|---|---|---:|---:|---:|---:|\n");
  for (const Size& size : kSizes) {
    for (int threads : {1, 2}) {
      for (Depth depth : depths) {
        const double copy_ms = reporter.median_ms[Key("memcpy", size, threads, depth, "")];
        std::printf("| %s | %d | %s | memcpy | | %.2f | %.0f | | |\n", size.name, threads,
                    DepthName(depth), copy_ms, size.width * size.height / copy_ms / 1e3);
        for (const Path& path : kPaths) {
          for (const TilingModeInfo& mode : kTilingModes) {
            const int tiling = mode.mode;
            const std::string rest = std::string(path.name) + "/" + mode.name;
            const double ms = reporter.median_ms[Key("ours", size, threads, depth, rest.c_str())];
            const double cv_ms =
                reporter.median_ms[Key("opencv", size, threads, depth, rest.c_str())];
            std::printf("| %s | %d | %s | %s | %s | %.2f | %.0f | %.2f | ", size.name, threads,
                        DepthName(depth), path.name, TilingModeInfoOf(tiling).name, ms,
                        size.width * size.height / ms / 1e3, ms / copy_ms);
            if (cv_ms > 0) {
              std::printf("%.2f (OpenCV %.2f ms) |\n", ms / cv_ms, cv_ms);
            } else {
              std::printf("|\n");
            }
          }
        }
      }
    }
  }
  std::printf(
      "\nCost against frame size (8-bit, bilinear on both axes, Repeat, 2 threads)\n\n"
      "| side | ms/frame | ns/pixel |\n|---:|---:|---:|\n");
  for (int side : {256, 512, 1024, 2048, 4096}) {
    const double ms = reporter.median_ms["growth/" + std::to_string(side)];
    std::printf("| %d | %.2f | %.2f |\n", side, ms, ms * 1e6 / (double(side) * side));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("\nPeak resident memory of the whole run: %.0f MiB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
