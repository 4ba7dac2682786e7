// The pantoglide command as a user runs it: exact round trips, depth
// conversions, equivalences between options, and a table of bad inputs that
// must each give a clear message, exit status 2 and no output file.
#include <OpenImageIO/imageio.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using namespace cli_support;
namespace fs = std::filesystem;

// Runs the pantoglide command as a separate process and judges it by its exit status, its printed
// text and the files it leaves. Each test gets an empty folder from the Cli fixture, writes its
// inputs there, renders with Pantoglide and compares decoded samples, often with those of a second
// render that must match. Tests that interrupt a render start it as a Job instead, so that they
// can signal it while it runs. The video tests also call ffmpeg and ffprobe, which must be on the
// path. Tests share helpers but no files, so their order does not matter.
TEST_F(Cli, DistanceZeroReproducesEightBitAndFloatExactly) {
  // Alpha cycles through 0, 128 and 255 from pixel to pixel. Pixel 0 is (0, 5, 255, 0) and pixel 1
  // is (7, 18, 252, 128), so colour sits under zero alpha and under partial alpha, where a trip
  // through premultiplied 8-bit values would lose it.
  const std::vector<std::uint8_t> rgba = Picture8(9, 7);
  WriteRgba(Path("in.png"), 9, 7, rgba, OIIO::TypeDesc::UINT8);
  ASSERT_EQ(Pantoglide("render " + Path("in.png") + " " + Path("out.png")).status, 0);
  EXPECT_EQ(ReadRgba<std::uint8_t>(Path("out.png"), OIIO::TypeDesc::UINT8), rgba)
      << "alpha-0 colour and partial alpha survive unchanged";

  // The samples include a negative, values above 1 and colour under alpha 0. The comparison below
  // is exact float equality, so a clamp or a rounding step that alters one of them fails it.
  std::vector<float> floats = {0.5f, -0.25f, 2.0f, 0.0f, 1.5f, 0.3f, 0.1f, 0.5f,
                               0.7f, 0.7f,   0.7f, 1.0f, 3.0f, 0.0f, 0.2f, 0.25f};
  WriteRgba(Path("in.tif"), 2, 2, floats, OIIO::TypeDesc::FLOAT);
  ASSERT_EQ(Pantoglide("render " + Path("in.tif") + " " + Path("out.tif")).status, 0);
  EXPECT_EQ(ReadRgba<float>(Path("out.tif"), OIIO::TypeDesc::FLOAT), floats);
}

// Writes each table's stored values as the samples of a small picture and compares what comes back
// one by one. Going through 0..32768 halves the number of levels: file values 1 and 2 both enter
// as 1, since (32768 + 32767) / 65535 and (65536 + 32767) / 65535 both give 1, and 1 leaves as
// (65535 + 16384) / 32768 = 2. Different rounding on either side shows up as a different returned
// value.
TEST_F(Cli, SixteenBitConversions) {
  // At --depth 16 a 16-bit file value v enters the host's 0..32768 range as
  // (v x 32768 + 32767) / 65535 and returns as min(65535, (h x 65535 + 16384) / 32768),
  // worked out by hand for each value.
  const struct {
    std::uint16_t stored, returned;
  } sixteen[] = {{0, 0},         {1, 2},         {2, 2},         {3, 4},
                 {32767, 32768}, {32768, 32768}, {65533, 65533}, {65534, 65533},
                 {65535, 65535}, {12345, 12346}, {40000, 39999}, {21845, 21846},
                 {43690, 43689}, {100, 100},     {7, 8},         {65532, 65531}};
  std::vector<std::uint16_t> values;
  for (const auto& v : sixteen) values.push_back(v.stored);
  WriteRgba(Path("in16.png"), 2, 2, values, OIIO::TypeDesc::UINT16);
  ASSERT_EQ(Pantoglide("render --depth 16 " + Path("in16.png") + " " + Path("out16.png")).status,
            0);
  const std::vector<std::uint16_t> out =
      ReadRgba<std::uint16_t>(Path("out16.png"), OIIO::TypeDesc::UINT16);
  ASSERT_EQ(out.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(out[i], sixteen[i].returned) << sixteen[i].stored;
  }

  // An 8-bit value rendered at 16 bits: (v x 32768 + 127) / 255 inside, then
  // out as above.
  const struct {
    // For example 127 enters as (4161536 + 127) / 255 = 16320 and leaves as (16320 x 65535 +
    // 16384) / 32768 = 32640.
    std::uint8_t stored;
    std::uint16_t returned;
  } eight[] = {{0, 0},       {1, 258},     {2, 514}, {127, 32640}, {128, 32895},
               {254, 65277}, {255, 65535}, {3, 772}, {100, 25700}};
  std::vector<std::uint8_t> bytes;
  for (const auto& v : eight) bytes.push_back(v.stored);
  bytes.resize(12, 255);  // a 3x1 picture: the rest is opaque white
  WriteRgba(Path("in8.png"), 3, 1, bytes, OIIO::TypeDesc::UINT8);
  // --depth sets the precision of the render and --output-type that of the file. Both are needed
  // here: the output otherwise keeps the input's 8-bit samples, which could not show the 16-bit
  // result.
  ASSERT_EQ(
      Pantoglide("render --depth 16 --output-type 16 " + Path("in8.png") + " " + Path("wide.png"))
          .status,
      0);
  const std::vector<std::uint16_t> wide =
      ReadRgba<std::uint16_t>(Path("wide.png"), OIIO::TypeDesc::UINT16);
  ASSERT_EQ(wide.size(), bytes.size());
  for (std::size_t i = 0; i < std::size(eight); ++i) {
    EXPECT_EQ(wide[i], eight[i].returned) << int(eight[i].stored);
  }
}

// Renders the same picture by two routes and requires identical samples, three times over: the
// default pipeline against --pipeline render, a region against the same part of the whole frame,
// and one job against four.
TEST_F(Cli, OptionsThatMustAgree) {
  WriteRgba(Path("in.png"), 40, 30, Picture8(40, 30), OIIO::TypeDesc::UINT8);
  const std::string in = Path("in.png") + " ";
  // A fractional distance at an angle makes the output resampled instead of copied, and Mirror
  // brings in pixels from beyond the edges, so the routes have to agree on their arithmetic as
  // well as on positions.
  const std::string move = " --distance 7.3 --direction 200 --tiling Mirror";
  ASSERT_EQ(Pantoglide("render " + in + Path("smart.png") + move).status, 0);
  ASSERT_EQ(Pantoglide("render " + in + Path("single.png") + move + " --pipeline render").status,
            0);
  EXPECT_EQ(ReadRgba<std::uint8_t>(Path("smart.png"), OIIO::TypeDesc::UINT8),
            ReadRgba<std::uint8_t>(Path("single.png"), OIIO::TypeDesc::UINT8));

  ASSERT_EQ(Pantoglide("render " + in + Path("part.png") + move + " --region 5,4,25,29").status, 0);
  int width = 0, height = 0;
  const auto part =
      ReadRgba<std::uint8_t>(Path("part.png"), OIIO::TypeDesc::UINT8, &width, &height);
  const auto whole = ReadRgba<std::uint8_t>(Path("smart.png"), OIIO::TypeDesc::UINT8);
  // --region is left,top,right,bottom with the last two exclusive: 25 - 5 = 20 wide and 29 - 4 =
  // 25 high.
  ASSERT_EQ(width, 20);
  ASSERT_EQ(height, 25);
  for (int y = 0; y < height; ++y) {
    // x counts samples, four to a pixel, not pixels. The region's first sample is compared with
    // whole[((0 + 4) * 40 + 5) * 4] = whole[660], where 40 is the width of the whole picture.
    for (int x = 0; x < width * 4; ++x) {
      ASSERT_EQ(part[(y * width) * 4 + x], whole[((y + 4) * 40 + 5) * 4 + x]) << x << "," << y;
    }
  }

  const std::string seq = " --speed 13 --direction 30 --frames 0-5 --fps 29.97";
  ASSERT_EQ(Pantoglide("render " + in + Path("a_####.png") + seq + " --jobs 1").status, 0);
  ASSERT_EQ(Pantoglide("render " + in + Path("b_%02d.png") + seq + " --jobs 4").status, 0);
  for (int n = 0; n <= 5; ++n) {
    char a[32], b[32];
    std::snprintf(a, sizeof(a), "a_%04d.png", n);
    std::snprintf(b, sizeof(b), "b_%02d.png", n);
    EXPECT_EQ(ReadRgba<std::uint8_t>(Path(a), OIIO::TypeDesc::UINT8),
              ReadRgba<std::uint8_t>(Path(b), OIIO::TypeDesc::UINT8))
        << n;
  }
  // Guards the loop above: if no frame moved, the two sequences would agree whatever the jobs did.
  // Frame 5 is about 0.167 s in, which at speed 13 is some 2.2 further along.
  EXPECT_NE(FileBytes(Path("a_0000.png")), FileBytes(Path("a_0005.png")));
}

// A keyframed move renders each frame as the same move with the values of
// that frame's time fixed (24 fps: frame 12 is 0.5 s, frame 30 is 1.25 s).
TEST_F(Cli, KeyframedValuesMatchFixedOnes) {
  WriteRgba(Path("in.png"), 30, 20, Picture8(30, 20), OIIO::TypeDesc::UINT8);
  const std::string in = Path("in.png") + " ";
  // Key times are given in seconds (s) or frames (f). At 24 fps the distance keys fall on frames
  // 0, 24, 36 and 48, and the direction and tiling keys on 0 and 24. The word after a key shapes
  // the stretch that follows it, so 10@1s:hold keeps 10 until the key at frame 36.
  ASSERT_EQ(Pantoglide("render " + in + Path("k_##.png") +
                       " --frames 0-36 --distance 0@0,10@1s:hold,20@36f:ease,40@2s"
                       " --direction 90@0,180@24f --tiling repeat@0,mirror@1s")
                .status,
            0);
  // Frame 12 lies half way between the keys at 0 and 24: distance (0 + 10) / 2 = 5, direction (90
  // + 180) / 2 = 135. Frame 30 is inside the held stretch and past the last direction key, so 10
  // and 180; tiling turned to mirror at frame 24.
  const struct {
    const char* frame;
    const char* fixed;
  } cases[] = {
      {"k_12.png", "--distance 5 --direction 135 --tiling repeat"},   // linear half way
      {"k_30.png", "--distance 10 --direction 180 --tiling mirror"},  // held; after the keys
      {"k_36.png", "--distance 20 --direction 180 --tiling mirror"},  // on a key
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Pantoglide("render " + in + Path("fixed.png") + " --force " + c.fixed).status, 0);
    EXPECT_EQ(ReadRgba<std::uint8_t>(Path(c.frame), OIIO::TypeDesc::UINT8),
              ReadRgba<std::uint8_t>(Path("fixed.png"), OIIO::TypeDesc::UINT8))
        << c.frame << " against " << c.fixed;
  }
}

