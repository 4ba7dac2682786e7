// What the tests of the frei0r filter in real hosts share: random frames,
// conversions between frei0r's RGBA bytes and the host's pixels, the
// filter's folder for the hosts, and the frame the compositing host's smart
// pipeline renders for the same move, to compare byte for byte.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "standalone_host/standalone_host.h"

namespace frei0r_support {

namespace fs = std::filesystem;
using standalone_host::Depth;
using standalone_host::Image;

using Bytes = std::vector<unsigned char>;

// The values the filter is given, and what the host's parameters are for
// them (worked out by hand from the filter's documented mapping).
struct Move {
  const char*
      frei0r_values;  // by index: Distance|Direction|Speed|Tiling|...|fine Distance|fine Speed
  double distance;    // pixels
  double degrees;
  double speed;  // pixels per second
  A_long tiling;
};

inline const Move kFixedMoves[] = {
    // Sub-pixel, Mirror: 3.5 px as the fine Distance (3.5 / 64).
    {"0.5|0.125|0.5|0.625|0|0.375|0.25|0.025|0.0546875", 3.5, 45.0, 0.0, 3},
    // Whole pixels, Repeat: 10 px as the coarse Distance (0.5 + 10 / 65536).
    {"0.500152587890625|0.25|0.5|0.375", 10.0, 90.0, 0.0, 2},
    // A negative Distance, Slide: 0.5 - 7.25 / 65536.
    {"0.499889373779296875|0.0625|0.5|0.875", -7.25, 22.5, 0.0, 4},
    // Off, coarse and fine together: 20000 + 3 px.
    {"0.80517578125|0.9|0.5|0.125|0|0.375|0.25|0.025|0.046875", 20003.0, 324.0, 0.0, 1},
};

// Random RGBA frames, alpha included.
inline Bytes Frames(int width, int height, int count, unsigned seed) {
  Bytes bytes(static_cast<std::size_t>(width) * height * 4 * count);
  for (unsigned char& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<unsigned char>(seed >> 24);
  }
  return bytes;
}

inline Image ToImage(const Bytes& rgba, int width, int height, int frame) {
  Image image(width, height, Depth::k8);
  const unsigned char* p = rgba.data() + static_cast<std::size_t>(frame) * width * height * 4;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, p += 4) image.At<PF_Pixel8>(x, y) = {p[3], p[0], p[1], p[2]};
  }
  return image;
}

inline Bytes ToRgba(const Image& image) {
  Bytes rgba;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const PF_Pixel8& p = image.At<PF_Pixel8>(x, y);
      rgba.insert(rgba.end(), {p.red, p.green, p.blue, p.alpha});
    }
  }
  return rgba;
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}
inline Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// "" when the frame at `offset` of `output` is `expected`; otherwise where
// the first difference is.
inline std::string Difference(const Bytes& expected, const Bytes& output, std::size_t offset,
                              int width) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (offset + i >= output.size() || output[offset + i] != expected[i]) {
      const std::size_t pixel = i / 4;
      return "pixel (" + std::to_string(pixel % width) + "," + std::to_string(pixel / width) +
             ") channel " + std::to_string(i % 4) + ": host " + std::to_string(expected[i]) +
             ", filter " +
             (offset + i < output.size() ? std::to_string(output[offset + i]) : "missing");
    }
  }
  return "";
}

