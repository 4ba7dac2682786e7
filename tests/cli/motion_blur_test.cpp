// `pantoglide render --motion-blur` as a user runs it: worked values for
// whole-pixel samples and a moving edge, the blur as the average of frames
// rendered without blur at the sample times (keys, depths, regions,
// downsampling), loops that still close, and bad shutter values.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using namespace cli_support;
namespace fs = std::filesystem;

// An opaque picture whose channels vary along the row, so a whole-pixel
// shift shows in every pixel.
std::vector<std::uint8_t> OpaquePicture(int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t p = 0; p < rgba.size() / 4; ++p) {
    rgba[4 * p] = static_cast<std::uint8_t>(p * 37 % 256);
    rgba[4 * p + 1] = static_cast<std::uint8_t>(p * 11 + 3);
    rgba[4 * p + 2] = static_cast<std::uint8_t>(250 - p * 5 % 200);
    rgba[4 * p + 3] = 255;
  }
  return rgba;
}

// The shutter below opens at the frame's time for a whole frame (360°,
// phase 0): at 24 fps and 96 px/s its four samples of frame n lie exactly
// 4n, 4n + 1, 4n + 2 and 4n + 3 pixels along.
const std::string kFourWholePixelSamples =
    " --fps 24 --speed 96 --direction 90 --motion-blur --shutter-angle 360 --shutter-phase 0 "
    "--samples 4";

TEST_F(Cli, BlurWithoutMotionIsNoBlur) {
  // Alpha-0 colour and partial alpha: a sub-pixel move that does not change
  // over time gives the same bytes with and without blur.
  WriteRgba(Path("in.png"), 9, 7, Picture8(9, 7), OIIO::TypeDesc::UINT8);
  const std::string move = " --distance 3.5 --direction 45 --tiling mirror --frame 5";
  ASSERT_EQ(Pantoglide("render " + Path("in.png") + " " + Path("sharp.png") + move).status, 0);
  const CommandResult blurred =
      Pantoglide("render " + Path("in.png") + " " + Path("blurred.png") + move + " --motion-blur");
  ASSERT_EQ(blurred.status, 0) << blurred.output;
  EXPECT_NE(blurred.output.find("nothing moves while the shutter is open"), std::string::npos)
      << blurred.output;
  EXPECT_EQ(ReadRgba<std::uint8_t>(Path("blurred.png"), OIIO::TypeDesc::UINT8),
            ReadRgba<std::uint8_t>(Path("sharp.png"), OIIO::TypeDesc::UINT8));
}

TEST_F(Cli, WholePixelSamplesAverageShiftedCopies) {
  constexpr int kWidth = 12, kHeight = 3;
  const std::vector<std::uint8_t> in = OpaquePicture(kWidth, kHeight);
  WriteRgba(Path("in.png"), kWidth, kHeight, in, OIIO::TypeDesc::UINT8);
  // Frame 1: copies moved right by 4 to 7 pixels, wrapping (Repeat).
  ASSERT_EQ(Pantoglide("render " + Path("in.png") + " " + Path("out.png") + kFourWholePixelSamples +
                       " --tiling repeat --frame 1")
                .status,
            0);
  const std::vector<std::uint8_t> out =
      ReadRgba<std::uint8_t>(Path("out.png"), OIIO::TypeDesc::UINT8);
  ASSERT_EQ(out.size(), in.size());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int k = 4; k <= 7; ++k) sum += in[4 * (y * kWidth + (x - k + kWidth) % kWidth) + c];
        // Opaque samples: the mean, rounded to nearest with halves up.
        EXPECT_EQ(out[4 * (y * kWidth + x) + c], (sum + 2) / 4) << x << "," << y << " ch " << c;
      }
      EXPECT_EQ(out[4 * (y * kWidth + x) + 3], 255);
    }
  }

  // Float keeps the mean unrounded: (c0 + c1 + c2 + c3) / 4 in one step.
  std::vector<float> floats(kWidth * 4);
  for (int x = 0; x < kWidth; ++x) {
    floats[4 * x] = 0.1f * static_cast<float>(x);
    floats[4 * x + 1] = 3.0f - 0.7f * static_cast<float>(x);
    floats[4 * x + 2] = x % 2 == 0 ? 0.25f : -0.5f;
    floats[4 * x + 3] = 1.0f;
  }
  WriteRgba(Path("in.tif"), kWidth, 1, floats, OIIO::TypeDesc::FLOAT);
  ASSERT_EQ(Pantoglide("render " + Path("in.tif") + " " + Path("out.tif") + kFourWholePixelSamples +
                       " --tiling repeat --frame 0")
                .status,
            0);
  const std::vector<float> out_float = ReadRgba<float>(Path("out.tif"), OIIO::TypeDesc::FLOAT);
  ASSERT_EQ(out_float.size(), floats.size());
  for (int x = 0; x < kWidth; ++x) {
    for (int c = 0; c < 3; ++c) {
      double sum = 0.0;
      for (int k = 0; k <= 3; ++k) sum += floats[4 * ((x - k + kWidth) % kWidth) + c];
      EXPECT_EQ(out_float[4 * x + c], static_cast<float>(sum / 4.0)) << x << " ch " << c;
    }
  }
}

