// What footage is, kept through a render: a plate's windows, a video's
// timecode and depth, a sequence's mixed depths, names OpenImageIO would
// take for patterns; and steps that wait on ffprobe answering Ctrl-C.
#include <chrono>
#include <cstring>

#include "cli_support.h"

using namespace cli_support;

namespace {

// A half-float EXR of one colour whose data window sits in its display
// window.
void WritePlate(const std::string& path, int width, int height, int x, int y, int full_width,
                int full_height, float value) {
  OIIO::ImageSpec spec(width, height, 4, OIIO::TypeDesc::HALF);
  spec.alpha_channel = 3;
  spec.x = x;
  spec.y = y;
  spec.full_x = spec.full_y = 0;
  spec.full_width = full_width;
  spec.full_height = full_height;
  const std::vector<float> pixels(static_cast<std::size_t>(width) * height * 4, value);
  std::vector<float> opaque = pixels;
  for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 1.0f;
  auto out = OIIO::ImageOutput::create(path);
  ASSERT_TRUE(out && out->open(path, spec) &&
              out->write_image(OIIO::TypeDesc::FLOAT, opaque.data()) && out->close());
}

std::string Probe(const std::string& entries, const std::string& path) {
  return Shell("ffprobe -v error -select_streams v:0 -show_entries " + entries + " -of csv=p=0 '" +
               path + "'");
}

}  // namespace

// A plate whose data window (10x8 at 6,4) is smaller than its display
// window (24x20): formats without windows get the display window with the
// picture in its place, transparent around it; EXR keeps each frame's own
// data window, and so does a sequence whose frames' windows move.
TEST_F(Cli, FormatsWithoutWindowsDeliverTheDisplayWindow) {
  WritePlate(Path("plate.exr"), 10, 8, 6, 4, 24, 20, 0.5f);
  const CommandResult png = Pantoglide("render " + Path("plate.exr") + " " + Path("plate.png") +
                                       " --keep-values --output-type 16");
  ASSERT_EQ(png.status, 0) << png.output;
  int width = 0, height = 0;
  const auto pixels =
      ReadRgba<std::uint16_t>(Path("plate.png"), OIIO::TypeDesc::UINT16, &width, &height);
  ASSERT_EQ(width, 24);
  ASSERT_EQ(height, 20);
  auto at = [&](int x, int y, int c) {
    return pixels[(static_cast<std::size_t>(y) * 24 + x) * 4 + c];
  };
  EXPECT_EQ(at(5, 4, 3), 0);      // left of the data window
  EXPECT_EQ(at(6, 3, 3), 0);      // above it
  EXPECT_EQ(at(6, 4, 0), 32768);  // its first pixel: 0.5
  EXPECT_EQ(at(6, 4, 3), 65535);
  EXPECT_EQ(at(15, 11, 0), 32768);  // its last
  EXPECT_EQ(at(16, 11, 3), 0);
  EXPECT_EQ(at(15, 12, 3), 0);

  const CommandResult video =
      Pantoglide("render " + Path("plate.exr") + " " + Path("plate.mp4") + " --frames 0-1");
  ASSERT_EQ(video.status, 0) << video.output;
  EXPECT_EQ(Probe("stream=width,height", Path("plate.mp4")), "24,20\n");

  // A sequence of three frames, its data window 10x8 at (1,2), (5,4), (9,6).
  const int origins[3][2] = {{1, 2}, {5, 4}, {9, 6}};
  for (int n = 0; n < 3; ++n) {
    WritePlate(Path("moving.000" + std::to_string(n + 1) + ".exr"), 10, 8, origins[n][0],
               origins[n][1], 24, 20, 0.5f);
  }
  for (const std::string ext : {"exr", "png"}) {
    const CommandResult r = Pantoglide("render " + Path("moving.####.exr") + " " +
                                       Path("out.####." + ext) + " --keep-values --fps 24");
    ASSERT_EQ(r.status, 0) << r.output;
    for (int n = 0; n < 3; ++n) {
      const std::string name = Path("out.000" + std::to_string(n + 1) + "." + ext);
      SCOPED_TRACE(name);
      auto in = OIIO::ImageInput::open(name);
      ASSERT_TRUE(in);
      if (ext == "exr") {
        EXPECT_EQ(in->spec().x, origins[n][0]);
        EXPECT_EQ(in->spec().y, origins[n][1]);
        EXPECT_EQ(in->spec().full_width, 24);
        continue;
      }
      ASSERT_EQ(in->spec().width, 24);
      std::vector<std::uint16_t> rgba(24 * 20 * 4);
      ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT16, rgba.data()));
      auto alpha = [&](int x, int y) {
        return rgba[(static_cast<std::size_t>(y) * 24 + x) * 4 + 3];
      };
      EXPECT_EQ(alpha(origins[n][0], origins[n][1]), 65535);
      EXPECT_EQ(alpha(origins[n][0] - 1, origins[n][1]), 0);
      EXPECT_EQ(alpha(origins[n][0], origins[n][1] - 1), 0);
    }
  }
}