// Footage in: each output frame N is input frame N moved at N's time, the
// same as rendering that frame's picture alone as a still at that time. A
// plate's first frame (1001 here) is time 0 unless --start-frame says
// another.
TEST_F(Cli, FootageInMatchesEachFrameRenderedAlone) {
  fs::create_directories(Path("plates"));
  // Each plate's red is shifted by its number: 1001 x 37 is 173 modulo 256, 1002 gives 210, 1003
  // gives 247 and 1004 gives 28. An output made from a neighbouring plate therefore differs from
  // the expected one even where the motion is right.
  for (int n = 1001; n <= 1004; ++n) {
    std::vector<std::uint8_t> picture = Picture8(30, 20);
    for (std::size_t i = 0; i < picture.size(); i += 4)
      picture[i] += static_cast<std::uint8_t>(n * 37);
    WriteRgba(Path("plates/plate." + std::to_string(n) + ".png"), 30, 20, picture,
              OIIO::TypeDesc::UINT8);
    std::vector<float> floats(30 * 20 * 4);
    for (std::size_t i = 0; i < floats.size(); ++i) floats[i] = picture[i] / 200.0f;
    WriteRgba(Path("plates/deep." + std::to_string(n) + ".exr"), 30, 20, floats,
              OIIO::TypeDesc::FLOAT);
  }
  const std::string move = " --distance 2.5 --speed 24 --direction 120 --tiling mirror --fps 25";
  // Reading as float does not blur the comparison for PNG files: equal integer samples convert to
  // equal floats and different ones to different floats.
  auto same = [&](const std::string& a, const std::string& b) {
    return ReadRgba<float>(Path(a), OIIO::TypeDesc::FLOAT) ==
           ReadRgba<float>(Path(b), OIIO::TypeDesc::FLOAT);
  };

  // Sequences in and out, the range found on disk.
  for (const char* kind : {"plate.####.png", "deep.%04d.exr"}) {
    const bool exr = std::string(kind).find("exr") != std::string::npos;
    const std::string out = exr ? "moved_####.exr" : "moved_####.png";
    const CommandResult run =
        Pantoglide("render " + Path(std::string("plates/") + kind) + " " + Path(out) + move);
    ASSERT_EQ(run.status, 0) << run.output;
    for (int n = 1001; n <= 1004; ++n) {
      const std::string number = std::to_string(n);
      const std::string alone = exr ? "alone.exr" : "alone.png";
      // The still gets its time from --frame, counted from 0, so plate 1003 is rendered with
      // --frame 2, which at 25 fps is 0.08 s. The sequence must arrive at the same time by
      // counting from its first plate. The still's name is used again for each plate, hence
      // --force.
      ASSERT_EQ(
          Pantoglide("render " +
                     Path("plates/" + std::string(exr ? "deep." : "plate.") + number +
                          (exr ? ".exr" : ".png")) +
                     " " + Path(alone) + " --force --frame " + std::to_string(n - 1001) + move)
              .status,
          0);
      EXPECT_TRUE(same("moved_" + number + (exr ? ".exr" : ".png"), alone)) << kind << " " << n;
    }
  }
  // Counted from frame 0 instead, frame 1004 is 1004 / 25 s in.
  ASSERT_EQ(Pantoglide("render " + Path("plates/plate.####.png") + " " + Path("abs_####.png") +
                       move + " --start-frame 0 --frames 1004-1004")
                .status,
            0);
  // The single plate takes 1004 as its frame number, so both renders are at 40.16 s. The last
  // check shows that the starting frame matters: counted from 1001, the same plate was rendered at
  // 0.12 s.
  ASSERT_EQ(Pantoglide("render " + Path("plates/plate.1004.png") + " " + Path("at.png") +
                       " --frame 1004" + move)
                .status,
            0);
  EXPECT_TRUE(same("abs_1004.png", "at.png"));
  EXPECT_FALSE(same("abs_1004.png", "moved_1004.png"));

  // A video in (lossless, so its frames are the plates'), frames counted from 0.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -framerate 25 -start_number 1001 -i '" +
                         Path("plates/plate.%04d.png") + "' -c:v png '" + Path("clip.mov") + "'")
                            .c_str()),
            0);
  // No --fps is passed, unlike in move. The match with the stills below, which use 25 fps, holds
  // only if the clip's own rate of 25 is taken from the file.
  const CommandResult video =
      Pantoglide("render " + Path("clip.mov") + " " + Path("v_#.png") +
                 " --distance 2.5 --speed 24 --direction 120 --tiling mirror");
  ASSERT_EQ(video.status, 0) << video.output;
  for (int n = 0; n < 4; ++n) {
    ASSERT_EQ(Pantoglide("render " + Path("plates/plate." + std::to_string(1001 + n) + ".png") +
                         " " + Path("alone.png") + " --force --frame " + std::to_string(n) + move)
                  .status,
              0);
    EXPECT_TRUE(same("v_" + std::to_string(n) + ".png", "alone.png")) << "video frame " << n;
  }
  EXPECT_FALSE(fs::exists(Path("v_4.png")));
  // A part of the video, then one frame: the decoder stopped early says nothing.
  for (const char* part : {" --frames 0-1 --force", " --frame 2"}) {
    const CommandResult cut =
        Pantoglide("render " + Path("clip.mov") + " " + Path("cut_#.png") + part);
    ASSERT_EQ(cut.status, 0) << cut.output;
    EXPECT_EQ(cut.output.find("Broken pipe"), std::string::npos) << cut.output;
    EXPECT_EQ(cut.output.find("rror"), std::string::npos) << cut.output;
  }

  // A 16-bit lossless video comes back with every level.
  std::vector<std::uint16_t> levels(64 * 32 * 4, 65535);
  // Red steps by 124 from pixel to pixel and wraps at 65536; green falls by 28 and stays above
  // 8000. Both steps are finer than one 8-bit level, so a pass through 8 bits would destroy them.
  for (std::size_t i = 0; i < levels.size(); i += 4) {
    levels[i] = static_cast<std::uint16_t>(i * 31);
    levels[i + 1] = static_cast<std::uint16_t>(65535 - i * 7);
  }
  WriteRgba(Path("deep.png"), 64, 32, levels, OIIO::TypeDesc::UINT16);
  ASSERT_EQ(std::system(("ffmpeg -v error -y -loop 1 -i '" + Path("deep.png") +
                         "' -frames:v 2 -c:v png -pix_fmt rgba64be '" + Path("deep.mov") + "'")
                            .c_str()),
            0);
  // Distance 64 is the picture's width and twice its height, so with Repeat the move lands on
  // whole tiles along either axis and the samples must come back unchanged. The check below reads
  // deep_1.tif, the second of the two decoded frames.
  ASSERT_EQ(Pantoglide("render " + Path("deep.mov") + " " + Path("deep_#.tif") +
                       " --distance 64 --tiling repeat")
                .status,
            0);
  EXPECT_EQ(ReadRgba<std::uint16_t>(Path("deep_1.tif"), OIIO::TypeDesc::UINT16), levels);

  // A missing input frame is an error before anything renders.
  fs::remove(Path("plates/plate.1003.png"));
  // The range is given explicitly, so the hole at 1003 cannot be taken for the end of the
  // sequence. Frame 1001 is present and could have been rendered, which is why the absence of its
  // output shows that the inputs were checked beforehand.
  const CommandResult gap = Pantoglide("render " + Path("plates/plate.####.png") + " " +
                                       Path("gap_####.png") + " --frames 1001-1004");
  EXPECT_EQ(gap.status, 2);
  EXPECT_NE(gap.output.find("plate.1003.png: missing"), std::string::npos) << gap.output;
  EXPECT_FALSE(fs::exists(Path("gap_1001.png"))) << "nothing rendered";
}

// What ffprobe reads back from a video: "key=value" lines of its stream.
std::string Probe(const std::string& path, const std::string& entries) {
  // Standard error is not merged in, unlike in Shell, so the returned text holds the stream's
  // values and nothing else. Only the first video stream is asked for, and noprint_wrappers drops
  // the section lines around the pairs. The path is quoted for the shell, so it must not contain a
  // single quote.
  const std::string command =
      "ffprobe -v error -select_streams v:0 -show_entries stream=" + entries +
      " -of default=noprint_wrappers=1 '" + path + "'";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[512];
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

// Videos carry the matrix they were encoded with, tagged, and the NTSC
// rates are the exact ones.
TEST_F(Cli, VideoTagsCodecsAndRates) {
  WriteRgba(Path("hd.png"), 1280, 720, Picture8(1280, 720), OIIO::TypeDesc::UINT8);
  WriteRgba(Path("sd.png"), 64, 48, Picture8(64, 48), OIIO::TypeDesc::UINT8);
  // RGB without alpha, and footage without it.
  ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=24 -frames:v 1 " +
                  Path("opaque.png") +
                  " && ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=24 "
                  "-frames:v 3 -pix_fmt yuv420p " +
                  Path("opaque.mp4")),
            "");
  const struct {
    std::string args;
    std::string output;
    std::vector<std::string> expected;
  } cases[] = {
      {Path("hd.png") + " --fps 29.97 --crf 20",
       "hd.mp4",
       {"codec_name=h264", "r_frame_rate=30000/1001", "color_range=tv", "color_space=bt709",
        "color_transfer=iec61966-2-1", "color_primaries=bt709"}},
      {Path("sd.png") + " --fps 23.976",
       "sd.mp4",
       {"r_frame_rate=24000/1001", "color_space=smpte170m", "color_primaries=bt709"}},
      {Path("hd.png") + " --fps 59.94",
       "hd.mov",
       {"codec_name=prores", "profile=4444", "pix_fmt=yuva444p12le", "r_frame_rate=60000/1001",
        "color_space=bt709", "color_primaries=bt709"}},
      {Path("sd.png") + " --prores 422",
       "sd.mov",
       {"profile=Standard", "pix_fmt=yuv422p10le", "color_space=smpte170m"}},
      // What has no alpha gains none; Off can uncover transparency, so it keeps it.
      {Path("opaque.png"), "opaque.mov", {"profile=4444", "pix_fmt=yuv444p12le"}},
      {Path("opaque.mp4"), "footage.mov", {"profile=4444", "pix_fmt=yuv444p12le"}},
      {Path("opaque.png") + " --tiling off",
       "uncovered.mov",
       {"profile=4444", "pix_fmt=yuva444p12le"}},
      {Path("hd.png") + " --gif-width 320", "small.gif", {"codec_name=gif", "width=320"}},
  };
  for (const auto& c : cases) {
    const CommandResult run =
        Pantoglide("render " + c.args + " " + Path(c.output) + " --frames 0-2 --speed 30");
    ASSERT_EQ(run.status, 0) << c.output << ": " << run.output;
    const std::string probed = Probe(Path(c.output),
                                     "codec_name,profile,pix_fmt,width,r_frame_rate,color_range,"
                                     "color_space,color_transfer,color_primaries");
    for (const std::string& line : c.expected) {
      EXPECT_NE(probed.find(line + "\n"), std::string::npos) << c.output << ": " << line << "\n"
                                                             << probed;
    }
  }
}