TEST_F(Cli, HardEdgeMovingOverTransparencyRampsAlpha) {
  // Four opaque white pixels, then nothing; the shutter sees them at 0, 1,
  // 2 and 3 pixels along, so each pixel is covered by 0 to 4 of the samples:
  // alpha 255 x n / 4 rounded (64, 128, 191, 255), and white wherever seen.
  std::vector<std::uint8_t> edge(16 * 4, 0);
  for (int x = 0; x < 4; ++x)
    edge[4 * x] = edge[4 * x + 1] = edge[4 * x + 2] = edge[4 * x + 3] = 255;
  WriteRgba(Path("edge.png"), 16, 1, edge, OIIO::TypeDesc::UINT8);
  ASSERT_EQ(Pantoglide("render " + Path("edge.png") + " " + Path("out.png") +
                       kFourWholePixelSamples + " --tiling off")
                .status,
            0);
  const std::vector<std::uint8_t> out =
      ReadRgba<std::uint8_t>(Path("out.png"), OIIO::TypeDesc::UINT8);
  const int alpha[16] = {64, 128, 191, 255, 191, 128, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(out[4 * x + 3], alpha[x]) << "x " << x;
    EXPECT_EQ(out[4 * x], alpha[x] > 0 ? 255 : 0) << "x " << x;
  }
}

// Straight pixels of any sample type averaged on premultiplied colour:
// alpha is the mean of the alphas, colour the alpha-weighted mean, each
// rounded to nearest (halves up) for whole-number samples.
template <typename T>
std::vector<T> Average(const std::vector<std::vector<T>>& samples, bool whole) {
  std::vector<T> out(samples[0].size());
  const double n = static_cast<double>(samples.size());
  for (std::size_t p = 0; p < out.size(); p += 4) {
    double alpha = 0.0;
    double colour[3] = {};
    for (const std::vector<T>& s : samples) {
      alpha += s[p + 3];
      for (int c = 0; c < 3; ++c) colour[c] += static_cast<double>(s[p + c]) * s[p + 3];
    }
    auto rounded = [whole](double v) {
      return whole ? static_cast<T>(v + 0.5) : static_cast<T>(v);
    };
    out[p + 3] = rounded(alpha / n);
    for (int c = 0; c < 3; ++c) out[p + c] = alpha == 0 ? T{0} : rounded(colour[c] / alpha);
  }
  return out;
}

// A 16-bit file value as the host's 16-bit channel and back, as the README
// gives them.
std::uint16_t ToHost16(std::uint16_t v) {
  return static_cast<std::uint16_t>((v * 32768u + 32767u) / 65535u);
}
std::uint16_t FromHost16(std::uint16_t h) {
  return static_cast<std::uint16_t>(std::min(65535u, (h * 65535u + 16384u) / 32768u));
}

TEST_F(Cli, BlurIsTheMeanOfFramesAtTheSampleTimes) {
  // At 12 fps a whole-frame shutter with two samples sees frame n at the
  // times of frames 2n and 2n + 1 at 24 fps; keys in seconds are the same
  // keys at both rates.
  constexpr int kWidth = 11, kHeight = 6;
  const std::string keys =
      " --direction 0@0,360@1s --distance 5@0,25@1s:ease --speed 30 --tiling mirror";
  const std::string blur =
      " --fps 12 --motion-blur --shutter-angle 360 --shutter-phase 0 --samples 2";
  WriteRgba(Path("in8.png"), kWidth, kHeight, Picture8(kWidth, kHeight), OIIO::TypeDesc::UINT8);

  for (const char* options : {"", " --region 2,1,9,6", " --downsample 2"}) {
    SCOPED_TRACE(options);
    const std::string in = Path("in8.png");
    ASSERT_EQ(Pantoglide("render " + in + " " + Path("b.png") + keys + blur + options +
                         " --frame 3 --force")
                  .status,
              0);
    ASSERT_EQ(Pantoglide("render " + in + " " + Path("s_#.png") + keys + options +
                         " --fps 24 --frames 6-7 --force")
                  .status,
              0);
    const auto sample = [&](const char* name) {
      return ReadRgba<std::uint8_t>(Path(name), OIIO::TypeDesc::UINT8);
    };
    EXPECT_EQ(sample("b.png"), Average<std::uint8_t>({sample("s_6.png"), sample("s_7.png")}, true));
  }

  // 16 bits: the samples are averaged in the host's 16-bit channels.
  std::vector<std::uint16_t> deep(kWidth * kHeight * 4);
  for (std::size_t i = 0; i < deep.size(); ++i)
    deep[i] = static_cast<std::uint16_t>(i * 7919 % 65536);
  WriteRgba(Path("in16.png"), kWidth, kHeight, deep, OIIO::TypeDesc::UINT16);
  ASSERT_EQ(Pantoglide("render " + Path("in16.png") + " " + Path("b16.png") + keys + blur +
                       " --depth 16 --frame 3")
                .status,
            0);
  ASSERT_EQ(Pantoglide("render " + Path("in16.png") + " " + Path("s16_#.png") + keys +
                       " --depth 16 --fps 24 --frames 6-7")
                .status,
            0);
  std::vector<std::vector<std::uint16_t>> host;
  for (const char* name : {"s16_6.png", "s16_7.png"}) {
    host.push_back(ReadRgba<std::uint16_t>(Path(name), OIIO::TypeDesc::UINT16));
    for (std::uint16_t& v : host.back()) v = ToHost16(v);
  }
  std::vector<std::uint16_t> expected16 = Average<std::uint16_t>(host, true);
  for (std::uint16_t& h : expected16) h = FromHost16(h);
  EXPECT_EQ(ReadRgba<std::uint16_t>(Path("b16.png"), OIIO::TypeDesc::UINT16), expected16);

  // Float, straight alpha in TIFF, values outside 0..1 included.
  std::vector<float> floats(kWidth * kHeight * 4);
  for (std::size_t i = 0; i < floats.size(); ++i) {
    floats[i] =
        i % 4 == 3 ? static_cast<float>(i % 5) / 4.0f : static_cast<float>(i % 13) * 0.3f - 1.0f;
  }
  WriteRgba(Path("in.tif"), kWidth, kHeight, floats, OIIO::TypeDesc::FLOAT);
  ASSERT_EQ(
      Pantoglide("render " + Path("in.tif") + " " + Path("bf.tif") + keys + blur + " --frame 3")
          .status,
      0);
  ASSERT_EQ(Pantoglide("render " + Path("in.tif") + " " + Path("sf_#.tif") + keys +
                       " --fps 24 --frames 6-7")
                .status,
            0);
  EXPECT_EQ(ReadRgba<float>(Path("bf.tif"), OIIO::TypeDesc::FLOAT),
            Average<float>({ReadRgba<float>(Path("sf_6.tif"), OIIO::TypeDesc::FLOAT),
                            ReadRgba<float>(Path("sf_7.tif"), OIIO::TypeDesc::FLOAT)},
                           false));
}

