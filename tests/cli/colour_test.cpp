// Colour management as a user meets it: worked values between the built-in
// spaces, the tags written, a round trip within its quantisation, a user's
// OpenColorIO configuration, and values kept untouched on request.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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

// The first frame of a video as 8-bit RGB, decoded with its tagged matrix.
std::vector<std::uint8_t> FirstFrameRgb(const std::string& video) {
  const std::string command =
      "ffmpeg -v error -i '" + video + "' -frames:v 1 -f rawvideo " + "-pix_fmt rgb24 -";
  std::vector<std::uint8_t> bytes;
  FILE* pipe = ::popen(command.c_str(), "r");
  for (int c; (c = std::fgetc(pipe)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
  ::pclose(pipe);
  return bytes;
}

// Display-referred stays display-referred: an sRGB picture's codes come
// back from the default .mp4 (as from a plain ffmpeg encode), tagged with
// the sRGB transfer; one linear plate gives the same grey in PNG and in
// .mp4, through the sRGB display (0.18 is 118), and the camera curve only
// when asked (0.18 is 104); an untagged video is display video, so going
// to EXR its codes are made linear (128 is 0.2158).
TEST_F(Cli, DisplayCodesStayAndLinearGoesThroughTheDisplay) {
  constexpr int kWidth = 1280, kHeight = 720;  // HD: the BT.709 matrix
  const int codes[] = {20, 30, 50, 100, 128, 200};
  std::vector<std::uint8_t> bands(static_cast<std::size_t>(kWidth) * kHeight * 3);
  for (std::size_t p = 0; p < bands.size() / 3; ++p) {
    const int band = static_cast<int>(p % kWidth) * 6 / kWidth;
    for (int c = 0; c < 3; ++c) bands[p * 3 + c] = static_cast<std::uint8_t>(codes[band]);
  }
  WriteRgba(Path("gfx.png"), kWidth, kHeight, bands, OIIO::TypeDesc::UINT8, 3);
  const CommandResult gfx =
      Pantoglide("render " + Path("gfx.png") + " " + Path("gfx.mp4") + " --frames 0-1");
  ASSERT_EQ(gfx.status, 0) << gfx.output;
  EXPECT_EQ(gfx.output.find("colour:"), std::string::npos) << "nothing converted: " << gfx.output;
  EXPECT_EQ(Shell("ffprobe -v error -show_entries stream=color_space,color_transfer,"
                  "color_primaries -of csv=p=0 " +
                  Path("gfx.mp4")),
            "bt709,iec61966-2-1,bt709\n");
  const std::vector<std::uint8_t> decoded = FirstFrameRgb(Path("gfx.mp4"));
  ASSERT_EQ(decoded.size(), bands.size());
  for (int band = 0; band < 6; ++band) {
    const std::size_t middle = (kHeight / 2 * kWidth + (2 * band + 1) * kWidth / 12) * 3;
    EXPECT_NEAR(decoded[middle], codes[band], 3) << "code " << codes[band];
  }

  WriteLinearExr(
      Path("grey.exr"),
      [] {
        std::vector<float> rgba(kWidth * kHeight * 4, 0.18f);
        for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 1.0f;
        return rgba;
      }(),
      kWidth);
  const struct {
    std::string output, options;
    int grey;
  } plates[] = {
      {"grey.png", "", 118}, {"grey.mp4", "", 118}, {"camera.mp4", " --output-space Rec709", 104}};
  for (const auto& c : plates) {
    const bool video = c.output != "grey.png";
    const CommandResult r = Pantoglide("render " + Path("grey.exr") + " " + Path(c.output) +
                                       (video ? " --frames 0-1" : "") + c.options);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::uint8_t> rgb =
        video ? FirstFrameRgb(Path(c.output))
              : ReadRgba<std::uint8_t>(Path(c.output), OIIO::TypeDesc::UINT8);
    ASSERT_FALSE(rgb.empty());
    EXPECT_NEAR(rgb[0], c.grey, video ? 3 : 0) << c.output;
  }

  ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i color=c=0x808080:size=64x48:rate=24 -frames:v 2 "
                  "-c:v libx264 -pix_fmt yuv444p -qp 0 " +
                  Path("untagged.mp4")),
            "");
  fs::create_directories(Path("exr"));
  const CommandResult untagged =
      Pantoglide("render " + Path("untagged.mp4") + " " + Path("exr/f.####.exr"));
  ASSERT_EQ(untagged.status, 0) << untagged.output;
  EXPECT_NE(untagged.output.find("sRGB values of"), std::string::npos) << untagged.output;
  const std::vector<float> linear = ReadRgba<float>(Path("exr/f.0000.exr"), OIIO::TypeDesc::FLOAT);
  ASSERT_FALSE(linear.empty());
  EXPECT_NEAR(linear[0], 0.2158f, 0.004f);
}

