// Render speed through the loaded module and the standalone host, against two
// references measured in the same process, back to back with each render:
// the per-pixel floor (a pixel function that only copies its input pixel,
// run by the same iteration the effect's sampler runs in: what any effect
// pays through this interface) and OpenCV's warpAffine with the same
// translation and border (what a developer would reach for). Every case is
// measured in rounds, the cases interleaved; each round gives a ratio, and
// the table shows the medians of those ratios.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "standalone_host/iterate_rows.h"
#include "standalone_host/standalone_host.h"

using namespace pantoglide;

namespace {

using standalone_host::Depth;
using standalone_host::Image;

constexpr int kRounds = 7;

struct Path {
  const char* name;
  double distance, degrees;
  bool opaque = false;  // on the opaque picture
};
// Whole pixels on both axes; a fraction on one axis, ordinary or a half
// (where the exact rounding is often a tie); fractions on both axes,
// ordinary (0.25 and 0.093) or both about a half. Most on a picture whose
// every pixel has its own alpha; two on the same picture made opaque.
const Path kPaths[] = {{"copy", 37.0, 90.0},
                       {"one-axis", 10.3, 90.0},
                       {"one-axis half", 10.5, 90.0},
                       {"one-axis opaque", 10.3, 90.0, true},
                       {"both-axes", 10.5, 30.0},
                       {"both-axes halves", 14.849242404917497, 45.0},
                       {"both-axes opaque", 10.5, 30.0, true}};

// OpenCV's border mode that does what each tiling mode does. A mode added to
// the table needs its own here: the benchmark stops rather than compare it
// with a border that does something else.
int BorderFor(TilingMode mode) {
  switch (mode) {
    case TILING_OFF:
      return cv::BORDER_CONSTANT;
    case TILING_REPEAT:
      return cv::BORDER_WRAP;
    case TILING_MIRROR:
      return cv::BORDER_REFLECT;
    case TILING_SLIDE:
      return cv::BORDER_REPLICATE;
  }
  std::fprintf(stderr, "render_bench: no OpenCV border for tiling mode %d\n",
               static_cast<int>(mode));
  std::exit(2);
}

const char* DepthName(Depth d) { return d == Depth::k8 ? "8" : d == Depth::k16 ? "16" : "float"; }
int CvType(Depth d) { return d == Depth::k8 ? CV_8UC4 : d == Depth::k16 ? CV_16UC4 : CV_32FC4; }

// A random picture with partial alpha, or made opaque.
Image Picture(int width, int height, Depth depth, bool opaque = false) {
  Image image(width, height, depth);
  std::mt19937 rng(42);
  if (depth == Depth::kFloat) {
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        image.At<PF_PixelFloat>(x, y) = {value(rng), value(rng), value(rng), value(rng)};
      }
    }
  } else if (depth == Depth::k16) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        auto v = [&] { return static_cast<A_u_short>(rng() % 32769); };
        image.At<PF_Pixel16>(x, y) = {v(), v(), v(), v()};
      }
    }
  } else {
    for (auto& b : image.bytes()) b = static_cast<std::uint8_t>(rng());
  }
  if (opaque) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (depth == Depth::k8) image.At<PF_Pixel8>(x, y).alpha = 255;
        if (depth == Depth::k16) image.At<PF_Pixel16>(x, y).alpha = 32768;
        if (depth == Depth::kFloat) image.At<PF_PixelFloat>(x, y).alpha = 1.0f;
      }
    }
  }
  return image;
}

// The floor: the cheapest pixel function there is.
template <typename Pixel>
PF_Err CopyInput(void*, A_long, A_long, Pixel* in, Pixel* out) {
  *out = *in;
  return PF_Err_NONE;
}

// Seconds per call of `run`, over enough calls to take a few tens of ms.
double SecondsPerRun(const std::function<void()>& run) {
  using Clock = std::chrono::steady_clock;
  run();  // warm
  int calls = 0;
  const Clock::time_point start = Clock::now();
  Clock::time_point now;
  do {
    run();
    ++calls;
    now = Clock::now();
  } while (now - start < std::chrono::milliseconds(40) || calls < 2);
  return std::chrono::duration<double>(now - start).count() / calls;
}

