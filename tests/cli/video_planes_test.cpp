// A video delivery's pixels are the rendered frames' own: the Y'CbCr planes
// the encoder is handed are the exact conversion of the frames the same
// render writes as pictures, within half a level, by the matrix, range and
// chroma siting the video's tags say.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using namespace cli_support;
namespace fs = std::filesystem;

// Half a level, and what the float arithmetic of the conversion may add.
constexpr double kHalfLevel = 0.5 + 1e-3;

enum class Sub { k444, k422, k420 };

struct Planes {
  int width = 0, height = 0, chroma_width = 0, chroma_height = 0;
  std::vector<double> y, cb, cr, a;
};

Planes Shaped(int width, int height, Sub sub) {
  Planes p;
  p.width = sub == Sub::k420 ? width + width % 2 : width;
  p.height = sub == Sub::k420 ? height + height % 2 : height;
  p.chroma_width = sub == Sub::k444 ? p.width : (p.width + 1) / 2;
  p.chroma_height = sub == Sub::k420 ? p.height / 2 : p.height;
  return p;
}

// The planes as the standard defines them, in double, from straight RGBA
// levels of `top` (255 or 65535): limited range, 8- or 10-bit, 4:2:0 and
// 4:2:2 chroma sited left (weights 1/4, 1/2, 1/4 about the even columns;
// 4:2:0 between its two lines), an odd side padded with its last line.
Planes Exact(const std::vector<double>& rgba, int width, int height, double top, bool bt709,
             Sub sub, int bits) {
  Planes p = Shaped(width, height, sub);
  const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
  const double scale = bits == 8 ? 1 : 4;
  auto at = [&](int x, int y, int c) {
    x = std::clamp(x, 0, width - 1), y = std::clamp(y, 0, height - 1);
    return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + c] / top;
  };
  auto luma = [&](double r, double g, double b) { return kr * r + kg * g + kb * b; };
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      p.y.push_back(scale * (16 + 219 * luma(at(x, y, 0), at(x, y, 1), at(x, y, 2))));
      p.a.push_back((bits == 8 ? 255 : 1023) * at(x, y, 3));
    }
  }
  for (int j = 0; j < p.chroma_height; ++j) {
    for (int i = 0; i < p.chroma_width; ++i) {
      std::array<double, 3> c{};
      for (int k = 0; k < 3; ++k) {
        if (sub == Sub::k444) {
          c[k] = at(i, j, k);
          continue;
        }
        auto row = [&](int y) {
          return (at(2 * i - 1, y, k) + 2 * at(2 * i, y, k) + at(2 * i + 1, y, k)) / 4;
        };
        c[k] = sub == Sub::k422 ? row(j) : (row(2 * j) + row(2 * j + 1)) / 2;
      }
      const double l = luma(c[0], c[1], c[2]);
      p.cb.push_back(scale * (128 + 224 * (c[2] - l) / (2 * (1 - kb))));
      p.cr.push_back(scale * (128 + 224 * (c[0] - l) / (2 * (1 - kr))));
    }
  }
  return p;
}

// Frame `n` of raw planes (8-bit, or 16-bit little-endian words).
Planes ReadPlanes(const std::string& path, int n, Planes shape, int bits, bool alpha) {
  const std::size_t luma = static_cast<std::size_t>(shape.width) * shape.height;
  const std::size_t chroma = static_cast<std::size_t>(shape.chroma_width) * shape.chroma_height;
  const std::size_t samples = luma * (alpha ? 2 : 1) + 2 * chroma;
  const std::size_t bytes = bits == 8 ? 1 : 2;
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(samples * bytes * static_cast<std::size_t>(n)));
  std::vector<unsigned char> raw(samples * bytes);
  in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  EXPECT_TRUE(in) << path << ": frame " << n << " is missing";
  std::size_t next = 0;
  auto take = [&](std::vector<double>& plane, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, ++next) {
      plane.push_back(bytes == 1 ? raw[next] : raw[2 * next] | raw[2 * next + 1] << 8);
    }
  };
  take(shape.y, luma), take(shape.cb, chroma), take(shape.cr, chroma);
  if (alpha) take(shape.a, luma);
  return shape;
}