// A format without alpha shows the picture over the background, never the
// hidden colour of transparent pixels.
TEST_F(Cli, FormatsWithoutAlphaFlattenOverTheBackground) {
  // Red hidden under alpha 0; green at alpha 128; blue opaque.
  const std::vector<std::uint8_t> rgba = {200, 10, 10, 0, 0, 250, 0, 128, 0, 0, 255, 255};
  // The transparent pixel turns into the background 10,20,30. In the green one the other two
  // channels follow the same rule: red (0 + 10 x 127 + 127) / 255 = 5 and blue (0 + 30 x 127 +
  // 127) / 255 = 15. The opaque pixel stays as it is.
  WriteRgba(Path("in.png"), 3, 1, rgba, OIIO::TypeDesc::UINT8);
  // (c x a + b x (255 - a) + 127) / 255: green over 20 at 128 is 135.
  const std::vector<std::uint8_t> expected = {10, 20, 30, 5, 135, 15, 0, 0, 255};
  for (const char* out : {"out.ppm", "out.bmp"}) {
    const CommandResult run =
        Pantoglide("render " + Path("in.png") + " " + Path(out) + " --background 10,20,30");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("shown over 10,20,30"), std::string::npos) << run.output;
    std::vector<std::uint8_t> read = ReadRgba<std::uint8_t>(Path(out), OIIO::TypeDesc::UINT8);
    EXPECT_EQ(read, expected) << out << ": three channels, flattened";
  }
  // An opaque picture loses nothing, and nothing is said.
  WriteRgba(Path("opaque.png"), 3, 1,
            std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255},
            OIIO::TypeDesc::UINT8);
  const CommandResult opaque = Pantoglide("render " + Path("opaque.png") + " " + Path("o.jpg"));
  ASSERT_EQ(opaque.status, 0) << opaque.output;
  EXPECT_EQ(opaque.output.find("note"), std::string::npos) << opaque.output;
  // A video says the same of the frames it packs for ffmpeg, and nothing of
  // opaque ones.
  const std::vector<std::uint8_t> clear = {200, 10, 10,  0,   0, 250, 0, 128,
                                           0,   0,  255, 255, 1, 2,   3, 255};
  WriteRgba(Path("clear.png"), 2, 2, clear, OIIO::TypeDesc::UINT8);
  std::vector<std::uint8_t> solid = clear;
  // Pixels 0 and 1 had alpha 0 and 128; the other two are opaque already. solid thus differs from
  // clear in alpha and nowhere else, so alpha alone decides whether the note appears.
  solid[3] = solid[7] = 255;
  WriteRgba(Path("solid.png"), 2, 2, solid, OIIO::TypeDesc::UINT8);
  for (const char* name : {"clear", "solid"}) {
    const CommandResult video =
        Pantoglide("render " + Path(std::string(name) + ".png") + " " +
                   Path(std::string(name) + ".mp4") + " --frames 0-2 --background 10,20,30");
    ASSERT_EQ(video.status, 0) << video.output;
    EXPECT_EQ(video.output.find("shown over 10,20,30") != std::string::npos,
              std::string(name) == "clear")
        << video.output;
  }
}

// Outputs keep the input's sample type, and every level of it.
TEST_F(Cli, SampleTypesAndPrecision) {
  // All 65,536 16-bit levels survive a float render.
  std::vector<std::uint16_t> levels(256 * 256 * 4, 65535);
  // 256 x 256 pixels hold each level once in red and once, reversed, in green. Blue and alpha stay
  // at 65535, so every pixel is opaque and premultiplying could not alter a level.
  for (int i = 0; i < 65536; ++i) {
    levels[i * 4] = static_cast<std::uint16_t>(i);
    levels[i * 4 + 1] = static_cast<std::uint16_t>(65535 - i);
  }
  WriteRgba(Path("levels.png"), 256, 256, levels, OIIO::TypeDesc::UINT16);
  ASSERT_EQ(
      Pantoglide("render " + Path("levels.png") + " " + Path("levels.tif") + " --depth 32").status,
      0);
  EXPECT_EQ(ReadRgba<std::uint16_t>(Path("levels.tif"), OIIO::TypeDesc::UINT16), levels);

  // Half-float comes back half-float, or float when asked; values above 1
  // clipped by a 16-bit render are said (red is 0.25 x pixel number: the
  // 11 pixels from 5 on are above 1).
  {
    std::vector<float> values(4 * 4 * 4, 1.0f);
    for (std::size_t i = 0; i < values.size(); i += 4)
      values[i] = 0.25f * static_cast<float>(i / 4);
    // Multiples of 0.25 up to 3.75 are exact in half precision, so writing floats into a half file
    // loses nothing and the comparisons below can be exact.
    OIIO::ImageSpec spec(4, 4, 4, OIIO::TypeDesc::HALF);
    spec.alpha_channel = 3;
    auto out = OIIO::ImageOutput::create(Path("half.exr"));
    ASSERT_TRUE(out && out->open(Path("half.exr"), spec) &&
                out->write_image(OIIO::TypeDesc::FLOAT, values.data()) && out->close());
  }
  // Reads the sample type from the file's header. ReadRgba could not tell, as it converts to
  // whatever type the caller asks for.
  auto stored = [&](const std::string& name) {
    auto in = OIIO::ImageInput::open(Path(name));
    return in ? std::string(in->spec().format.c_str()) : std::string("unreadable");
  };
  ASSERT_EQ(Pantoglide("render " + Path("half.exr") + " " + Path("same.exr")).status, 0);
  EXPECT_EQ(stored("same.exr"), "half");
  EXPECT_EQ(ReadRgba<float>(Path("same.exr"), OIIO::TypeDesc::FLOAT),
            ReadRgba<float>(Path("half.exr"), OIIO::TypeDesc::FLOAT));
  ASSERT_EQ(
      Pantoglide("render " + Path("half.exr") + " " + Path("wide.exr") + " --output-type float")
          .status,
      0);
  EXPECT_EQ(stored("wide.exr"), "float");
  const CommandResult clipped =
      Pantoglide("render " + Path("half.exr") + " " + Path("clipped.exr") + " --depth 16");
  EXPECT_EQ(clipped.status, 0);
  EXPECT_NE(clipped.output.find("11 values outside 0..1 are clipped"), std::string::npos)
      << clipped.output;
}

// A video's sound goes into video outputs that hold it, from the first
// frame shown and as long as the output: here silence for a second, then a
// tone, so the start shows where the sound was cut.
TEST_F(Cli, VideoSoundFollowsTheFrames) {
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i "
                         "\"sine=frequency=440:sample_rate=48000,volume='if(gte(t,1),1,0)':"
                         "eval=frame\" -t 3 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest '" +
                         Path("av.mp4") + "'")
                            .c_str()),
            0);
  // At 25 fps both cases show 25 frames, one second. Offset 25 starts late.mp4 one second into the
  // source, where the tone begins; early.mov starts at 0 and stays in the silent second. The
  // container decides the sound codec, aac in .mp4 and pcm_s24le in .mov.
  const struct {
    const char* output;
    const char* options;
    const char* codec;
    bool tone;
  } cases[] = {{"late.mp4", " --input-offset 25 --frames 0-24", "aac", true},
               {"early.mov", " --frames 0-24", "pcm_s24le", false}};
  for (const auto& c : cases) {
    const CommandResult run =
        Pantoglide("render " + Path("av.mp4") + " " + Path(c.output) + " --speed 30" + c.options);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string audio = Shell(
        "ffprobe -v error -select_streams a -show_entries stream=codec_name,duration -of "
        "csv=p=0 '" +
        Path(c.output) + "'");
    // ffprobe prints codec and duration on one line, such as aac,1.0 followed by more digits. Only
    // the first decimal is matched, because AAC is stored in blocks and need not end exactly at
    // one second.
    EXPECT_NE(audio.find(std::string(c.codec) + ",1.0"), std::string::npos)
        << c.output << ": " << audio;
    // volumedetect reports through ffmpeg's log on standard error, which Shell merges into the
    // text. Measuring just the first 0.2 s tests the start of the cut: sound taken from the wrong
    // second would swap silence and tone.
    const std::string volume =
        Shell("ffmpeg -i '" + Path(c.output) + "' -map 0:a -af atrim=0:0.2,volumedetect -f null -");
    const std::size_t at = volume.find("mean_volume: ");
    ASSERT_NE(at, std::string::npos) << volume;
    const double mean = std::stod(volume.substr(at + 13));
    // -40 dB lies between the tone and silence, so the comparison is true for the tone alone.
    EXPECT_EQ(mean > -40.0, c.tone) << c.output << ": the first 0.2 s at " << mean << " dB";
  }
  const CommandResult gif =
      Pantoglide("render " + Path("av.mp4") + " " + Path("out.gif") + " --frames 0-2");
  ASSERT_EQ(gif.status, 0);
  EXPECT_NE(gif.output.find("holds no sound"), std::string::npos) << gif.output;
}

// A file that exists is that file, # or not; one frame into a name with a
// frame-number field says the name it writes.
TEST_F(Cli, NamesWithHashes) {
  // The space and the # mean the names must be quoted, as Pantoglide passes its arguments through
  // a shell. The input is taken literally because it exists. In the output the # is a one-digit
  // field: frame 0 replaces it and the 2 stays, so final #2.png becomes final 02.png.
  WriteRgba(Path("photo #1.png"), 4, 4, Picture8(4, 4), OIIO::TypeDesc::UINT8);
  const CommandResult run =
      Pantoglide("render '" + Path("photo #1.png") + "' '" + Path("final #2.png") + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(Path("final 02.png")));
  EXPECT_NE(run.output.find("writing " + Path("final 02.png")), std::string::npos) << run.output;
}