// A video's timecode goes into every output that holds one, each frame one
// further than the last: non-drop from ProRes and H.264, and drop-frame
// (29.97 fps, 00:00:59;28 then 59;29, 01:00;02, 01:00;03).
TEST_F(Cli, AVideosTimecodeIsKept) {
  ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=24 -frames:v 4 "
                  "-timecode 00:59:58:00 -c:v prores_ks " +
                  Path("tc.mov")),
            "");
  ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=30000/1001 -frames:v 4 "
                  "-timecode '00:00:59;28' -c:v libx264 " +
                  Path("df.mp4")),
            "");
  for (const std::string output : {"from.mp4", "from.mov"}) {
    const CommandResult r = Pantoglide("render " + Path("tc.mov") + " " + Path(output));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(Shell("ffprobe -v error -show_entries stream_tags=timecode:format_tags=timecode "
                    "-of csv=p=0 " +
                    Path(output))
                  .find("00:59:58:00"),
              std::string::npos)
        << output;
  }
  struct Case {
    std::string video;
    std::uint32_t codes[4];  // SMPTE 12M as EXR stores it; bit 6 drop-frame
  };
  const Case cases[] = {
      {"tc.mov", {0x00595800u, 0x00595801u, 0x00595802u, 0x00595803u}},
      {"df.mp4", {0x00005968u, 0x00005969u, 0x00010042u, 0x00010043u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video);
    const CommandResult r =
        Pantoglide("render " + Path(c.video) + " " + Path("f.####.exr") + " --force --keep-values");
    ASSERT_EQ(r.status, 0) << r.output;
    for (int n = 0; n < 4; ++n) {
      auto in = OIIO::ImageInput::open(Path("f.000" + std::to_string(n) + ".exr"));
      ASSERT_TRUE(in);
      const OIIO::ParamValue* timecode = in->spec().find_attribute("smpte:TimeCode");
      ASSERT_NE(timecode, nullptr) << n;
      EXPECT_EQ(static_cast<const std::uint32_t*>(timecode->data())[0], c.codes[n]) << n;
    }
  }
  const CommandResult png = Pantoglide("render " + Path("tc.mov") + " " + Path("still.png"));
  EXPECT_NE(png.output.find("holds no timecode; the input's (00:59:58:00"), std::string::npos)
      << png.output;
}

