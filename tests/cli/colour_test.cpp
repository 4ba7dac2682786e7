// Colour management as a user meets it: worked values between the built-in
// spaces, the tags written, a round trip within its quantisation, a user's
// OpenColorIO configuration, and values kept untouched on request.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using namespace cli_support;
namespace fs = std::filesystem;

void WriteLinearExr(const std::string& path, const std::vector<float>& rgba, int width) {
  OIIO::ImageSpec spec(width, static_cast<int>(rgba.size() / 4 / width), 4, OIIO::TypeDesc::FLOAT);
  spec.alpha_channel = 3;
  auto out = OIIO::ImageOutput::create(path);
  ASSERT_TRUE(out && out->open(path, spec) &&
              out->write_image(OIIO::TypeDesc::FLOAT, rgba.data()) && out->close());
}

TEST_F(Cli, LinearBecomesSrgbAndBackWithWorkedValues) {
  // Scene-linear 0.18 (mid grey) is sRGB 0.4614: 118 in 8 bits; 1.0 is
  // 255, 0 is 0. The second pixel is premultiplied in the EXR: 0.09 and 2.0
  // at alpha 0.5 are 0.18 and 4.0, and 4.0 is clipped, with a note; alpha is
  // not converted.
  WriteLinearExr(Path("grey.exr"), {0.18f, 1.0f, 0.0f, 1.0f, 0.09f, 2.0f, 0.0f, 0.5f}, 2);
  const CommandResult run =
      Pantoglide("render " + Path("grey.exr") + " " + Path("grey.png") + " --output-type 8");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("note: colour: linear values of"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("clipped"), std::string::npos) << run.output;
  EXPECT_EQ(ReadRgba<std::uint8_t>(Path("grey.png"), OIIO::TypeDesc::UINT8),
            (std::vector<std::uint8_t>{118, 255, 0, 255, 118, 255, 0, 128}));

  // Kept as they are, the same values are 0.18 x 255 = 46.
  ASSERT_EQ(Pantoglide("render " + Path("grey.exr") + " " + Path("kept.png") +
                       " --output-type 8 --keep-values")
                .status,
            0);
  EXPECT_EQ(ReadRgba<std::uint8_t>(Path("kept.png"), OIIO::TypeDesc::UINT8)[0], 46);

  // sRGB 118 back to linear: ((118/255 + 0.055) / 1.055)^2.4 = 0.18116,
  // tagged linear with the Rec.709 primaries.
  WriteRgba(Path("mid.png"), 1, 1, std::vector<std::uint8_t>{118, 118, 118, 255},
            OIIO::TypeDesc::UINT8);
  ASSERT_EQ(Pantoglide("render " + Path("mid.png") + " " + Path("mid.exr")).status, 0);
  const std::vector<float> linear = ReadRgba<float>(Path("mid.exr"), OIIO::TypeDesc::FLOAT);
  EXPECT_NEAR(linear[0], 0.18116f, 2e-4f);
  auto in = OIIO::ImageInput::open(Path("mid.exr"));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->spec().get_string_attribute("oiio:ColorSpace"), "Linear");
  const OIIO::ParamValue* primaries = in->spec().find_attribute("chromaticities");
  ASSERT_NE(primaries, nullptr);
  EXPECT_EQ(static_cast<const float*>(primaries->data())[0], 0.64f);
  EXPECT_EQ(static_cast<const float*>(primaries->data())[6], 0.3127f);
}

TEST_F(Cli, LinearThroughSixteenBitSrgbComesBackWithinItsQuantisation) {
  // A ramp over 0..1 through a 16-bit sRGB PNG and back. Half a 16-bit step
  // in sRGB (0.5 / 65535) moves linear by at most the curve's steepest slope
  // (2.27 at 1.0) times that: 1.74e-5, and the conversions' own rounding
  // a little more.
  std::vector<float> ramp;
  for (int i = 0; i < 256; ++i) {
    const float v = static_cast<float>(i) / 255.0f;
    ramp.insert(ramp.end(), {v, v * v, 1.0f - v, 1.0f});
  }
  WriteLinearExr(Path("ramp.exr"), ramp, 256);
  ASSERT_EQ(Pantoglide("render " + Path("ramp.exr") + " " + Path("ramp.png")).status, 0);
  auto png = OIIO::ImageInput::open(Path("ramp.png"));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->spec().format, OIIO::TypeDesc::UINT16) << "a float render into PNG: 16 bits";
  png.reset();
  ASSERT_EQ(Pantoglide("render " + Path("ramp.png") + " " + Path("back.exr")).status, 0);
  const std::vector<float> back = ReadRgba<float>(Path("back.exr"), OIIO::TypeDesc::FLOAT);
  ASSERT_EQ(back.size(), ramp.size());
  float worst = 0.0f;
  for (std::size_t i = 0; i < ramp.size(); ++i)
    worst = std::max(worst, std::fabs(back[i] - ramp[i]));
  EXPECT_LT(worst, 2.5e-5f);
  EXPECT_GT(worst, 0.0f) << "it went through 16-bit sRGB";
}