// Every frame's size is checked before the first renders: nothing is
// written when one frame of the range differs.
TEST_F(Cli, SequenceOfMixedSizesIsRefusedBeforeRendering) {
  for (int n = 1; n <= 4; ++n) {
    // Frame 3 is one pixel wider than the rest. Frames 1 and 2 agree and could have been rendered,
    // so finding none of the four outputs shows that the sizes were compared first.
    const int width = n == 3 ? 9 : 8;
    WriteRgba(Path("mix." + std::to_string(n) + ".png"), width, 6, Picture8(width, 6),
              OIIO::TypeDesc::UINT8);
  }
  const CommandResult run =
      Pantoglide("render " + Path("mix.#.png") + " " + Path("out_#.png") + " --speed 10");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("mix.3.png: 9x6, but the sequence is 8x6"), std::string::npos)
      << run.output;
  for (int n = 1; n <= 4; ++n) EXPECT_FALSE(fs::exists(Path("out_" + std::to_string(n) + ".png")));
}

// What a format cannot hold is said, and the choice keeps what it can.
TEST_F(Cli, SampleTypesAFormatCannotHoldAreSaid) {
  // 16-bit levels into EXR: float, every level back.
  std::vector<std::uint16_t> levels(16 * 4);
  // Levels run from 1 to 63 x 1021 + 1 = 64324. Half floats have 11 significant bits and cannot
  // hold all such levels exactly, which is why the file is expected to be float.
  for (std::size_t i = 0; i < levels.size(); ++i)
    levels[i] = static_cast<std::uint16_t>(i * 1021 + 1);
  WriteRgba(Path("deep.png"), 16, 1, levels, OIIO::TypeDesc::UINT16);
  const CommandResult exr =
      Pantoglide("render " + Path("deep.png") + " " + Path("deep.exr") + " --keep-values");
  ASSERT_EQ(exr.status, 0) << exr.output;
  EXPECT_NE(exr.output.find("written as float"), std::string::npos) << exr.output;
  auto in = OIIO::ImageInput::open(Path("deep.exr"));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->spec().format, OIIO::TypeDesc::FLOAT);
  in.reset();
  // (The values as stored, with no colour conversion between the formats.)
  ASSERT_EQ(Pantoglide("render " + Path("deep.exr") + " " + Path("back.png") +
                       " --output-type 16 --keep-values")
                .status,
            0);
  EXPECT_EQ(ReadRgba<std::uint16_t>(Path("back.png"), OIIO::TypeDesc::UINT16), levels);

  // Float beyond 0..1: rendered at 8 bits into PNG it is an 8-bit PNG; into
  // 8-bit samples from a float render, the clipped values are counted.
  const std::vector<float> bright = {2.0f, 0.5f, -0.25f, 1.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  WriteRgba(Path("bright.exr"), 2, 1, bright, OIIO::TypeDesc::FLOAT);
  const CommandResult eight =
      Pantoglide("render " + Path("bright.exr") + " " + Path("eight.png") + " --depth 8");
  ASSERT_EQ(eight.status, 0) << eight.output;
  EXPECT_EQ(ReadRgba<std::uint8_t>(Path("eight.png"), OIIO::TypeDesc::UINT8).size(), 8u);
  const CommandResult clipped =
      Pantoglide("render " + Path("bright.exr") + " " + Path("clip.png") + " --output-type 8");
  ASSERT_EQ(clipped.status, 0) << clipped.output;
  // The two are 2.0 and -0.25; 1.0 is inside the range. The whole sentence is matched because its
  // second half tells the user which output would keep the values.
  EXPECT_NE(clipped.output.find("2 values outside 0..1 were clipped to fit 8-bit samples; an "
                                ".exr or .tif output with --output-type float keeps them"),
            std::string::npos)
      << "PNG holds no float, so the note names formats that do: " << clipped.output;

  // Half into TIFF: float, said.
  const CommandResult half =
      Pantoglide("render " + Path("bright.exr") + " " + Path("half.tif") + " --output-type half");
  ASSERT_EQ(half.status, 0) << half.output;
  EXPECT_NE(half.output.find("only EXR holds half floats"), std::string::npos) << half.output;
}

// Alpha as the file means it: a premultiplied TIFF comes back premultiplied
// and labelled so, every value as stored at Distance 0 and at a whole-pixel
// move; colour under alpha 0 in an EXR (additive light) survives.
TEST_F(Cli, AlphaKindsComeBackAsStored) {
  // Premultiplied 8-bit samples: colour never above alpha.
  std::vector<std::uint8_t> premultiplied;
  // Alpha takes 52 values, 0 to 255 in steps of 5, with four colours each, so the picture is 208
  // pixels in one row. Each channel stays at or below alpha: for a = 100 and c = 50 the pixel is
  // (50, 75, 12, 100).
  for (int a = 0; a < 256; a += 5) {
    for (int c : {0, a / 3, a / 2, a}) {
      premultiplied.insert(premultiplied.end(),
                           {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(a - c / 2),
                            static_cast<std::uint8_t>(c / 4), static_cast<std::uint8_t>(a)});
    }
  }
  const int width = static_cast<int>(premultiplied.size() / 4);
  {
    OIIO::ImageSpec spec(width, 1, 4, OIIO::TypeDesc::UINT8);
    spec.alpha_channel = 3;  // no UnassociatedAlpha: the TIFF says associated
    auto out = OIIO::ImageOutput::create(Path("pre.tif"));
    ASSERT_TRUE(out && out->open(Path("pre.tif"), spec) &&
                out->write_image(OIIO::TypeDesc::UINT8, premultiplied.data()) && out->close());
  }
  auto stored = [&](const std::string& name) {
    // Opened without the UnassociatedAlpha hint that ReadRgba passes, so that premultiplied
    // samples arrive as they are in the file. The attribute defaults to 0 here, so a file that
    // carries no such label counts as premultiplied.
    auto in = OIIO::ImageInput::open(Path(name));
    std::vector<std::uint8_t> values(premultiplied.size());
    EXPECT_TRUE(in && in->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT8, values.data()));
    EXPECT_EQ(in->spec().get_int_attribute("oiio:UnassociatedAlpha", 0), 0)
        << name << " is labelled premultiplied";
    return values;
  };
  ASSERT_EQ(Pantoglide("render " + Path("pre.tif") + " " + Path("same.tif")).status, 0);
  EXPECT_EQ(stored("same.tif"), premultiplied);
  // A whole-pixel move with Repeat puts every pixel somewhere, unchanged.
  ASSERT_EQ(Pantoglide("render " + Path("pre.tif") + " " + Path("moved.tif") + " --distance " +
                       std::to_string(width) + " --tiling repeat")
                .status,
            0);
  EXPECT_EQ(stored("moved.tif"), premultiplied);

  // Emissive premultiplied float (colour far above alpha): straight and back
  // misses about one value in nine by a unit in the last place, yet every
  // pixel comes back as stored at Distance 0 and at a whole-tile move.
  {
    std::vector<float> emissive(32 * 32 * 4);
    std::uint32_t seed = 7;
    for (std::size_t at = 0; at < emissive.size(); at += 4) {
      seed = seed * 1664525u + 1013904223u;
      // Alpha runs from 0.001 to 1 and is never 0, so dividing colour by it is defined for every
      // pixel.
      const float alpha = static_cast<float>((seed >> 8) % 1000 + 1) / 1000.0f;
      emissive[at + 3] = alpha;
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, and the scaling spreads colour from 0 to just under
        // 16. Alpha is at most 1, so colour can far exceed it, and a clamp to alpha would show.
        emissive[at + c] = static_cast<float>(seed >> 8) / 16777216.0f * 16.0f;
      }
    }
    OIIO::ImageSpec spec(32, 32, 4, OIIO::TypeDesc::FLOAT);
    spec.alpha_channel = 3;
    auto out = OIIO::ImageOutput::create(Path("emissive.exr"));
    ASSERT_TRUE(out && out->open(Path("emissive.exr"), spec) &&
                out->write_image(OIIO::TypeDesc::FLOAT, emissive.data()) && out->close());
    for (const char* move : {"", " --distance 32 --tiling repeat"}) {
      ASSERT_EQ(Pantoglide("render " + Path("emissive.exr") + " " + Path("emissive_out.exr") +
                           " --force" + move)
                    .status,
                0);
      EXPECT_EQ(ReadRgba<float>(Path("emissive_out.exr"), OIIO::TypeDesc::FLOAT), emissive) << move;
    }
  }

  // Glow under alpha 0 in an EXR comes back.
  const std::vector<float> glow = {0.5f, 0.25f, 2.0f, 0.0f, 0.2f, 0.1f, 0.05f, 0.5f};
  WriteRgba(Path("glow.exr"), 2, 1, glow, OIIO::TypeDesc::FLOAT);
  ASSERT_EQ(Pantoglide("render " + Path("glow.exr") + " " + Path("glow_out.exr")).status, 0);
  // Samples 0 and 2 are red and blue of the first pixel, whose alpha is 0. Multiplying by that
  // alpha anywhere on the way would have made them 0.
  EXPECT_EQ(ReadRgba<float>(Path("glow_out.exr"), OIIO::TypeDesc::FLOAT)[0], 0.5f);
  EXPECT_EQ(ReadRgba<float>(Path("glow_out.exr"), OIIO::TypeDesc::FLOAT)[2], 2.0f);
}