// A video's depth is its components' (ffmpeg's descriptor of the pixel
// format), not a guess from the format's name: 9- and 14-bit video renders
// deep, 8-bit nv12 does not; at --depth 32 a 14-bit video's values are
// ffmpeg's own 16-bit decode / 65535.
TEST_F(Cli, AVideosDepthIsItsComponents) {
  struct Case {
    const char* pixel_format;
    const char* file;
    const char* codec;
    const char* png;  // the PNG's sample type
  };
  const Case cases[] = {{"yuv444p14le", "v14.mkv", "ffv1", "uint16"},
                        {"gray9le", "v9.mkv", "ffv1", "uint16"},
                        {"nv12", "n12.avi", "rawvideo", "uint8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixel_format);
    ASSERT_EQ(Shell(std::string("ffmpeg -v error -f lavfi -i testsrc2=size=32x24:rate=24 "
                                "-frames:v 2 -c:v ") +
                    c.codec + " -pix_fmt " + c.pixel_format + " " + Path(c.file)),
              "");
    const CommandResult r =
        Pantoglide("render " + Path(c.file) + " " + Path("out.png") + " --force");
    ASSERT_EQ(r.status, 0) << r.output;
    auto in = OIIO::ImageInput::open(Path("out.png"));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->spec().format.c_str(), std::string(c.png));
  }
  const CommandResult r = Pantoglide("render " + Path("v14.mkv") + " " + Path("deep.exr") +
                                     " --depth 32 --output-type float --keep-values");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(Shell("ffmpeg -v error -i " + Path("v14.mkv") +
                  " -frames:v 1 -f rawvideo -pix_fmt rgba64le " + Path("decoded.raw")),
            "");
  const std::vector<char> raw = FileBytes(Path("decoded.raw"));
  ASSERT_EQ(raw.size(), 32u * 24 * 8);
  const auto rendered = ReadRgba<float>(Path("deep.exr"), OIIO::TypeDesc::FLOAT);
  ASSERT_EQ(rendered.size(), 32u * 24 * 3);
  int differ = 0;
  for (std::size_t p = 0; p < 32u * 24; ++p) {
    for (int c = 0; c < 3; ++c) {
      std::uint16_t v = 0;
      std::memcpy(&v, raw.data() + p * 8 + c * 2, 2);
      differ += rendered[p * 3 + c] != static_cast<float>(v) / 65535.0f;
    }
  }
  EXPECT_EQ(differ, 0);
}

// A sequence whose frames differ in depth is read and written at the
// deepest, and says so.
TEST_F(Cli, ASequenceOfMixedDepthsKeepsTheDeepest) {
  WriteRgba(Path("m.0001.png"), 2, 1, std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255},
            OIIO::TypeDesc::UINT8);
  WriteRgba(Path("m.0002.png"), 2, 1,
            std::vector<std::uint16_t>{1, 2, 3, 65535, 65534, 5, 6, 65535}, OIIO::TypeDesc::UINT16);
  const CommandResult r =
      Pantoglide("render " + Path("m.####.png") + " " + Path("o.####.png") + " --fps 24");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("m.0002.png is 16-bit, the first 8-bit"), std::string::npos) << r.output;
  EXPECT_EQ(ReadRgba<std::uint16_t>(Path("o.0002.png"), OIIO::TypeDesc::UINT16),
            (std::vector<std::uint16_t>{1, 2, 3, 65535, 65534, 5, 6, 65535}));
  EXPECT_EQ(ReadRgba<std::uint16_t>(Path("o.0001.png"), OIIO::TypeDesc::UINT16),
            (std::vector<std::uint16_t>{65535, 0, 0, 65535, 0, 0, 65535, 65535}));
}

// Notes printed while other frames are read reach the terminal: the
// readers silence the picture libraries, not the command (an odd-sized
// sequence into H.264 lost its padding note three times in four).
TEST_F(Cli, NotesSaidWhileFramesAreReadAreSeen) {
  for (int n = 1; n <= 12; ++n) {
    char name[32];
    std::snprintf(name, sizeof(name), "odd.%04d.png", n);
    WriteRgba(Path(name), 33, 21, Picture8(33, 21), OIIO::TypeDesc::UINT8);
  }
  for (int attempt = 0; attempt < 4; ++attempt) {
    const CommandResult r = Pantoglide("render " + Path("odd.####.png") + " " + Path("odd.mp4") +
                                       " --fps 24 --jobs 6 --force");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("H.264 4:2:0 needs even sizes; 33x21"), std::string::npos) << r.output;
  }
}

// A '?' in a name is part of the name: OpenImageIO would take what follows
// it for options ("malformed filename").
TEST_F(Cli, AQuestionMarkIsPartOfAName) {
  fs::create_directories(Path("q?"));
  WriteRgba(Path("q?/shot?.png"), 4, 2, Picture8(4, 2), OIIO::TypeDesc::UINT8);
  for (const std::string output : {"q?/out?.png", "q?/out?.exr", "q?/out?.mp4"}) {
    const CommandResult r =
        Pantoglide("render '" + Path("q?/shot?.png") + "' '" + Path(output) + "' --distance 1");
    EXPECT_EQ(r.status, 0) << r.output;
  }
  const CommandResult back =
      Pantoglide("render '" + Path("q?/out?.exr") + "' '" + Path("q?/again?.png") + "'");
  EXPECT_EQ(back.status, 0) << back.output;
}