// 8-bit (and 16-bit) frames convert through a table of every level; a float
// render of the same file converts each pixel from the same floats. Both
// must give the same floats: every level in every channel, partial alpha.
TEST_F(Cli, LevelTableConvertsAsEachPixelDoes) {
  std::vector<std::uint8_t> levels;
  for (int i = 0; i < 256 * 4; ++i) {
    const int v = i % 256;
    levels.insert(levels.end(),
                  {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>((v * 7 + i / 256) % 256),
                   static_cast<std::uint8_t>((v * 13 + 5) % 256),
                   static_cast<std::uint8_t>((v * 3 + i / 256) % 256)});
  }
  WriteRgba(Path("levels.png"), 256, 4, levels, OIIO::TypeDesc::UINT8);
  // sRGB to linear, at 8 bits (the table) and in float (each pixel).
  ASSERT_EQ(
      Pantoglide("render " + Path("levels.png") + " " + Path("table.exr") + " --output-type float")
          .status,
      0);
  ASSERT_EQ(Pantoglide("render " + Path("levels.png") + " " + Path("each.exr") +
                       " --depth 32 --output-type float")
                .status,
            0);
  const auto table = ReadRgba<float>(Path("table.exr"), OIIO::TypeDesc::FLOAT);
  const auto each = ReadRgba<float>(Path("each.exr"), OIIO::TypeDesc::FLOAT);
  ASSERT_EQ(table.size(), levels.size());
  EXPECT_EQ(table, each);
  EXPECT_NE(table[4 * 118], 118.0f / 255.0f) << "the values were converted";
}

TEST_F(Cli, SpacesOfVideoAndOfAUsersConfiguration) {
  // A video is tagged with the transfer of its space.
  WriteLinearExr(Path("grey.exr"), std::vector<float>(16 * 16 * 4, 0.18f), 16);
  for (const auto& [options, transfer] :
       {std::pair{"", "smpte170m"}, std::pair{" --output-space sRGB", "iec61966-2-1"}}) {
    const CommandResult run =
        Pantoglide("render " + Path("grey.exr") + " " + Path("grey.mp4") + " --force" + options);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(Shell("ffprobe -v error -show_entries stream=color_transfer -of csv=p=0 '" +
                    Path("grey.mp4") + "'")
                  .find(transfer),
              std::string::npos)
        << options;
  }

  // A configuration of the user's: "root" is the square root of linear, so
  // linear 0.25 is 0.5, 128 in 8 bits; by --ocio-config or by $OCIO.
  std::ofstream(Path("config.ocio")) << R"(ocio_profile_version: 1
search_path: .
strictparsing: true
roles:
  default: lin
  scene_linear: lin
displays:
  screen:
    - !<View> {name: raw, colorspace: lin}
active_displays: [screen]
active_views: [raw]
colorspaces:
  - !<ColorSpace>
    name: lin
    bitdepth: 32f
  - !<ColorSpace>
    name: root
    bitdepth: 32f
    from_reference: !<ExponentTransform> {value: [0.5, 0.5, 0.5, 1]}
)";
  WriteLinearExr(Path("quarter.exr"), {0.25f, 0.25f, 0.25f, 1.0f}, 1);
  const std::string spaces = " --input-space lin --output-space root --output-type 8 --force";
  for (const std::string& how :
       {std::string(ZQ_PANTOGLIDE) + " render --ocio-config '" + Path("config.ocio") + "'",
        "OCIO='" + Path("config.ocio") + "' " + ZQ_PANTOGLIDE + " render"}) {
    const std::string said =
        Shell(how + " '" + Path("quarter.exr") + "' '" + Path("root.png") + "'" + spaces);
    EXPECT_NE(said.find("lin values"), std::string::npos) << said;
    EXPECT_EQ(ReadRgba<std::uint8_t>(Path("root.png"), OIIO::TypeDesc::UINT8)[0], 128) << how;
  }

  // Spaces the configuration does not have, and two wishes at once.
  const struct {
    std::string options, message;
  } bad[] = {
      {" --input-space nowhere", "--input-space: 'nowhere' is not a colour space"},
      {" --keep-values --output-space sRGB", "give one of --keep-values and --output-space"},
      {" --ocio-config " + Path("missing.ocio"), "--ocio-config"},
  };
  for (const auto& c : bad) {
    const CommandResult run =
        Pantoglide("render " + Path("quarter.exr") + " " + Path("bad.png") + c.options);
    EXPECT_EQ(run.status, 2) << c.options;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(Path("bad.png")));
  }
}

}  // namespace