inline int RunWithFilter(const std::string& command) {
  const int status = std::system(("FREI0R_PATH='" ZQ_FREI0R_DIR "' " + command).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A video decoded to raw RGBA frames, as the hosts' output is compared.
inline int DecodeToRgba(const std::string& video, const std::string& raw) {
  return RunWithFilter("ffmpeg -hide_banner -loglevel error -y -i '" + video +
                       "' -f rawvideo -pix_fmt rgba '" + raw + "'");
}

// The filter loaded as any frei0r host loads it, its entry points found.
struct LoadedFilter {
  using Construct = void* (*)(unsigned, unsigned);
  using Destruct = void (*)(void*);
  using SetParam = void (*)(void*, void*, int);
  using Update = void (*)(void*, double, const std::uint32_t*, std::uint32_t*);
  void* library = ::dlopen(ZQ_FREI0R_DIR "/pantoglide.so", RTLD_NOW | RTLD_LOCAL);
  Construct construct = reinterpret_cast<Construct>(Entry("f0r_construct"));
  Destruct destruct = reinterpret_cast<Destruct>(Entry("f0r_destruct"));
  SetParam set_param = reinterpret_cast<SetParam>(Entry("f0r_set_param_value"));
  Update update = reinterpret_cast<Update>(Entry("f0r_update"));

  LoadedFilter() = default;
  LoadedFilter(const LoadedFilter&) = delete;
  LoadedFilter& operator=(const LoadedFilter&) = delete;
  ~LoadedFilter() {
    if (library != nullptr) ::dlclose(library);
  }
  bool Loaded() const { return construct && destruct && set_param && update; }
  void* Entry(const char* name) const {
    return library == nullptr ? nullptr : ::dlsym(library, name);
  }
};

class Frei0rHosts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto module = standalone_host::LoadedModule::Load(ZQ_MODULE_PATH, &error_);
    ASSERT_TRUE(module) << error_;
    module_ = module.release();
    host_ = new standalone_host::StandaloneHost(module_->entries());
    ASSERT_TRUE(host_->Apply(&error_)) << error_;
  }
  static void TearDownTestSuite() {
    delete host_;
    delete module_;
  }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pantoglide-frei0r-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // The frame as the compositing host's smart pipeline renders it, at
  // current_time / time_scale seconds.
  static Bytes HostFrame(const Image& layer, const Move& move, A_long current_time,
                         A_u_long time_scale) {
    standalone_host::FrameRequest request;
    request.layer = &layer;
    request.values.distance = move.distance;
    request.values.direction_fixed = FixedFromDegrees(move.degrees).value();
    request.values.speed = move.speed;
    request.values.tiling = move.tiling;
    request.time = standalone_host::FrameTime{current_time, 1, time_scale};
    const standalone_host::RenderResult result = host_->RenderSmart(request);
    EXPECT_EQ(result.err, PF_Err_NONE);
    return ToRgba(result.output);
  }

  // An MLT project of a 41x19 clip with the filter's `properties` (and the
  // editor's own `filter_lines`), rendered by melt: frame n is the host's at n
  // ticks of 25 a second.
  void ExpectMeltRendersTheMove(const std::string& properties, const std::string& filter_lines,
                                const Move& move) {
    constexpr int kWidth = 41, kHeight = 19, kFrames = 6;
    const Bytes input = Frames(kWidth, kHeight, kFrames, 11);
    WriteFile(Path("in.rgba"), input);
    ASSERT_EQ(
        RunWithFilter("ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgba -s " +
                      std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -r 25 -i '" +
                      Path("in.rgba") + "' -c:v rawvideo -pix_fmt rgba '" + Path("in.nut") + "'"),
        0);
    std::ofstream(Path("project.mlt"))
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt>\n  <producer id=\"clip\">\n"
           "    <property name=\"resource\">"
        << Path("in.nut") << "</property>\n    <filter mlt_service=\"frei0r.pantoglide\">\n"
        << filter_lines << properties
        << "    </filter>\n  </producer>\n  <playlist id=\"track\">\n"
           "    <entry producer=\"clip\" in=\"0\" out=\"5\"/>\n  </playlist>\n"
           "  <tractor id=\"main\">\n    <multitrack>\n      <track producer=\"track\"/>\n"
           "    </multitrack>\n  </tractor>\n</mlt>\n";
    std::printf("melt project: frame n at n/25 s, the host's at n ticks of 25 a second\n");
    ASSERT_EQ(
        RunWithFilter("melt -quiet '" + Path("project.mlt") +
                      "' -consumer 'avformat:" + Path("out.nut") +
                      "' vcodec=rawvideo pix_fmt=rgba mlt_image_format=rgba > /dev/null 2>&1"),
        0);
    ASSERT_EQ(DecodeToRgba(Path("out.nut"), Path("out.rgba")), 0);
    const Bytes output = ReadFile(Path("out.rgba"));
    const std::size_t frame_bytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
    ASSERT_GE(output.size(), 3 * frame_bytes);
    for (std::size_t n = 0; n * frame_bytes < output.size(); ++n) {
      const Bytes expected = HostFrame(ToImage(input, kWidth, kHeight, static_cast<int>(n)), move,
                                       static_cast<A_long>(n), 25);
      EXPECT_EQ(Difference(expected, output, n * frame_bytes, kWidth), "") << "frame " << n;
    }
  }

  static inline std::string error_;
  static inline standalone_host::LoadedModule* module_ = nullptr;
  static inline standalone_host::StandaloneHost* host_ = nullptr;
  fs::path dir_;
};

}  // namespace frei0r_support