// EXR windows and the metadata a reader relies on come back, a region's
// data window where the region sits.
TEST_F(Cli, ExrWindowsAndMetadataAreKept) {
  {
    OIIO::ImageSpec spec(48, 32, 4, OIIO::TypeDesc::HALF);
    spec.alpha_channel = 3;
    // The picture is a 48 x 32 data window at 100,50 inside a display window of 200 x 100 at 0,0.
    // The two differ in both size and position, so mixing them up shows in the checks below.
    spec.x = 100, spec.y = 50;
    spec.full_x = 0, spec.full_y = 0, spec.full_width = 200, spec.full_height = 100;
    spec.attribute("PixelAspectRatio", 2.0f);
    const int fps[2] = {24000, 1001};
    spec.attribute("FramesPerSecond", OIIO::TypeRational, fps);
    const float chromaticities[8] = {0.708f, 0.292f, 0.170f,  0.797f,
                                     0.131f, 0.046f, 0.3127f, 0.3290f};
    spec.attribute("chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8), chromaticities);
    spec.attribute("DateTime", "2024:05:06 07:08:09");
    spec.attribute("Copyright", "A. Owner");
    spec.attribute("ImageDescription", "plate 12, take 3");
    const unsigned timecode[2] = {0x01020304u, 0u};
    spec.attribute("smpte:TimeCode", OIIO::TypeTimeCode, timecode);
    std::vector<float> pixels(48 * 32 * 4, 0.5f);
    // Every seventh sample is darker. 7 and 4 have no common factor, so the pattern moves through
    // the channels and the picture has detail for the motion comparison further down.
    for (std::size_t i = 0; i < pixels.size(); i += 7) pixels[i] = 0.25f;
    auto out = OIIO::ImageOutput::create(Path("window.exr"));
    ASSERT_TRUE(out && out->open(Path("window.exr"), spec) &&
                out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close());
  }
  // A move keeps the data window. A region is counted from the data window's corner: 8,4,40,30 is
  // 32 x 26 pixels and sits at 100 + 8 = 108, 50 + 4 = 54. The display window stays 200 x 100 in
  // both cases.
  const struct {
    const char* args;
    int width, height, x, y;
  } cases[] = {{" --distance 3", 48, 32, 100, 50}, {" --region 8,4,40,30", 32, 26, 108, 54}};
  for (const auto& c : cases) {
    ASSERT_EQ(
        Pantoglide("render " + Path("window.exr") + " " + Path("out.exr") + " --force" + c.args)
            .status,
        0);
    auto in = OIIO::ImageInput::open(Path("out.exr"));
    ASSERT_TRUE(in);
    const OIIO::ImageSpec& spec = in->spec();
    EXPECT_EQ(spec.width, c.width) << c.args;
    EXPECT_EQ(spec.height, c.height) << c.args;
    EXPECT_EQ(spec.x, c.x) << c.args;
    EXPECT_EQ(spec.y, c.y) << c.args;
    EXPECT_EQ(spec.full_width, 200) << c.args;
    EXPECT_EQ(spec.full_height, 100) << c.args;
    EXPECT_EQ(spec.get_float_attribute("PixelAspectRatio"), 2.0f) << c.args;
    const OIIO::ParamValue* fps = spec.find_attribute("FramesPerSecond", OIIO::TypeRational);
    ASSERT_NE(fps, nullptr) << c.args;
    EXPECT_EQ(static_cast<const int*>(fps->data())[0], 24000);
    EXPECT_EQ(static_cast<const int*>(fps->data())[1], 1001);
    // What describes the picture is kept as it was; no date is invented.
    const OIIO::ParamValue* primaries = spec.find_attribute("chromaticities");
    ASSERT_NE(primaries, nullptr) << c.args;
    EXPECT_EQ(static_cast<const float*>(primaries->data())[0], 0.708f);
    EXPECT_EQ(static_cast<const float*>(primaries->data())[7], 0.3290f);
    EXPECT_EQ(spec.get_string_attribute("DateTime"), "2024:05:06 07:08:09") << c.args;
    EXPECT_EQ(spec.get_string_attribute("Copyright"), "A. Owner") << c.args;
    EXPECT_EQ(spec.get_string_attribute("ImageDescription"), "plate 12, take 3") << c.args;
    const OIIO::ParamValue* code = spec.find_attribute("smpte:TimeCode");
    ASSERT_NE(code, nullptr) << c.args;
    EXPECT_EQ(static_cast<const unsigned*>(code->data())[0], 0x01020304u);
  }

  // The file's frame rate moves the picture when --fps is not given.
  const std::string moving = " --speed 240 --frame 5 --force --tiling mirror";
  ASSERT_EQ(Pantoglide("render " + Path("window.exr") + " " + Path("own.exr") + moving).status, 0);
  ASSERT_EQ(Pantoglide("render " + Path("window.exr") + " " + Path("ntsc.exr") + moving +
                       " --fps 24000/1001")
                .status,
            0);
  ASSERT_EQ(
      Pantoglide("render " + Path("window.exr") + " " + Path("film.exr") + moving + " --fps 24")
          .status,
      0);
  const auto own = ReadRgba<float>(Path("own.exr"), OIIO::TypeDesc::FLOAT);
  EXPECT_EQ(own, ReadRgba<float>(Path("ntsc.exr"), OIIO::TypeDesc::FLOAT));
  EXPECT_NE(own, ReadRgba<float>(Path("film.exr"), OIIO::TypeDesc::FLOAT));

  // TIFF keeps the frame a region sits in, when it starts at 0,0.
  WriteRgba(Path("frame.png"), 32, 20, Picture8(32, 20), OIIO::TypeDesc::UINT8);
  ASSERT_EQ(
      Pantoglide("render " + Path("frame.png") + " " + Path("region.tif") + " --region 4,6,20,12")
          .status,
      0);
  auto tiff = OIIO::ImageInput::open(Path("region.tif"));
  ASSERT_TRUE(tiff);
  const OIIO::ImageSpec& t = tiff->spec();
  EXPECT_EQ(t.x, 4);
  EXPECT_EQ(t.y, 6);
  EXPECT_EQ(t.width, 16);
  EXPECT_EQ(t.full_width, 32);
  EXPECT_EQ(t.full_height, 20);
  tiff.reset();
  // A frame elsewhere than 0,0 it cannot hold: said.
  const CommandResult shifted = Pantoglide("render " + Path("window.exr") + " " +
                                           Path("shifted.tif") + " --region 8,4,40,30");
  ASSERT_EQ(shifted.status, 0) << shifted.output;
  EXPECT_EQ(shifted.output.find("TIFF holds no display window"), std::string::npos)
      << "the frame starts at 0,0 here: " << shifted.output;
  {
    OIIO::ImageSpec spec(8, 8, 4, OIIO::TypeDesc::HALF);
    spec.alpha_channel = 3;
    // The display window starts 20 pixels left of the data window, so its origin is not 0,0. The
    // picture is still rendered, and the loss is reported as a note with status 0.
    spec.full_x = -20, spec.full_y = 0, spec.full_width = 40, spec.full_height = 8;
    const std::vector<float> pixels(8 * 8 * 4, 0.5f);
    auto out = OIIO::ImageOutput::create(Path("overscan.exr"));
    ASSERT_TRUE(out && out->open(Path("overscan.exr"), spec) &&
                out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close());
  }
  const CommandResult overscan =
      Pantoglide("render " + Path("overscan.exr") + " " + Path("overscan.tif"));
  ASSERT_EQ(overscan.status, 0) << overscan.output;
  EXPECT_NE(overscan.output.find("TIFF holds no display window that starts elsewhere"),
            std::string::npos)
      << overscan.output;
}

// More channels than RGBA: the RGBA layer, or the one named, is rendered,
// and one line names the channels left out.
TEST_F(Cli, LayersPickTheirChannels) {
  {
    OIIO::ImageSpec spec(4, 2, 8, OIIO::TypeDesc::FLOAT);
    spec.channelnames = {"R", "G", "B", "A", "Z", "diffuse.R", "diffuse.G", "diffuse.B"};
    spec.alpha_channel = 3;
    spec.z_channel = 4;
    std::vector<float> pixels(4 * 2 * 8);
    // Each channel holds one constant, 0.1 times its index plus 0.05, so a value names the channel
    // it came from: 0.05 is R, 0.45 is Z and 0.55 is diffuse.R.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0.1f * (i % 8) + 0.05f;
    auto out = OIIO::ImageOutput::create(Path("layers.exr"));
    ASSERT_TRUE(out && out->open(Path("layers.exr"), spec) &&
                out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close());
  }
  const CommandResult rgba = Pantoglide("render " + Path("layers.exr") + " " + Path("rgba.exr"));
  ASSERT_EQ(rgba.status, 0) << rgba.output;
  EXPECT_NE(rgba.output.find("channels Z, diffuse.R, diffuse.G, diffuse.B are left out"),
            std::string::npos)
      << rgba.output;
  const std::vector<float> first = ReadRgba<float>(Path("rgba.exr"), OIIO::TypeDesc::FLOAT);
  ASSERT_GE(first.size(), 4u);
  // EXPECT_FLOAT_EQ allows a few units in the last place, because a computed 0.1f * 3 + 0.05f need
  // not be the same float as the literal 0.35f.
  EXPECT_FLOAT_EQ(first[0], 0.05f);  // R
  EXPECT_FLOAT_EQ(first[3], 0.35f);  // A

  const CommandResult diffuse =
      Pantoglide("render " + Path("layers.exr") + " " + Path("diffuse.exr") + " --layer diffuse");
  ASSERT_EQ(diffuse.status, 0) << diffuse.output;
  const std::vector<float> layer = ReadRgba<float>(Path("diffuse.exr"), OIIO::TypeDesc::FLOAT);
  ASSERT_GE(layer.size(), 4u);
  EXPECT_FLOAT_EQ(layer[0], 0.55f);  // diffuse.R
  EXPECT_FLOAT_EQ(layer[2], 0.75f);  // diffuse.B
  auto written = OIIO::ImageInput::open(Path("diffuse.exr"));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->spec().nchannels, 3) << "the layer has no alpha, and Repeat adds none";

  const CommandResult missing =
      Pantoglide("render " + Path("layers.exr") + " " + Path("none.exr") + " --layer specular");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.output.find("no layer 'specular'"), std::string::npos) << missing.output;
}