TEST_F(Cli, SpacesOfVideoAndOfAUsersConfiguration) {
  // A video is tagged with the transfer of its space: a linear plate goes
  // through the sRGB display unless another space is asked for.
  WriteLinearExr(Path("grey.exr"), std::vector<float>(16 * 16 * 4, 0.18f), 16);
  for (const auto& [options, transfer] :
       {std::pair{"", "iec61966-2-1"}, std::pair{" --output-space Rec709", "smpte170m"}}) {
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

TEST_F(Cli, DisplaysAndViewsOfAConfigurationAsOiiotoolShowsThem) {
  std::ofstream(Path("display.ocio")) << kDisplayConfig;
  const std::string config = " --ocio-config '" + Path("display.ocio") + "'";
  // Linear 0.18, 0.25 and 1: through the sRGB curve 118, 137 and 255; their
  // square roots 0.4243, 0.5 and 1: 108, 128 and 255.
  WriteLinearExr(Path("plate.exr"), {0.18f, 0.25f, 1.0f, 1.0f}, 1);
  const CommandResult plain = Pantoglide("render " + Path("plate.exr") + " " + Path("plain.png") +
                                         " --output-type 8" + config);
  ASSERT_EQ(plain.status, 0) << plain.output;
  EXPECT_NE(plain.output.find("through the Screen display's Plain view"), std::string::npos)
      << plain.output;
  EXPECT_EQ(ReadRgba<std::uint8_t>(Path("plain.png"), OIIO::TypeDesc::UINT8),
            (std::vector<std::uint8_t>{118, 137, 255, 255}));
  ASSERT_EQ(Pantoglide("render " + Path("plate.exr") + " " + Path("root.png") +
                       " --output-type 8 --view 'square root'" + config)
                .status,
            0);
  EXPECT_EQ(ReadRgba<std::uint8_t>(Path("root.png"), OIIO::TypeDesc::UINT8),
            (std::vector<std::uint8_t>{108, 128, 255, 255}));
  // oiiotool shows the same file through the same view with the same bytes.
  Shell("oiiotool --colorconfig '" + Path("display.ocio") + "' '" + Path("plate.exr") +
        "' --ociodisplay:from='Scene Light' Screen 'Square Root' -d uint8 -o '" +
        Path("oiiotool.png") + "'");
  EXPECT_EQ(ReadRgba<std::uint8_t>(Path("oiiotool.png"), OIIO::TypeDesc::UINT8),
            ReadRgba<std::uint8_t>(Path("root.png"), OIIO::TypeDesc::UINT8));

  // A video through a view no tag names: the closest tag, said.
  WriteLinearExr(Path("flat.exr"), std::vector<float>(16 * 16 * 4, 0.25f), 16);
  const CommandResult video = Pantoglide("render " + Path("flat.exr") + " " + Path("root.mp4") +
                                         " --frames 0-1 --view 'Square Root'" + config);
  ASSERT_EQ(video.status, 0) << video.output;
  EXPECT_NE(video.output.find("cannot name Root Codes"), std::string::npos) << video.output;
  EXPECT_NE(Shell("ffprobe -v error -show_entries stream=color_transfer -of csv=p=0 '" +
                  Path("root.mp4") + "'")
                .find("iec61966-2-1"),
            std::string::npos);

  // The configuration's lists, and what the defaults take from it.
  const std::string listed = Shell(std::string(ZQ_PANTOGLIDE) + " colours" + config);
  EXPECT_NE(listed.find("Screen: Plain, Square Root"), std::string::npos) << listed;
  EXPECT_NE(listed.find("pictures and untagged video: Screen Codes"), std::string::npos) << listed;

  // Wrong names and wishes that contradict each other: one line each, no file.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=gray:s=16x16:d=0.1 -pix_fmt "
                         "yuv420p -color_trc bt709 -color_primaries bt709 -colorspace bt709 '" +
                         Path("bt709.mp4") + "'")
                            .c_str()),
            0);
  const struct {
    std::string input, options, message;
  } bad[] = {
      {"plate.exr", " --display Nope" + config, "'Nope' is not a display of the"},
      {"plate.exr", " --view Dim" + config,
       "'Dim' is not a view of the Screen display (it has Plain, Square Root)"},
      {"plate.exr", " --view Plain --keep-values" + config,
       "give one of --keep-values and --display/--view"},
      {"plate.exr", " --view Plain --output-space 'Root Codes'" + config, "give one of them"},
      {"plate.exr", " --display sRGB", "--display: the built-in configuration has no displays"},
      {"plate.exr", " --view Filmic", "--view: the built-in configuration has no displays"},
      // A BT.709 video keeps its codes under any configuration; converting
      // them needs a space for them.
      {"bt709.mp4", " --output-space 'Root Codes'" + config,
       "has no 'Rec709' space; give --input-space"},
  };
  for (const auto& c : bad) {
    const CommandResult run =
        Pantoglide("render " + Path(c.input) + " " + Path("bad.png") + c.options);
    EXPECT_EQ(run.status, 2) << c.options;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(Path("bad.png")));
  }
}