std::string ProcessorName() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    const std::size_t colon = line.find(": ");
    if (line.rfind("model name", 0) == 0 && colon != std::string::npos) {
      return std::string(line.begin() + static_cast<std::ptrdiff_t>(colon) + 2, line.end());
    }
  }
  return "unknown processor";
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Hosts {
  std::unique_ptr<standalone_host::LoadedModule> module;
  std::map<int, std::unique_ptr<standalone_host::StandaloneHost>> by_threads;
  std::map<int, std::unique_ptr<standalone_host::WorkerPool>> pools;  // the floor's
};

struct Case {
  int threads;
  Depth depth;
  Path path;
  TilingModeInfo tiling;
  std::vector<double> ours_ms, floor_ratio, opencv_ratio;
};

// One round of one case: ours, the floor and OpenCV, back to back.
void MeasureRound(Hosts& hosts, const Image& picture, Image& scratch, Case& c) {
  standalone_host::FrameRequest request;
  request.layer = &picture;
  request.values.distance = c.path.distance;
  request.values.direction_fixed = FixedFromDegrees(c.path.degrees).value();
  request.values.tiling = c.tiling.mode;
  const standalone_host::StandaloneHost& host = *hosts.by_threads[c.threads];
  const double ours = SecondsPerRun([&] {
    standalone_host::RenderResult r = host.RenderSmart(request);
    if (r.err != PF_Err_NONE) std::fprintf(stderr, "render failed\n");
  });

  const PF_EffectWorld src = picture.World();
  PF_EffectWorld dst = scratch.World();
  const PF_Rect bounds{0, 0, picture.width(), picture.height()};
  standalone_host::WorkerPool* pool = hosts.pools[c.threads].get();
  const double floor = SecondsPerRun([&] {
    if (c.depth == Depth::k8) {
      standalone_host::IterateRows<PF_Pixel8>(pool, c.threads, bounds, &src, &dst, nullptr,
                                              CopyInput<PF_Pixel8>);
    } else if (c.depth == Depth::k16) {
      standalone_host::IterateRows<PF_Pixel16>(pool, c.threads, bounds, &src, &dst, nullptr,
                                               CopyInput<PF_Pixel16>);
    } else {
      standalone_host::IterateRows<PF_PixelFloat>(pool, c.threads, bounds, &src, &dst, nullptr,
                                                  CopyInput<PF_PixelFloat>);
    }
  });

  cv::setNumThreads(c.threads);
  const cv::Mat in(picture.height(), picture.width(), CvType(c.depth),
                   const_cast<std::uint8_t*>(picture.bytes().data()));
  const double radians = c.path.degrees * 3.14159265358979323846 / 180.0;
  const double ox = std::sin(radians) * c.path.distance;
  const double oy = -std::cos(radians) * c.path.distance;
  // Output pixel (x, y) reads the source at (x - ox, y - oy).
  const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, -ox, 0, 1, -oy);
  cv::Mat out;
  const double opencv = SecondsPerRun([&] {
    cv::warpAffine(in, out, m, in.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   BorderFor(c.tiling.mode), cv::Scalar::all(0));
  });

  c.ours_ms.push_back(ours * 1e3);
  c.floor_ratio.push_back(ours / floor);
  c.opencv_ratio.push_back(ours / opencv);
}

}  // namespace

// The case's name, as the optional filter argument matches it.
std::string NameOf(const Case& c) {
  std::string name = "t";
  name.append(std::to_string(c.threads)).append("/").append(DepthName(c.depth));
  return name.append("/").append(c.path.name).append("/").append(c.tiling.name);
}