// Every format, sample type and alpha kind the command reads and writes
// comes back exactly as stored at Distance 0 and at a whole-pixel move (a
// full tile with Repeat, so that every pixel lands somewhere unchanged).
TEST_F(Cli, RoundTripsAreExact) {
  constexpr int kWidth = 13, kHeight = 5;
  struct Case {
    std::string name;
    OIIO::TypeDesc type;
    int channels;
    bool premultiplied;  // written with associated alpha
  };
  // The flag is set for the TIFFs labelled premultiplied and for the EXR files, since OpenEXR
  // keeps colour associated with alpha. One or three channels mean no alpha; with two or four,
  // alpha comes last.
  const Case cases[] = {
      {"straight8.png", OIIO::TypeDesc::UINT8, 4, false},
      {"straight16.png", OIIO::TypeDesc::UINT16, 4, false},
      {"grey.png", OIIO::TypeDesc::UINT8, 1, false},
      {"greyalpha16.png", OIIO::TypeDesc::UINT16, 2, false},
      {"rgb8.png", OIIO::TypeDesc::UINT8, 3, false},
      {"straight8.tif", OIIO::TypeDesc::UINT8, 4, false},
      {"premultiplied8.tif", OIIO::TypeDesc::UINT8, 4, true},
      {"premultiplied16.tif", OIIO::TypeDesc::UINT16, 4, true},
      {"straightf.tif", OIIO::TypeDesc::FLOAT, 4, false},
      {"rgb16.tif", OIIO::TypeDesc::UINT16, 3, false},
      {"half.exr", OIIO::TypeDesc::HALF, 4, true},
      {"float.exr", OIIO::TypeDesc::FLOAT, 4, true},
      {"rgb.ppm", OIIO::TypeDesc::UINT8, 3, false},
  };
  for (const Case& c : cases) {
    // Values spread over the type's range; premultiplied colour not above alpha.
    std::vector<float> values(static_cast<std::size_t>(kWidth) * kHeight * c.channels);
    std::uint32_t seed = 99;
    for (std::size_t at = 0; at < values.size(); at += c.channels) {
      float alpha = 1.0f;
      if (c.channels == 2 || c.channels == 4) {
        seed = seed * 1664525u + 1013904223u;
        alpha = static_cast<float>(seed >> 16 & 0xFF) / 255.0f;
        values[at + c.channels - 1] = alpha;
      }
      const int colours = c.channels == 2 || c.channels == 4 ? c.channels - 1 : c.channels;
      for (int k = 0; k < colours; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const float v = static_cast<float>(seed >> 8 & 0xFFFF) / 65535.0f;
        values[at + k] = c.premultiplied ? v * alpha : v;
      }
    }
    {
      OIIO::ImageSpec spec(kWidth, kHeight, c.channels, c.type);
      if (c.channels == 2 || c.channels == 4) spec.alpha_channel = c.channels - 1;
      if (!c.premultiplied) spec.attribute("oiio:UnassociatedAlpha", 1);
      auto out = OIIO::ImageOutput::create(Path(c.name));
      ASSERT_TRUE(out && out->open(Path(c.name), spec) &&
                  out->write_image(OIIO::TypeDesc::FLOAT, values.data()) && out->close())
          << c.name;
    }
    // The channel count is a parameter because an output can have more channels than its input.
    // The hint keeps straight colour from being multiplied by alpha while reading.
    auto stored = [&](const std::string& path, int channels) {
      OIIO::ImageSpec config;
      config.attribute("oiio:UnassociatedAlpha", 1);
      auto in = OIIO::ImageInput::open(path, &config);
      std::vector<float> read(static_cast<std::size_t>(kWidth) * kHeight * channels);
      EXPECT_TRUE(in && in->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, read.data()))
          << path;
      return read;
    };
    // The reference is read back from the file instead of taken from values: writing has already
    // rounded those to the file's sample type, and what the command must return is what was
    // stored.
    const std::vector<float> original = stored(Path(c.name), c.channels);
    // 13 is kWidth and no multiple of kHeight, so this is a whole tile only because direction 90
    // runs along the rows.
    for (const char* move : {"", " --distance 13 --direction 90 --tiling repeat"}) {
      const std::string out = "out_" + c.name;
      const CommandResult run =
          Pantoglide("render " + Path(c.name) + " " + Path(out) + " --force" + move);
      ASSERT_EQ(run.status, 0) << c.name << move << ": " << run.output;
      // The output's channels that stand for the input's: grey is R, and
      // alpha is the output's alpha wherever it sits.
      auto in_out = OIIO::ImageInput::open(Path(out));
      ASSERT_TRUE(in_out) << out;
      const int out_channels = in_out->spec().nchannels;
      const std::vector<float> written = stored(Path(out), out_channels);
      std::vector<float> comparable;
      // Grey takes the first channel, colour the first three and alpha the last. For grey with
      // alpha, an RGBA output gives samples 0 and 3 of each pixel, lined up with the two stored
      // ones. When the input has no alpha, an alpha added to the output is left out of the
      // comparison.
      for (std::size_t at = 0; at < written.size(); at += out_channels) {
        if (c.channels == 1 || c.channels == 2) comparable.push_back(written[at]);
        if (c.channels >= 3) comparable.insert(comparable.end(), &written[at], &written[at] + 3);
        if (c.channels == 2 || c.channels == 4)
          comparable.push_back(written[at + out_channels - 1]);
      }
      EXPECT_EQ(comparable, original) << c.name << move;
    }
  }
}

// A loop of 2 s at 24 fps is 48 frames, so frame 48 must repeat frame 0 exactly, for both tilings
// and for straight and diagonal moves. The starting distance of 3.5 is not a whole pixel, so even
// frame 0 is resampled and the two ends have to agree on the same fraction.
TEST_F(Cli, LoopComesBackToTheFirstFrame) {
  WriteRgba(Path("in.png"), 24, 16, Picture8(24, 16), OIIO::TypeDesc::UINT8);
  // 24 x 16 pixels: a diagonal comes back after lcm(24, 16) = 48 pixels on
  // each axis for Repeat, lcm(48, 32) = 96 for Mirror.
  for (const char* motion : {"--tiling repeat --direction 90", "--tiling mirror --direction 180",
                             "--tiling repeat --direction -90 --downsample 2",
                             "--tiling repeat --direction 45", "--tiling mirror --direction 225"}) {
    const std::string args = "render " + Path("in.png") + " " + Path("loop_###.png") +
                             " --loop 2 --fps 24 --frames 0-48 --force --distance 3.5 " + motion;
    ASSERT_EQ(Pantoglide(args).status, 0) << motion;
    EXPECT_EQ(ReadRgba<std::uint8_t>(Path("loop_000.png"), OIIO::TypeDesc::UINT8),
              ReadRgba<std::uint8_t>(Path("loop_048.png"), OIIO::TypeDesc::UINT8))
        << motion;
    // A quarter of the way round the picture must look different; otherwise a render that ignored
    // the motion would pass.
    EXPECT_NE(ReadRgba<std::uint8_t>(Path("loop_000.png"), OIIO::TypeDesc::UINT8),
              ReadRgba<std::uint8_t>(Path("loop_012.png"), OIIO::TypeDesc::UINT8))
        << motion;
  }

  // Without --frames: exactly one loop, frames 0 to 47; frame 48 would be
  // frame 0 again.
  const CommandResult one = Pantoglide("render " + Path("in.png") + " " + Path("one_###.png") +
                                       " --loop 2 --fps 24 --tiling repeat");
  ASSERT_EQ(one.status, 0) << one.output;
  EXPECT_TRUE(fs::exists(Path("one_047.png")));
  EXPECT_FALSE(fs::exists(Path("one_048.png")));

  // A range that is not whole loops renders, with a note; a loop time that
  // is not whole frames needs a range; a direction off the axes and the
  // diagonals never loops.
  const CommandResult part = Pantoglide("render " + Path("in.png") + " " + Path("part_###.png") +
                                        " --loop 2 --fps 24 --frames 0-29");
  EXPECT_EQ(part.status, 0);
  EXPECT_NE(part.output.find("not a whole number of loops of 48 frames"), std::string::npos)
      << part.output;
  // 2.01 s at 24 fps is 48.24 frames. With no range given, the command would have to choose the
  // last frame itself, so it refuses.
  const CommandResult uneven =
      Pantoglide("render " + Path("in.png") + " " + Path("u_###.png") + " --loop 2.01 --fps 24");
  EXPECT_EQ(uneven.status, 2);
  EXPECT_NE(uneven.output.find("not a whole number"), std::string::npos) << uneven.output;
  const CommandResult skew =
      Pantoglide("render " + Path("in.png") + " " + Path("s_###.png") + " --loop 2 --direction 30");
  EXPECT_EQ(skew.status, 2);
  EXPECT_NE(skew.output.find("never come back"), std::string::npos) << skew.output;
}

// Computes the CRC that PNG chunks use, one bit at a time. 0u - (crc & 1u) is all ones when the
// low bit is set and 0 otherwise, so the polynomial is mixed in without a branch. The result is
// not inverted: callers apply ~ to get the value a chunk stores, and passing a result back as crc
// continues over more data.
std::uint32_t Crc32(const unsigned char* data, std::size_t n, std::uint32_t crc = 0xFFFFFFFFu) {
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

// A PNG whose header declares width x height and holds no image data.
void WriteHugePng(const std::string& path, std::uint32_t width, std::uint32_t height) {
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The chunk starts with its type because a chunk's CRC covers type and data but not the length
  // in front of them, so the length is written to png separately.
  std::vector<unsigned char> chunk = {'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height}) {
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<unsigned char>(v >> s));
  }
  chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
  for (int s = 24; s >= 0; s -= 8) png.push_back(13 >> s & 0xFF);
  png.insert(png.end(), chunk.begin(), chunk.end());
  const std::uint32_t crc = ~Crc32(chunk.data(), chunk.size());
  for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<unsigned char>(crc >> s));
  // An empty IDAT ends the header for a reader; no pixel data follows.
  for (const char* type : {"IDAT", "IEND"}) {
    // Length 0: the chunk has no data, so its CRC covers the four letters of the type alone.
    png.insert(png.end(), {0, 0, 0, 0});
    png.insert(png.end(), type, type + 4);
    const std::uint32_t c = ~Crc32(reinterpret_cast<const unsigned char*>(type), 4);
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<unsigned char>(c >> s));
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// The longest names a file system holds are written as given, frames of a
// sequence side by side too (each is written under a hidden name of its own
// first, which must fit as well).
TEST_F(Cli, NamesAsLongAsAFileSystemHolds) {
  WriteRgba(Path("in.png"), 8, 8, Picture8(8, 8), OIIO::TypeDesc::UINT8);
  const std::string name = std::string(244, 'n') + ".png";
  const CommandResult one = Pantoglide("render " + Path("in.png") + " " + Path(name));
  EXPECT_EQ(one.status, 0) << one.output;
  EXPECT_TRUE(fs::exists(Path(name)));
  const std::string frames = std::string(243, 's') + "_##.png";
  const CommandResult sequence = Pantoglide("render " + Path("in.png") + " " + Path(frames) +
                                            " --frames 0-7 --speed 30 --jobs 4");
  EXPECT_EQ(sequence.status, 0) << sequence.output;
  for (int n = 0; n < 8; ++n) {
    EXPECT_TRUE(fs::exists(Path(std::string(243, 's') + "_0" + std::to_string(n) + ".png"))) << n;
  }
}