TEST_F(Cli, ExrSaysWhichSpaceItsValuesAreIn) {
  // An sRGB picture kept as it is in an EXR says sRGB in its header, so it
  // renders back to the same picture; a converted one says linear.
  const std::vector<std::uint8_t> codes = {20, 50, 128, 255, 200, 100, 30, 255};
  WriteRgba(Path("codes.png"), 2, 1, codes, OIIO::TypeDesc::UINT8);
  ASSERT_EQ(
      Pantoglide("render " + Path("codes.png") + " " + Path("kept.exr") + " --keep-values").status,
      0);
  ASSERT_EQ(Pantoglide("render " + Path("codes.png") + " " + Path("linear.exr")).status, 0);
  for (const auto& [file, space] :
       {std::pair{"kept.exr", "sRGB"}, std::pair{"linear.exr", "linear"}}) {
    auto in = OIIO::ImageInput::open(Path(file));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->spec().get_string_attribute("colorSpace"), space) << file;
  }
  const CommandResult back =
      Pantoglide("render " + Path("kept.exr") + " " + Path("back.png") + " --output-type 8");
  ASSERT_EQ(back.status, 0) << back.output;
  EXPECT_EQ(back.output.find("note: colour"), std::string::npos) << back.output;
  EXPECT_EQ(ReadRgba<std::uint8_t>(Path("back.png"), OIIO::TypeDesc::UINT8), codes);
}

}  // namespace