// Counting the frames of a video without a frame count takes ffprobe a
// while; Ctrl-C meanwhile ends the command at once, with ffprobe.
TEST_F(Cli, CtrlCWhileFramesAreCountedEndsAtOnce) {
  // Matroska holds no frame count: ffprobe decodes every frame to count.
  ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc2=size=1280x720:rate=24 -frames:v 2400 "
                  "-c:v libx264 -preset ultrafast -threads 2 " +
                  Path("long.mkv")),
            "");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_NE(Shell("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                  "stream=nb_read_frames " +
                  Path("long.mkv"))
                .find("nb_read_frames=2400"),
            std::string::npos);
  const auto counting = std::chrono::steady_clock::now() - start;

  const Job job({"render", Path("long.mkv"), Path("out.mp4")}, Path("log.txt"));
  // Until ffprobe counts, as its own child.
  auto counting_now = [&] {
    const std::string children = Shell("pgrep -P " + std::to_string(job.pid) + " -x ffprobe");
    return !children.empty() && job.CatchesInterrupts();
  };
  ASSERT_TRUE(WaitFor(counting_now));
  const auto interrupted = std::chrono::steady_clock::now();
  job.Interrupt();
  EXPECT_EQ(job.Wait(), 130);
  const auto answered = std::chrono::steady_clock::now() - interrupted;
  EXPECT_LT(answered, counting / 2)
      << "ffprobe counts in " << std::chrono::duration<double>(counting).count() << " s";
  EXPECT_NE(job.Shell().find("pantoglide: interrupted; nothing written"), std::string::npos)
      << job.Shell();
  EXPECT_FALSE(fs::exists(Path("out.mp4")));
  EXPECT_FALSE(AnyPartial(dir_));
}

// A sequence whose data windows differ in size (a bounding box per frame):
// each frame is read into the box that holds them all, which EXR keeps as
// its data window, and every frame's picture stays where it was.
TEST_F(Cli, DataWindowsOfEverySizeStayInPlace) {
  WritePlate(Path("box.0001.exr"), 10, 8, 1, 2, 24, 20, 0.5f);  // x 1..10, y 2..9
  WritePlate(Path("box.0002.exr"), 12, 6, 5, 4, 24, 20, 0.5f);  // x 5..16, y 4..9
  const CommandResult exr = Pantoglide("render " + Path("box.####.exr") + " " +
                                       Path("out.####.exr") + " --keep-values --fps 24");
  ASSERT_EQ(exr.status, 0) << exr.output;
  EXPECT_NE(exr.output.find("each is read into the 16x8 at 1,2 that holds them all"),
            std::string::npos)
      << exr.output;
  for (const char* name : {"out.0001.exr", "out.0002.exr"}) {
    auto in = OIIO::ImageInput::open(Path(name));
    ASSERT_TRUE(in) << name;
    EXPECT_EQ(in->spec().x, 1) << name;
    EXPECT_EQ(in->spec().y, 2) << name;
    EXPECT_EQ(in->spec().width, 16) << name;
    EXPECT_EQ(in->spec().height, 8) << name;
  }
  const CommandResult png = Pantoglide("render " + Path("box.####.exr") + " " +
                                       Path("out.####.png") + " --keep-values --fps 24");
  ASSERT_EQ(png.status, 0) << png.output;
  int width = 0;
  const auto second = ReadRgba<std::uint16_t>(Path("out.0002.png"), OIIO::TypeDesc::UINT16, &width);
  ASSERT_EQ(width, 24);
  auto alpha = [&](int x, int y) { return second[(static_cast<std::size_t>(y) * 24 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(5, 4), 65535);
  EXPECT_EQ(alpha(16, 9), 65535);
  EXPECT_EQ(alpha(4, 4), 0);
  EXPECT_EQ(alpha(5, 3), 0);
  EXPECT_EQ(alpha(17, 9), 0);
}