TEST_F(Cli, BadInputGivesAClearMessageStatusTwoAndNoFile) {
  WriteRgba(Path("good.png"), 8, 8, Picture8(8, 8), OIIO::TypeDesc::UINT8);
  WriteRgba(Path("good.tif"), 2, 1, std::vector<float>(8, 0.5f), OIIO::TypeDesc::FLOAT);
  {
    const std::vector<char> good = FileBytes(Path("good.png"));
    std::ofstream(Path("truncated.png"), std::ios::binary).write(good.data(), good.size() / 2);
    std::vector<char> corrupt = good;
    for (std::size_t i = 40; i < corrupt.size(); i += 3) corrupt[i] = static_cast<char>(i);
    std::ofstream(Path("corrupt.png"), std::ios::binary).write(corrupt.data(), corrupt.size());
    std::ofstream(Path("empty.png"));
    std::ofstream(Path("text.png")) << "this is not a picture\n";
    std::ofstream(Path("exists.png")) << "keep me";
    std::ofstream(Path("deep_2000000000.png")) << "keep me";
    WriteHugePng(Path("huge.png"), 40000, 20);
    // TIFF and EXR, cut short and scrambled, and text under an image's name.
    WriteRgba(Path("whole.tif"), 16, 16, std::vector<float>(16 * 16 * 4, 0.25f),
              OIIO::TypeDesc::FLOAT);
    WriteRgba(Path("whole.exr"), 16, 16, std::vector<float>(16 * 16 * 4, 0.25f),
              OIIO::TypeDesc::FLOAT);
    for (const char* ext : {"tif", "exr"}) {
      const std::vector<char> bytes = FileBytes(Path(std::string("whole.") + ext));
      std::ofstream(Path(std::string("truncated.") + ext), std::ios::binary)
          .write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 3));
      std::vector<char> scrambled = bytes;
      for (std::size_t i = 8; i < scrambled.size(); i += 2) scrambled[i] = static_cast<char>(i * 7);
      std::ofstream(Path(std::string("corrupt.") + ext), std::ios::binary)
          .write(scrambled.data(), static_cast<std::streamsize>(scrambled.size()));
    }
    std::ofstream(Path("text.exr")) << "not an image either\n";
    fs::create_directories(Path("folder.png"));
    // The input under another name, and a sequence of two frames.
    fs::create_hard_link(Path("good.png"), Path("same.png"));
    ASSERT_EQ(::mkfifo(Path("fifo.png").c_str(), 0644), 0);
    fs::copy_file(Path("good.png"), Path("seq_in_3.png"));
    fs::copy_file(Path("good.png"), Path("seq_in_4.png"));
    // A sequence whose second frame is cut short in its header's chunks.
    fs::copy_file(Path("good.png"), Path("seq_cut_1.png"));
    const std::vector<char> bytes = FileBytes(Path("good.png"));
    std::ofstream(Path("seq_cut_2.png"), std::ios::binary).write(bytes.data(), 45);
  }
  const std::string good = Path("good.png") + " ";
  const std::string out = Path("out.png");
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"render " + Path("missing.png") + " " + out, "no such file"},
      {"render " + Path("folder.png") + " " + out, "is a directory"},
      // A pipe with no writer, and a device that never ends: refused, not read for ever.
      {"render " + Path("fifo.png") + " " + out,
       "fifo.png: not a regular file (a pipe or a device)"},
      {"render /dev/zero " + out, "/dev/zero: not a regular file"},
      {"render " + Path("truncated.png") + " " + out, "truncated.png"},
      {"render " + Path("corrupt.png") + " " + out, "corrupt.png"},
      {"render " + Path("empty.png") + " " + out, "empty.png"},
      {"render " + Path("text.png") + " " + out, "text.png"},
      {"render " + Path("text.exr") + " " + out, "text.exr"},
      {"render " + Path("truncated.tif") + " " + out, "truncated.tif"},
      {"render " + Path("corrupt.tif") + " " + out, "corrupt.tif"},
      {"render " + Path("truncated.exr") + " " + out, "truncated.exr"},
      {"render " + Path("corrupt.exr") + " " + out, "corrupt.exr"},
      {"render " + Path("huge.png") + " " + out, "30000"},
      {"render " + good + out + " --bogus", "bogus"},
      {"render " + good + out + " --background pink", "--background"},
      {"render " + good + out + " --crf 60", "--crf"},
      {"render " + good + out + " --prores 4444xq", "--prores"},
      // Options of named values are checked by their rows before anything renders.
      {"render " + good + Path("o.mp4") + " --preset fastest",
       "--preset: 'fastest' is not ultrafast, superfast"},
      {"render " + good + out + " --pipeline fast", "--pipeline: 'fast' is not smart or render"},
      // Refused before rendering: a folder as the output, a name no file system holds.
      {"render " + good + Path("folder.png") + " --force", "folder.png: is a folder"},
      {"render " + good + Path(std::string(300, 'n') + ".png"),
       "a file name is at most 255 bytes here; this one is 304"},
      {"render -dash.png " + out,
       "'-dash.png' reads as an option; for a file of that name write "
       "./-dash.png"},
      {"render " + good + out + " --frame 99999999999999999999",
       "--frame: '99999999999999999999' is beyond the whole numbers it takes"},
      {"render " + good + out + " --output-type 12", "--output-type: '12' is not 8, 16, half"},
      {"render " + good + out + " --distance 0@1s,5@0", "must increase"},
      {"render " + good + out + " --distance 0@0,5", "needs a time"},
      {"render " + good + out + " --distance 0@0:bounce,5@1", "linear, hold or ease"},
      {"render " + good + out + " --distance 0@0,40000@1", "--distance: 40000 is outside"},
      {"render " + good + out + " --tiling off@0,mirror@1:ease", "always hold"},
      {"rendr " + good + out, "did you mean 'render'?"},
      {"render " + Path("plate.@@@@.png") + " " + out, "@ padding is not a frame-number field"},
      {"render " + good + out + " --distnce 3", "did you mean --distance?"},
      {"render " + good + out + " --distance 30000.5", "--distance"},
      {"render " + good + out + " --distance 0x10", "not a finite decimal number"},
      {"render " + good + Path("o_#.png") + " --frames 1-3 --frame 7", "--frame excludes --frames"},
      {"render " + good + out + " --jobs 0", "--jobs: Value 0 not in range 1 to 64"},
      {"render " + good + out + " --threads 0", "--threads"},
      {"render " + good + out + " --speed -40000", "--speed: -40000 is outside"},
      {"render " + good + out + " --distance nan", "--distance"},
      {"render " + good + out + " --direction inf", "--direction"},
      {"render " + good + out + " --direction 40000", "--direction"},
      {"render " + good + out + " --tiling wrap", "--tiling"},
      {"render " + good + out + " --depth 12", "--depth: '12' is not 8, 16 or 32"},
      {"render " + good + out + " --fps 0", "--fps"},
      {"render " + good + out + " --fps abc", "--fps"},
      {"render " + good + out + " --frames 5-2", "--frames"},
      {"render " + good + out + " --frames 0-3", "frame-number field"},
      {"render " + good + Path("seq_####.png") + " --frames 9990-10000", "widen the field"},
      {"render " + good + Path("deep_%010d.png") + " --frames 0-2147483647", "already exists"},
      {"render " + good + out + " --region 10,10,20,20", "outside the layer"},
      {"render " + good + out + " --region 1,1,1,5", "--region"},
      {"render " + good + out + " --region 1,1,4,4 --pipeline render", "smart pipeline"},
      {"render " + good + out + " --downsample 0", "--downsample"},
      {"render " + good + out + " --loop 2 --tiling off", "--loop"},
      {"render " + good + out + " --loop 2 --direction 30", "--loop"},
      {"render " + good + out + " --loop 2 --speed 3", "--loop"},
      {"render " + good + Path("exists.png"), "--force"},
      // An output that is an input is refused, --force or not.
      {"render " + good + Path("good.png") + " --force", "is also the input"},
      {"render " + good + Path("same.png") + " --force", "is also the input"},
      {"render " + Path("seq_in_#.png") + " " + Path("seq_in_#.png") + " --frames 3-4 --force",
       "seq_in_3.png: is also the input"},
      {"render " + good + Path("no/such/folder/out.png"), "does not exist"},
      {"render " + Path("good.tif") + " " + out + " --output-type float", "cannot hold float"},
      {"render " + good + Path("out.xyz123"), "out.xyz123"},
      {"render " + good + out + " --engine module --module " + Path("nothing.so"),
       "no such module"},
      {"render " + good + out + " --engine module --module " + Path("good.png"), "cannot load"},
      {"render " + good + out + " --region 0,0,4,4 --module " + Path("nothing.so"),
       "no such module"},
      {"render " + Path("seq_cut_#.png") + " " + Path("o_#.png") + " --frames 1-2",
       "seq_cut_2.png: cannot read"},
      // The preview refuses what render refuses, before it serves anything.
      {"preview " + Path("missing.png"), "no such file"},
      {"preview " + Path("seq_cut_#.png"), "seq_cut_2.png: cannot read"},
      {"preview " + good + "--distance 40000", "--distance: 40000 is outside"},
      {"preview " + good + "--port 70000", "--port"},
  };
  int tried = 0;
  for (const auto& c : cases) {
    ++tried;
    const CommandResult run = Pantoglide(c.args);
    EXPECT_EQ(run.status, 2) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\nsaid: " << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1)
        << "one line: " << run.output;
    EXPECT_FALSE(fs::exists(out)) << c.args;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << c.args;
    }
  }
  EXPECT_EQ(FileBytes(Path("exists.png")), (std::vector<char>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  EXPECT_FALSE(fs::exists(Path("deep_0000000000.png"))) << "refused before the first frame";
  EXPECT_FALSE(fs::exists(Path("seq_9990.png")));
  EXPECT_EQ(FileBytes(Path("seq_in_4.png")), FileBytes(Path("good.png")));
  std::printf("bad inputs tried: %d\n", tried);
}

// Sends Ctrl-C in the middle of a long sequence. Finished frames stay, the ones in progress leave
// no temporary files behind, and the command reports the interruption in one line.
TEST_F(Cli, InterruptedSequenceLeavesOnlyWholeFrames) {
  WriteRgba(Path("in.png"), 400, 300, Picture8(400, 300), OIIO::TypeDesc::UINT8);
  const Job job({"render", Path("in.png"), Path("seq_####.png"), "--frames", "0-2000", "--speed",
                 "7.7", "--jobs", "2", "--threads", "1"},
                Path("log.txt"));
  // Once frame 3 exists the command is rendering, and close to two thousand frames remain, so the
  // interrupt lands in the middle.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(Path("seq_0003.png")); }));
  job.Interrupt();
  // 130 is 128 plus SIGINT's number 2, the status shells use for it. Wait returns -1 for a process
  // killed by the signal, so 130 also shows that the command caught it and exited by itself.
  EXPECT_EQ(job.Wait(), 130);
  const std::string said = job.Shell();
  EXPECT_NE(said.find("interrupted"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_FALSE(AnyPartial(dir_));
  int frames = 0;
  for (const std::string& name : Names(dir_)) {
    if (name.rfind("seq_", 0) != 0) continue;
    ++frames;
    int width = 0, height = 0;
    // Decodes the whole picture, so a frame cut short fails inside ReadRgba even when its header
    // gives the right size.
    ReadRgba<std::uint8_t>(Path(name), OIIO::TypeDesc::UINT8, &width, &height);
    EXPECT_EQ(width, 400) << name;
    EXPECT_EQ(height, 300) << name;
  }
  EXPECT_GE(frames, 4);
  // 0-2000 is 2001 frames; fewer shows that the interrupt did end the run.
  EXPECT_LT(frames, 2001);
}

// A video is one file, so unlike a sequence an interrupted one leaves nothing. Job puts the
// command in a process group of its own and Interrupt signals the whole group, so an ffmpeg that
// stays in it receives the signal too. The command still has to end with 130, one line of its own
// and no output or temporary file.
TEST_F(Cli, InterruptedVideoStopsFfmpegAndLeavesNothing) {
  WriteRgba(Path("in.png"), 320, 240, Picture8(320, 240), OIIO::TypeDesc::UINT8);
  const Job job({"render", Path("in.png"), Path("out.mp4"), "--frames", "0-5000", "--speed", "30",
                 "--jobs", "2"},
                Path("log.txt"));
  // ffmpeg has started once its temporary file is there.
  ASSERT_TRUE(WaitFor([&] { return AnyPartial(dir_); }));
  ::usleep(300000);
  job.Interrupt();
  EXPECT_EQ(job.Wait(), 130);
  const std::string said = job.Shell();
  EXPECT_NE(said.find("pantoglide: interrupted; no video written\n"), std::string::npos) << said;
  EXPECT_EQ(said, "pantoglide: interrupted; no video written\n")
      << "one line, and no note: an sRGB picture's codes go into the video as they are";
  EXPECT_FALSE(fs::exists(Path("out.mp4")));
  EXPECT_FALSE(AnyPartial(dir_));
}

// A frame that was interrupted is not written: either the command finished
// its file before Ctrl-C came (status 0, a whole file), or it stops with 130
// and leaves nothing. Later and later interrupts until one lands before the
// file is written.
TEST_F(Cli, InterruptedFrameIsNotWritten) {
  constexpr int kWidth = 3000, kHeight = 2000;
  {
    OIIO::ImageSpec spec(kWidth, kHeight, 4, OIIO::TypeDesc::UINT8);
    spec.alpha_channel = 3;
    spec.attribute("compression", "none");
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4, 77);
    auto out = OIIO::ImageOutput::create(Path("in.tif"));
    ASSERT_TRUE(out && out->open(Path("in.tif"), spec) &&
                out->write_image(OIIO::TypeDesc::UINT8, pixels.data()) && out->close());
  }
  bool interrupted = false;
  for (int delay_ms : {50, 200, 500, 1000, 2000, 3000}) {
    fs::remove(Path("out.tif"));
    // A blurred frame of 16 renders: long enough, on the fastest kernels,
    // for an interrupt to land while it renders.
    const Job job({"render", Path("in.tif"), Path("out.tif"), "--distance", "3.5", "--depth", "32",
                   "--threads", "1", "--speed", "100", "--motion-blur", "--samples", "16"},
                  Path("log.txt"));
    ASSERT_TRUE(WaitFor([&] { return job.CatchesInterrupts(); }));
    ::usleep(delay_ms * 1000);
    job.Interrupt();
    const int status = job.Wait();
    const std::string said = job.Shell();
    EXPECT_FALSE(AnyPartial(dir_)) << delay_ms;
    if (status == 130) {
      EXPECT_EQ(said, "pantoglide: interrupted; nothing written\n") << delay_ms;
      EXPECT_FALSE(fs::exists(Path("out.tif"))) << delay_ms;
      interrupted = true;
      break;
    }
    ASSERT_EQ(status, 0) << delay_ms << ": " << said;
    int width = 0, height = 0;
    ReadRgba<float>(Path("out.tif"), OIIO::TypeDesc::FLOAT, &width, &height);
    EXPECT_EQ(width, kWidth);
  }
  EXPECT_TRUE(interrupted) << "no interrupt landed before the file was written";
}

// Ctrl-C while the command is still starting (its library loading, before
// the library takes over the signals) is not lost: nothing is rendered.
TEST_F(Cli, CtrlCWhileStartingIsNotLost) {
  const std::vector<std::uint8_t> grey(std::size_t{640} * 480 * 4, 77);
  WriteRgba(Path("in.png"), 640, 480, grey, OIIO::TypeDesc::UINT8);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const Job job({"render", Path("in.png"), Path("out.png"), "--distance", "3.5"},
                  Path("log.txt"));
    ASSERT_TRUE(WaitFor([&] { return job.CatchesInterrupts(); }));
    job.Interrupt();
    EXPECT_EQ(job.Wait(), 130) << job.Shell();
    EXPECT_EQ(job.Shell(), "pantoglide: interrupted; nothing written\n");
    EXPECT_FALSE(fs::exists(Path("out.png")));
  }
}

// Looks for pieces of the info text rather than the whole of it, so other lines may change freely.
// The listed pieces include the version, the build and the property count, and have to be updated
// together with the values they describe.
TEST_F(Cli, InfoShowsWhatTheHostLearns) {
  const CommandResult run = Pantoglide("info");
  EXPECT_EQ(run.status, 0) << run.output;
  for (const char* expected :
       {"match name \"ZQ_Pantoglide\"", "version 1.0.0, release, build 1 (0x80601)",
        "PF_OutFlag2_SUPPORTS_SMART_RENDER", "Offset by distance and direction", "Tiling",
        "choices \"Off|Repeat|Mirror|Slide\"", "13 properties", "eSVR  13.29"}) {
    EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
  }
}

}  // namespace