int main(int argc, char** argv) {
  // `render_bench TEXT` measures only the cases whose name contains TEXT.
  const std::string filter = argc > 1 ? argv[1] : "";
  // Keep freed frames in the heap, as a host's buffer pool would, so that
  // every frame does not pay for fresh pages from the system.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  Hosts hosts;
  std::string error;
  // ZQ_BENCH_MODULE measures another build of the module (an older one, say).
  const char* other_module = std::getenv("ZQ_BENCH_MODULE");
  hosts.module = standalone_host::LoadedModule::Load(
      other_module != nullptr ? other_module : ZQ_MODULE_PATH, &error);
  if (!hosts.module) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  for (int threads : {1, 2}) {
    hosts.by_threads[threads] = std::make_unique<standalone_host::StandaloneHost>(
        hosts.module->entries(), standalone_host::HostOptions{threads, false});
    if (!hosts.by_threads[threads]->Apply(&error)) return 1;
    hosts.pools[threads] = std::make_unique<standalone_host::WorkerPool>(threads);
  }

  const int width = 3840, height = 2160;
  const Depth depths[] = {Depth::k8, Depth::k16, Depth::kFloat};
  std::map<std::pair<Depth, bool>, Image> pictures;
  std::map<Depth, Image> scratch;
  std::vector<Case> cases;
  for (Depth depth : depths) {
    pictures[{depth, false}] = Picture(width, height, depth);
    pictures[{depth, true}] = Picture(width, height, depth, true);
    scratch[depth] = Image(width, height, depth);
    for (int threads : {1, 2}) {
      for (const Path& path : kPaths) {
        for (const TilingModeInfo& mode : kTilingModes) {
          Case c{threads, depth, path, mode, {}, {}, {}};
          if (NameOf(c).find(filter) != std::string::npos) cases.push_back(c);
        }
      }
    }
  }
  // Rounds outside, cases inside: a slow spell of the machine spreads over
  // all cases instead of landing on one.
  for (int round = 0; round < kRounds; ++round) {
    std::fprintf(stderr, "round %d of %d\n", round + 1, kRounds);
    for (Case& c : cases)
      MeasureRound(hosts, pictures[{c.depth, c.path.opaque}], scratch[c.depth], c);
  }

  std::printf("%s, %u hardware threads; %s; OpenCV %s\n", ProcessorName().c_str(),
              std::thread::hardware_concurrency(), __VERSION__, cv::getVersionString().c_str());
  std::printf("%dx%d; medians of %d paired rounds\n\n", width, height, kRounds);
  std::printf(
      "| threads | depth | path | tiling | ms/frame | ours/floor | ours/OpenCV | 1→2 threads "
      "|\n|---:|---|---|---|---:|---:|---:|---:|\n");
  for (const Case& c : cases) {
    std::string scaling;
    if (c.threads == 2) {
      for (const Case& one : cases) {
        if (one.threads == 1 && one.depth == c.depth && one.path.name == c.path.name &&
            one.tiling.mode == c.tiling.mode) {
          char text[32];
          std::snprintf(text, sizeof(text), "%.2f", Median(one.ours_ms) / Median(c.ours_ms));
          scaling = text;
        }
      }
    }
    std::printf("| %d | %s | %s | %s | %.2f | %.2f | %.2f | %s |\n", c.threads, DepthName(c.depth),
                c.path.name, c.tiling.name, Median(c.ours_ms), Median(c.floor_ratio),
                Median(c.opencv_ratio), scaling.c_str());
  }

  // Cost per pixel against the frame's size: flat when the cost is linear.
  std::printf(
      "\nCost against frame size (8-bit, both axes, Repeat, 2 threads)\n\n"
      "| side | ms/frame | ns/pixel |\n|---:|---:|---:|\n");
  for (int side : {256, 512, 1024, 2048, 4096}) {
    if (!filter.empty()) break;
    const Image picture = Picture(side, side, Depth::k8);
    standalone_host::FrameRequest request;
    request.layer = &picture;
    const Path& both_axes = *std::find_if(std::begin(kPaths), std::end(kPaths), [](const Path& p) {
      return std::string(p.name) == "both-axes";
    });
    request.values.distance = both_axes.distance;
    request.values.direction_fixed = FixedFromDegrees(both_axes.degrees).value();
    request.values.tiling = TILING_REPEAT;
    std::vector<double> seconds;
    for (int round = 0; round < kRounds; ++round) {
      seconds.push_back(SecondsPerRun([&] { hosts.by_threads[2]->RenderSmart(request); }));
    }
    const double s = Median(seconds);
    std::printf("| %d | %.2f | %.2f |\n", side, s * 1e3, s * 1e9 / (double(side) * side));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("\nPeak resident memory of the whole run: %.0f MiB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