// The largest difference of two planes, and where it is.
std::string Worst(const std::vector<double>& got, const std::vector<double>& want, double* worst) {
  *worst = 0;
  std::size_t at = 0;
  if (got.size() != want.size()) {
    *worst = 1e9;
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
  }
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::fabs(got[i] - want[i]) > *worst) *worst = std::fabs(got[i] - want[i]), at = i;
  }
  return got.empty() ? ""
                     : "at " + std::to_string(at) + ": " + std::to_string(got[at]) + " for " +
                           std::to_string(want[at]);
}

void ExpectWithinHalfALevel(const Planes& got, const Planes& want, bool alpha,
                            const std::string& what) {
  double worst = 0;
  std::string where = Worst(got.y, want.y, &worst);
  EXPECT_LE(worst, kHalfLevel) << what << " Y' " << where;
  where = Worst(got.cb, want.cb, &worst);
  EXPECT_LE(worst, kHalfLevel) << what << " Cb " << where;
  where = Worst(got.cr, want.cr, &worst);
  EXPECT_LE(worst, kHalfLevel) << what << " Cr " << where;
  if (alpha) {
    where = Worst(got.a, want.a, &worst);
    EXPECT_LE(worst, kHalfLevel) << what << " alpha " << where;
  }
}

// Noise, each channel of every pixel its own level (opaque), for H.264 at
// --crf 0; or smooth ramps, for ProRes, which loses tens of levels on noise.
std::vector<std::uint8_t> Picture(int width, int height, bool noise, bool alpha) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      auto ramp = [](int v, int span) { return static_cast<std::uint8_t>(v * 255 / span); };
      for (int c = 0; c < 3; ++c) {
        p[c] = noise    ? static_cast<std::uint8_t>(random())
               : c == 0 ? ramp(x, width - 1)
               : c == 1 ? ramp(y, height - 1)
                        : ramp(x + y, width + height - 2);
      }
      p[3] = alpha ? ramp(width - 1 - x, width - 1) : 255;
    }
  }
  return rgba;
}