// A picture of noise in the given sample type, so that no compression makes
// its rows small, written plain or in 16x16 tiles.
void WriteNoise(const std::string& path, OIIO::TypeDesc type, bool tiled) {
  // Both sides are multiples of 16, so the tiled form has 4 x 3 full tiles and no partial ones.
  constexpr int kWidth = 64, kHeight = 48;
  std::vector<float> rgba(kWidth * kHeight * 4);
  std::uint32_t seed = 12345;
  for (float& v : rgba) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(seed >> 8) / 16777216.0f;
  }
  OIIO::ImageSpec spec(kWidth, kHeight, 4, type);
  spec.alpha_channel = 3;
  if (tiled) spec.tile_width = spec.tile_height = 16;
  auto out = OIIO::ImageOutput::create(path);
  ASSERT_TRUE(out && out->open(path, spec) &&
              out->write_image(OIIO::TypeDesc::FLOAT, rgba.data()) && out->close())
      << path;
}

// Cuts twelve kinds of file at three places each, 36 runs in all, and requires an error for each.
// Rows that could not be read must not be filled with zeros and passed on as a picture, so a run
// that ends with status 0 fails the test whatever it wrote.
TEST_F(Cli, DamagedFilesAreErrorsNeverZeros) {
  const struct {
    const char* name;
    OIIO::TypeDesc type;
    bool tiled;
  } files[] = {
      {"png8.png", OIIO::TypeDesc::UINT8, false},
      {"png16.png", OIIO::TypeDesc::UINT16, false},
      {"strips8.tif", OIIO::TypeDesc::UINT8, false},
      {"strips16.tif", OIIO::TypeDesc::UINT16, false},
      {"stripsf.tif", OIIO::TypeDesc::FLOAT, false},
      {"tiles8.tif", OIIO::TypeDesc::UINT8, true},
      {"tiles16.tif", OIIO::TypeDesc::UINT16, true},
      {"tilesf.tif", OIIO::TypeDesc::FLOAT, true},
      {"scanh.exr", OIIO::TypeDesc::HALF, false},
      {"scanf.exr", OIIO::TypeDesc::FLOAT, false},
      {"tilesh.exr", OIIO::TypeDesc::HALF, true},
      {"tilesf.exr", OIIO::TypeDesc::FLOAT, true},
  };
  // Where each file is cut: inside its header, inside its first rows, inside
  // its last rows.
  const struct {
    const char* name;
    // 0.0 is a marker and not a share: it stands for a fixed 20 bytes, so the file is not empty
    // but stops inside its header.
    double keep;  // the share of the file kept
  } cuts[] = {{"header", 0.0}, {"first-rows", 0.3}, {"last-rows", 0.93}};
  int tried = 0;
  for (const auto& file : files) {
    const std::string whole = Path(std::string("whole-") + file.name);
    WriteNoise(whole, file.type, file.tiled);
    // Shows that the whole file renders, so the failures below come from the cut and not from an
    // unsupported format.
    ASSERT_EQ(Pantoglide("render " + whole + " " + Path("check.exr") + " --force").status, 0)
        << file.name << " is readable whole";
    const std::vector<char> bytes = FileBytes(whole);
    for (const auto& cut : cuts) {
      const std::size_t keep =
          cut.keep == 0.0 ? 20
                          : static_cast<std::size_t>(static_cast<double>(bytes.size()) * cut.keep);
      // The name carries both the cut and the kind of file. Each output is therefore new and needs
      // no --force, and finding the name in the message shows that it points at the damaged input.
      const std::string name = std::string("cut-") + cut.name + "-" + file.name;
      std::ofstream(Path(name), std::ios::binary)
          .write(bytes.data(), static_cast<std::streamsize>(keep));
      const std::string out = Path("out-" + name + ".exr");
      const CommandResult run = Pantoglide("render " + Path(name) + " " + out);
      ++tried;
      EXPECT_EQ(run.status, 2) << name << "\n" << run.output;
      EXPECT_NE(run.output.find(name), std::string::npos) << name << " said: " << run.output;
      EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
      EXPECT_FALSE(fs::exists(out)) << name;
    }
  }
  std::printf("damaged files tried: %d\n", tried);
}