namespace {

// Blender's configuration, as Debian ships it (blender-data): no space named
// Rec709 (its BT.709 curve is nuke_rec709), a view outside active_views
// (the XYZ display's DCI), and scene_linear "Linear" of Rec.709 primaries.
constexpr const char* kBlenderConfig = "/usr/share/blender/datafiles/colormanagement/config.ocio";

TEST_F(Cli, BlendersConfigurationKeepsVideoAndTagsAndShowsEveryView) {
  ASSERT_TRUE(fs::exists(kBlenderConfig)) << "scripts/install-deps.sh installs blender-data";
  const std::string blender = std::string(" --ocio-config ") + kBlenderConfig;
  auto transfer = [&](const std::string& video) {
    return Shell("ffprobe -v error -show_entries stream=color_transfer -of csv=p=0 '" + video +
                 "'");
  };
  // Mid grey 104 as BT.709 video: its codes stay, as under the built-in
  // configuration, by default and with the space named.
  ASSERT_EQ(Shell("ffmpeg -v error -y -f lavfi -i color=0x686868:s=64x64:d=0.2 -pix_fmt yuv420p "
                  "-color_trc bt709 -color_primaries bt709 -colorspace bt709 '" +
                  Path("grey.mp4") + "'"),
            "");
  const CommandResult builtin =
      Pantoglide("render " + Path("grey.mp4") + " " + Path("builtin.mp4") + " --frames 0-1");
  ASSERT_EQ(builtin.status, 0) << builtin.output;
  const std::vector<std::uint8_t> kept = FirstFrameRgb(Path("builtin.mp4"));
  ASSERT_NEAR(kept.at(0), 104, 2);
  for (const std::string options : {"", " --input-space nuke_rec709"}) {
    SCOPED_TRACE(options);
    const CommandResult run = Pantoglide("render " + Path("grey.mp4") + " " + Path("out.mp4") +
                                         " --force --frames 0-1" + blender + options);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(FirstFrameRgb(Path("out.mp4")), kept);
    EXPECT_EQ(transfer(Path("out.mp4")), transfer(Path("builtin.mp4")));
  }

  // A PNG this command tagged Rec709 keeps its codes under Blender's
  // configuration too; converting them needs a space for them, asked for.
  ASSERT_EQ(Pantoglide("render " + Path("grey.mp4") + " " + Path("grey.png")).status, 0);
  const CommandResult png =
      Pantoglide("render " + Path("grey.png") + " " + Path("png.png") + " --distance 1" + blender);
  ASSERT_EQ(png.status, 0) << png.output;
  EXPECT_EQ(ReadRgba<std::uint8_t>(Path("png.png"), OIIO::TypeDesc::UINT8).at(0),
            ReadRgba<std::uint8_t>(Path("grey.png"), OIIO::TypeDesc::UINT8).at(0));
  const CommandResult exr =
      Pantoglide("render " + Path("grey.png") + " " + Path("grey.exr") + blender);
  EXPECT_EQ(exr.status, 2);
  EXPECT_NE(exr.output.find("has no 'Rec709' space; give --input-space"), std::string::npos)
      << exr.output;
  EXPECT_FALSE(fs::exists(Path("grey.exr")));

  // A view the display has but active_views leaves out, as oiiotool shows it.
  WriteLinearExr(Path("plate.exr"), {0.18f, 0.25f, 1.0f, 1.0f}, 1);
  const CommandResult dci = Pantoglide("render " + Path("plate.exr") + " " + Path("dci.png") +
                                       " --output-type 8 --display XYZ --view DCI" + blender);
  ASSERT_EQ(dci.status, 0) << dci.output;
  Shell("oiiotool --colorconfig " + std::string(kBlenderConfig) + " '" + Path("plate.exr") +
        "' --ociodisplay:from=Linear XYZ DCI -d uint8 -o '" + Path("oiiotool.png") + "'");
  EXPECT_EQ(ReadRgba<std::uint8_t>(Path("dci.png"), OIIO::TypeDesc::UINT8),
            ReadRgba<std::uint8_t>(Path("oiiotool.png"), OIIO::TypeDesc::UINT8));
}

// An untagged EXR whose chromaticities are ACES AP1 is not labelled
// "linear" (Rec.709's) on the way out: its label names the AP1 space.
TEST_F(Cli, AnExrsLabelSaysTheSpaceOfItsChromaticities) {
  OIIO::ImageSpec spec(4, 4, 4, OIIO::TypeDesc::HALF);
  const float ap1[8] = {0.713f, 0.293f, 0.165f, 0.830f, 0.128f, 0.044f, 0.32168f, 0.33767f};
  spec.attribute("chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8), ap1);
  const std::vector<float> pixels(4 * 4 * 4, 0.18f);
  auto out = OIIO::ImageOutput::create(Path("ap1.exr"));
  ASSERT_TRUE(out && out->open(Path("ap1.exr"), spec) &&
              out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close());
  const CommandResult run =
      Pantoglide("render " + Path("ap1.exr") + " " + Path("moved.exr") + " --distance 1");
  ASSERT_EQ(run.status, 0) << run.output;
  auto in = OIIO::ImageInput::open(Path("moved.exr"));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->spec().get_string_attribute("colorSpace"), "ACEScg");
  const OIIO::ParamValue* kept = in->spec().find_attribute("chromaticities");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(static_cast<const float*>(kept->data())[0], 0.713f);
}

}  // namespace