TEST_F(Cli, DeliveredPixelsAreTheRenderedFramesWithinHalfALevel) {
  // ffmpeg as found, with the planes the render hands it kept on the way.
  const std::string ffmpeg = Shell("command -v ffmpeg");
  ASSERT_FALSE(ffmpeg.empty());
  fs::create_directories(Path("bin"));
  {
    std::ofstream wrapper(Path("bin/ffmpeg"));
    wrapper << "#!/bin/sh\ncase \" $* \" in\n  *\" -i - \"*) tee \"$PLANES\" | "
            << ffmpeg.substr(0, ffmpeg.size() - 1) << " \"$@\" ;;\n  *) exec "
            << ffmpeg.substr(0, ffmpeg.size() - 1) << " \"$@\" ;;\nesac\n";
  }
  fs::permissions(Path("bin/ffmpeg"), fs::perms::owner_all);
  const std::string path = "PATH=" + Path("bin") + ":\"$PATH\" ";

  struct Case {
    int width, height;
    bool alpha;
    std::string output, options;
    Sub sub;
    int bits;
    const char* pix_fmt;  // the planes handed to ffmpeg, and what ffmpeg decodes
    const char* tag;      // the stream's pixel format: ProRes 4444's decoder gives 12 bits
  };
  const Case cases[] = {
      // Odd sizes: H.264 gains a copy of the last column and row. Under 720
      // lines BT.601's matrix, from 720 BT.709's.
      {21, 13, false, "small.mp4", "--crf 0", Sub::k420, 8, "yuv420p", "yuv420p"},
      {1281, 721, false, "hd.mp4", "--crf 0 --preset ultrafast", Sub::k420, 8, "yuv420p",
       "yuv420p"},
      {1281, 720, false, "hd422.mov", "--prores 422", Sub::k422, 10, "yuv422p10le", "yuv422p10le"},
      {1280, 720, true, "hd.mov", "--tiling off", Sub::k444, 10, "yuva444p10le", "yuva444p12le"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string input = Path(c.output + ".png");
    WriteRgba(input, c.width, c.height, Picture(c.width, c.height, c.bits == 8, c.alpha),
              OIIO::TypeDesc::UINT8);
    const std::string move = " --frames 0-1 --speed 33.3 --direction 20 " + c.options;
    const CommandResult frames =
        Pantoglide("render " + input + " " + Path(c.output + "_#.png") + move);
    ASSERT_EQ(frames.status, 0) << frames.output;
    const std::string planes = Path(c.output + ".planes");
    const std::string render = "PLANES=" + planes + " " + path + ZQ_PANTOGLIDE + " render " +
                               input + " " + Path(c.output) + move;
    ASSERT_EQ(std::system((render + " >/dev/null 2>&1").c_str()), 0) << render;
    // The tags say what the planes are (H.264's their siting too; ProRes
    // 4:2:2 is sited left by its definition, and QuickTime holds no tag).
    const std::string tags =
        Shell("ffprobe -v error -show_streams -select_streams v " + Path(c.output));
    const bool hd = c.height >= 720;
    for (const std::string& tag : {std::string("pix_fmt=") + c.tag, std::string("color_range=tv"),
                                   std::string("color_space=") + (hd ? "bt709" : "smpte170m")}) {
      EXPECT_NE(tags.find(tag), std::string::npos) << tag << " in " << tags;
    }
    if (c.bits == 8) {
      EXPECT_NE(tags.find("chroma_location=left"), std::string::npos) << tags;
    }
    // What ffmpeg decodes (H.264 at --crf 0 is lossless), or what it was
    // handed (ProRes is not).
    const std::string decoded = Path(c.output + ".decoded");
    ASSERT_EQ(Shell("ffmpeg -v error -i " + Path(c.output) + " -f rawvideo -pix_fmt " + c.pix_fmt +
                    " " + decoded),
              "");
    for (int n = 0; n < 2; ++n) {
      int w = 0, h = 0;
      const std::vector<std::uint8_t> frame = ReadRgba<std::uint8_t>(
          Path(c.output + "_" + std::to_string(n) + ".png"), OIIO::TypeDesc::UINT8, &w, &h);
      ASSERT_EQ(w, c.width);
      const Planes want =
          Exact(std::vector<double>(frame.begin(), frame.end()), w, h, 255, hd, c.sub, c.bits);
      const Planes handed = ReadPlanes(planes, n, Shaped(w, h, c.sub), c.bits, c.alpha);
      ExpectWithinHalfALevel(handed, want, c.alpha, "handed, frame " + std::to_string(n));
      const Planes got = ReadPlanes(decoded, n, Shaped(w, h, c.sub), c.bits, c.alpha);
      if (c.bits == 8) {
        ExpectWithinHalfALevel(got, want, c.alpha, "decoded, frame " + std::to_string(n));
      } else {
        // ProRes loses a little on smooth pictures: on average a level or
        // two of its ten bits, where a matrix, range or siting of ffmpeg's
        // own would be tens.
        auto mean = [](const std::vector<double>& a, const std::vector<double>& b) {
          double sum = 0;
          for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) sum += std::fabs(a[i] - b[i]);
          return a.empty() ? 0 : sum / static_cast<double>(a.size());
        };
        EXPECT_LT(mean(got.y, handed.y), 3.0) << "decoded Y'";
        EXPECT_LT(mean(got.cb, handed.cb), 3.0) << "decoded Cb";
        EXPECT_LT(mean(got.cr, handed.cr), 3.0) << "decoded Cr";
      }
    }
  }
  // Worked values: white and red, 8- and 10-bit, BT.709.
  const std::vector<double> white_red = {255, 255, 255, 255, 255, 0, 0, 255};
  const Planes eight = Exact(white_red, 2, 1, 255, true, Sub::k444, 8);
  const Planes ten = Exact(white_red, 2, 1, 255, true, Sub::k444, 10);
  EXPECT_NEAR(eight.y[0], 235, 1e-9);
  EXPECT_NEAR(eight.y[1], 62.5594, 1e-4);
  EXPECT_NEAR(eight.cb[1], 102.3358, 1e-4);
  EXPECT_NEAR(eight.cr[1], 240, 1e-9);
  EXPECT_NEAR(ten.y[1], 250.2376, 1e-4);
  EXPECT_NEAR(ten.cb[1], 409.3434, 1e-4);
}

}  // namespace