TEST_F(Cli, BlurredLoopsStillClose) {
  WriteRgba(Path("in.png"), 24, 16, Picture8(24, 16), OIIO::TypeDesc::UINT8);
  for (const char* motion : {"--tiling repeat --direction 90", "--tiling mirror --direction 45",
                             "--tiling mirror --direction 180 --shutter-angle 360 --samples 7"}) {
    SCOPED_TRACE(motion);
    ASSERT_EQ(Pantoglide("render " + Path("in.png") + " " + Path("loop_##.png") +
                         " --loop 2 --fps 24 --frames 0-48 --force --motion-blur " + motion)
                  .status,
              0);
    EXPECT_EQ(ReadRgba<std::uint8_t>(Path("loop_00.png"), OIIO::TypeDesc::UINT8),
              ReadRgba<std::uint8_t>(Path("loop_48.png"), OIIO::TypeDesc::UINT8));
  }
  // A blurred loop as a video: one loop's frames.
  const CommandResult video = Pantoglide("render " + Path("in.png") + " " + Path("loop.mp4") +
                                         " --loop 1 --fps 12 --tiling repeat --motion-blur");
  ASSERT_EQ(video.status, 0) << video.output;
  EXPECT_NE(video.output.find("(12 frames)"), std::string::npos) << video.output;
}

TEST_F(Cli, BadShutterValuesAreOneLineAndStatusTwo) {
  WriteRgba(Path("in.png"), 4, 4, Picture8(4, 4), OIIO::TypeDesc::UINT8);
  const struct {
    std::string options, message;
  } cases[] = {
      {"--motion-blur --samples 0", "--samples: 0 is outside 1 to 64"},
      {"--motion-blur --samples 65", "--samples: 65 is outside 1 to 64"},
      {"--motion-blur --samples many", "--samples: 'many' is not a whole number"},
      {"--motion-blur --shutter-angle 721", "--shutter-angle: 721 is outside 0 to 720"},
      {"--motion-blur --shutter-angle -1", "--shutter-angle: -1 is outside 0 to 720"},
      {"--motion-blur --shutter-angle 180.5", "--shutter-angle: '180.5' is not a whole number of degrees"},
      {"--motion-blur --shutter-angle 0x10", "--shutter-angle: '0x10' is not a whole number"},
      {"--motion-blur --shutter-phase=-361", "--shutter-phase: -361 is outside -360 to 360"},
      {"--motion-blur --shutter-phase half", "--shutter-phase: 'half' is not a whole number"},
      {"--shutter-angle 90", "--shutter-angle requires --motion-blur"},
  };
  for (const auto& c : cases) {
    const CommandResult run =
        Pantoglide("render " + Path("in.png") + " " + Path("out.png") + " --speed 50 " + c.options);
    EXPECT_EQ(run.status, 2) << c.options;
    EXPECT_EQ(run.output.find(c.message), 0u + std::string("pantoglide: ").size())
        << c.options << ": " << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_FALSE(fs::exists(Path("out.png"))) << c.options;
  }
}

}  // namespace
