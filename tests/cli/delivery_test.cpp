// Deliveries a pipeline can trust: a failed write is a failure (said, with
// a non-zero status, never a short file in place), the same render gives
// the same bytes, each frame keeps its own metadata, and signals are said
// wherever stderr goes.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using namespace cli_support;
namespace fs = std::filesystem;

// A picture whose PNG cannot be compressed (noise), or compresses to almost
// nothing (one colour).
std::vector<std::uint8_t> Noise(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    rgba[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(random());
  }
  return rgba;
}

// Runs a shell command line, its stdout and stderr in files of their own;
// returns the exit status.
int RunWithLogs(const std::string& line, const std::string& out, const std::string& err) {
  const int status = std::system((line + " >" + out + " 2>" + err).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Text(const std::string& path) {
  const std::vector<char> bytes = FileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

bool ReadsBack(const std::string& path) {
  auto in = OIIO::ImageInput::open(path);
  if (!in) {
    OIIO::geterror();
    return false;
  }
  std::vector<std::uint8_t> pixels(in->spec().image_bytes());
  const bool ok = in->read_image(0, 0, 0, -1, OIIO::TypeUnknown, pixels.data()) && !in->has_error();
  in->geterror();
  return ok;
}

// A disk that fills: every file may hold at most this many bytes
// (RLIMIT_FSIZE, in 1024-byte blocks). The command itself ignores SIGXFSZ,
// so that its writes fail as they do on a full disk instead of the signal
// killing it.
std::string WithFileLimit(int kilobytes, const std::string& args) {
  return "bash -c 'ulimit -f " + std::to_string(kilobytes) + "; exec " + ZQ_PANTOGLIDE + " " +
         args + "'";
}

// Frames 0-5 compress to almost nothing; 6-11 are noise, about 200 KB of
// PNG each: under a 100 KB limit the first frames fit and the rest cannot.
TEST_F(Cli, AFullDiskIsAFailureAndResumeFinishesTheJob) {
  constexpr int kSide = 256;
  for (int n = 0; n < 12; ++n) {
    char name[32];
    std::snprintf(name, sizeof(name), "in.%04d.png", n);
    const std::vector<std::uint8_t> picture =
        n < 6 ? std::vector<std::uint8_t>(kSide * kSide * 4, 200) : Noise(kSide, kSide, n);
    WriteRgba(Path(name), kSide, kSide, picture, OIIO::TypeDesc::UINT8);
  }
  // PNG's writer does not look at what its writes return; TIFF's and EXR's
  // do. Each must fail the same way.
  const std::pair<std::string, std::string> cases[] = {
      {"png", ""}, {"png", " --jobs 1"}, {"tif", ""}, {"exr", ""}};
  for (const auto& [ext, jobs] : cases) {
    SCOPED_TRACE(ext + jobs);
    fs::remove_all(Path("out"));
    fs::create_directories(Path("out"));
    const int status = RunWithLogs(WithFileLimit(100, "render " + Path("in.####.png") + " " +
                                                          Path("out/p.####." + ext) + jobs),
                                   Path("stdout.txt"), Path("stderr.txt"));
    EXPECT_EQ(status, 2);
    const std::string said = Text(Path("stderr.txt"));
    // The system's reason, in every format (libtiff's own is "Write error").
    EXPECT_NE(said.find("." + ext + ": cannot write (File too large)"), std::string::npos) << said;
    EXPECT_EQ(Text(Path("stdout.txt")).find("wrote"), std::string::npos);
    // Whatever is in place is whole; nothing half-written is left.
    EXPECT_FALSE(AnyPartial(dir_ / "out"));
    for (const std::string& name : Names(dir_ / "out")) {
      EXPECT_TRUE(ReadsBack(Path("out/" + name))) << name;
    }
    EXPECT_FALSE(fs::exists(Path("out/p.0011." + ext)));
  }
  fs::remove_all(Path("out"));
  fs::create_directories(Path("out"));
  ASSERT_EQ(RunWithLogs(
                WithFileLimit(100, "render " + Path("in.####.png") + " " + Path("out/p.####.png")),
                Path("stdout.txt"), Path("stderr.txt")),
            2);
  // A frame cut short by an older render (or a crash) counts as missing.
  const std::vector<char> whole = FileBytes(Path("out/p.0000.png"));
  std::ofstream(Path("out/p.0001.png"), std::ios::binary)
      .write(whole.data(), static_cast<std::streamsize>(whole.size() / 2));
  std::ofstream(Path("out/p.0002.png"), std::ios::binary);  // 0 bytes
  const CommandResult resumed =
      Pantoglide("render " + Path("in.####.png") + " " + Path("out/p.####.png") + " --resume");
  ASSERT_EQ(resumed.status, 0) << resumed.output;
  for (int n = 0; n < 12; ++n) {
    char name[32];
    std::snprintf(name, sizeof(name), "out/p.%04d.png", n);
    EXPECT_TRUE(ReadsBack(Path(name))) << name;
  }
  // Distance 0 gives the input back: the replaced frames are the real ones.
  EXPECT_EQ(ReadRgba<std::uint8_t>(Path("out/p.0001.png"), OIIO::TypeDesc::UINT8),
            ReadRgba<std::uint8_t>(Path("in.0001.png"), OIIO::TypeDesc::UINT8));

  // One picture: the same, and nothing in place.
  const int status =
      RunWithLogs(WithFileLimit(100, "render " + Path("in.0007.png") + " " + Path("one.png")),
                  Path("stdout.txt"), Path("stderr.txt"));
  EXPECT_EQ(status, 2);
  EXPECT_EQ(Text(Path("stderr.txt")),
            "pantoglide: " + Path("one.png") + ": cannot write (File too large)\n");
  EXPECT_FALSE(fs::exists(Path("one.png")));
  EXPECT_FALSE(AnyPartial(dir_));

  // On a terminal (script gives the command one), with frames side by side.
  fs::remove_all(Path("out"));
  fs::create_directories(Path("out"));
  std::ofstream(Path("run.sh")) << WithFileLimit(100, "render " + Path("in.####.png") + " " +
                                                          Path("out/p.####.png")) +
                                       "; echo \"status $?\"\n";
  const std::string terminal = Shell("script -qec 'bash " + Path("run.sh") + "' /dev/null");
  EXPECT_NE(terminal.find(".png: cannot write (File too large)"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("status 2"), std::string::npos) << terminal;
}

// Stopped by SIGTERM (a farm's scheduler, to the command alone) or Ctrl-C
// (the whole group), with several frames read at once: the line is in the
// log file every time. (Frames are blurred with many samples, large enough
// and two at a time so that the whole job takes about a second even on many
// cores: a quicker one would finish before the signal comes.)
TEST_F(Cli, SignalsAreSaidInALogFile) {
  for (int n = 0; n < 40; ++n) {
    char name[32];
    std::snprintf(name, sizeof(name), "in.%04d.png", n);
    WriteRgba(Path(name), 640, 360, Noise(640, 360, n), OIIO::TypeDesc::UINT8);
  }
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    const bool group = signal == SIGINT;
    SCOPED_TRACE(group ? "SIGINT to the group" : strsignal(signal));
    fs::remove_all(Path("out"));
    fs::create_directories(Path("out"));
    const Job job({"render", Path("in.####.png"), Path("out/p.####.exr"), "--speed", "700",
                   "--motion-blur", "--samples", "64", "--jobs", "2"},
                  Path("log.txt"));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(Path("out/p.0002.exr")); }));
    if (group) {
      job.Interrupt();
    } else {
      job.Signal(signal);  // SIGHUP: the terminal it ran in was closed
    }
    EXPECT_EQ(job.Wait(), 130);
    const std::string said = job.Shell();
    EXPECT_NE(said.find("pantoglide: interrupted; finished frames are whole"), std::string::npos)
        << said;
    EXPECT_FALSE(AnyPartial(dir_ / "out"));
  }
}

// A video of large frames rendered by many jobs on one processor: a job can
// be held up after it has taken its frame and before it asks for it while
// the others go on; the decoded frame is still there (once a render here
// stopped with "frame 4 is not at hand").
TEST_F(Cli, JobsHeldUpOnOneProcessorStillFindTheirFrames) {
  ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc2=size=2048x2048:rate=24 -frames:v 24 "
                  "-c:v libx264 -preset ultrafast -pix_fmt yuv420p " +
                  Path("big.mp4")),
            "");
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  int cpu = 0;
  while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
  for (const std::string output : {"out.mp4", "out_##.png"}) {
    const std::string said =
        Shell("taskset -c " + std::to_string(cpu) + " " + ZQ_PANTOGLIDE + " render " +
              Path("big.mp4") + " " + Path(output) + " --distance 2.5 --jobs 8 --force");
    EXPECT_NE(said.find("wrote "), std::string::npos) << output << ": " << said;
  }
}

// Frames of a video into TIFF and EXR, rendered twice a second apart: the
// same bytes (no render date in them).
TEST_F(Cli, TheSameRenderGivesTheSameBytes) {
  ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 3 "
                  "-pix_fmt yuv420p " +
                  Path("clip.mp4")),
            "");
  for (const std::string ext : {"tif", "exr"}) {
    for (const std::string run : {"a", "b"}) {
      const CommandResult r = Pantoglide("render " + Path("clip.mp4") + " " +
                                         Path(run + ".####." + ext) + " --distance 2.5");
      ASSERT_EQ(r.status, 0) << r.output;
      if (run == "a") ::sleep(1);
    }
    for (int n = 0; n < 3; ++n) {
      const std::string frame = ".000" + std::to_string(n) + "." + ext;
      EXPECT_EQ(FileBytes(Path("a" + frame)), FileBytes(Path("b" + frame))) << frame;
    }
  }
}

// Started with stdout or stdin closed (`>&-`, a detached job), the command
// still reads and writes video: the pipes it opens never take those numbers.
TEST_F(Cli, ClosedStandardDescriptorsStillCarryVideo) {
  ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 3 "
                  "-pix_fmt yuv420p " +
                  Path("clip.mp4")),
            "");
  for (const std::string closed : {">&-", "<&-", ">&- <&-"}) {
    fs::remove(Path("out.mp4"));
    const std::string command = std::string(ZQ_PANTOGLIDE) + " render " + Path("clip.mp4") + " " +
                                Path("out.mp4") + " --distance 2.5 " + closed;
    EXPECT_EQ(std::system(command.c_str()) >> 8, 0) << closed;
    EXPECT_TRUE(fs::exists(Path("out.mp4"))) << closed;
  }
}

// Two renders into the same new output at once never both write it: the
// one that finishes second finds the other's file (at its start, or when it
// would move its own into place) and leaves it, saying so.
TEST_F(Cli, TwoRendersIntoOneNewOutputNeverBothWriteIt) {
  WriteRgba(Path("in.png"), 1280, 720, Picture8(1280, 720), OIIO::TypeDesc::UINT8);
  for (const std::string output : {"o.png", "o.mp4"}) {
    const std::string one = std::string(ZQ_PANTOGLIDE) + " render " + Path("in.png") + " " +
                            Path(output) + " --speed 90 --motion-blur --samples 64" +
                            (output == "o.mp4" ? " --frames 0-2" : "");
    for (int attempt = 0; attempt < 3; ++attempt) {
      fs::remove(Path(output));
      const std::string said = Shell("(" + one + " & " + one + " & wait)");
      auto count = [&](const std::string& words) {
        std::size_t n = 0;
        for (std::size_t at = said.find(words); at != std::string::npos;
             at = said.find(words, at + 1)) {
          ++n;
        }
        return n;
      };
      EXPECT_EQ(count("wrote "), 1u) << said;
      EXPECT_EQ(count("appeared while this render ran") + count("already exists"), 1u) << said;
      EXPECT_TRUE(fs::exists(Path(output)));
      for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos)
            << entry.path();
      }
    }
  }
}

// Each output frame carries its own input frame's timecode and date; a
// video starts its timecode track at the first frame's; a format without
// timecodes says so. A photo's capture date is the moment it was taken,
// not its last edit.
TEST_F(Cli, EachFrameKeepsItsOwnMetadata) {
  // SMPTE 12M packing as EXR stores it: 01:00:00:10 .. :12.
  const std::uint32_t codes[3] = {0x01000010u, 0x01000011u, 0x01000012u};
  for (int n = 0; n < 3; ++n) {
    const std::string name = Path("plate." + std::to_string(1001 + n) + ".exr");
    OIIO::ImageSpec spec(4, 3, 4, OIIO::TypeDesc::HALF);
    spec.alpha_channel = 3;
    const std::uint32_t timecode[2] = {codes[n], 0};
    spec.attribute("smpte:TimeCode", OIIO::TypeTimeCode, timecode);
    spec.attribute("DateTime", "2026:01:01 00:00:1" + std::to_string(n));
    std::vector<float> pixels(4 * 3 * 4, 0.5f);
    auto out = OIIO::ImageOutput::create(name);
    ASSERT_TRUE(out && out->open(name, spec) &&
                out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close());
  }
  for (const std::string ext : {"exr", "tif"}) {
    const CommandResult r =
        Pantoglide("render " + Path("plate.####.exr") + " " + Path("out.####." + ext));
    ASSERT_EQ(r.status, 0) << r.output;
    for (int n = 0; n < 3; ++n) {
      const std::string name = Path("out." + std::to_string(1001 + n) + "." + ext);
      auto in = OIIO::ImageInput::open(name);
      ASSERT_TRUE(in) << name;
      EXPECT_EQ(in->spec().get_string_attribute("DateTime"),
                "2026:01:01 00:00:1" + std::to_string(n));
      const OIIO::ParamValue* timecode = in->spec().find_attribute("smpte:TimeCode");
      if (ext == "tif") {
        EXPECT_EQ(timecode, nullptr);
        continue;
      }
      ASSERT_NE(timecode, nullptr) << name;
      EXPECT_EQ(static_cast<const std::uint32_t*>(timecode->data())[0], codes[n]) << name;
    }
    EXPECT_EQ(r.output.find("holds no timecode") != std::string::npos, ext == "tif") << r.output;
  }
  const CommandResult video = Pantoglide("render " + Path("plate.####.exr") + " " +
                                         Path("out.mov") + " --frames 1002-1003");
  ASSERT_EQ(video.status, 0) << video.output;
  EXPECT_EQ(Shell("ffprobe -v error -select_streams d -show_entries stream_tags=timecode "
                  "-of csv=p=0 " +
                  Path("out.mov")),
            "01:00:00:11\n");

  OIIO::ImageSpec photo(8, 8, 3, OIIO::TypeDesc::UINT8);
  photo.attribute("Exif:DateTimeOriginal", "2019:05:04 10:11:12");
  photo.attribute("DateTime", "2024:01:02 03:04:05");
  const std::vector<std::uint8_t> pixels(8 * 8 * 3, 90);
  auto out = OIIO::ImageOutput::create(Path("photo.jpg"));
  ASSERT_TRUE(out && out->open(Path("photo.jpg"), photo) &&
              out->write_image(OIIO::TypeDesc::UINT8, pixels.data()) && out->close());
  const CommandResult r = Pantoglide("render " + Path("photo.jpg") + " " + Path("photo.exr"));
  ASSERT_EQ(r.status, 0) << r.output;
  auto in = OIIO::ImageInput::open(Path("photo.exr"));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->spec().get_string_attribute("DateTime"), "2019:05:04 10:11:12");
}

// --input-offset picks the input frame, not the time: output frame 0 of a
// video is at time 0 whichever input frame it shows, so at Speed 24 px/s
// and 24 fps frame 0 is the input frame unmoved and frame 1 is moved 1 px.
TEST_F(Cli, InputOffsetPicksFramesNotTimes) {
  for (int n = 0; n < 4; ++n) {
    WriteRgba(Path("in.000" + std::to_string(n) + ".png"), 6, 4, Picture8(6, 4),
              OIIO::TypeDesc::UINT8);
  }
  const CommandResult r = Pantoglide("render " + Path("in.####.png") + " " + Path("out.####.png") +
                                     " --frames 0-1 --input-offset 1 --speed 24 --fps 24");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<std::uint8_t> input = Picture8(6, 4);
  EXPECT_EQ(ReadRgba<std::uint8_t>(Path("out.0000.png"), OIIO::TypeDesc::UINT8), input);
  const std::vector<std::uint8_t> moved =
      ReadRgba<std::uint8_t>(Path("out.0001.png"), OIIO::TypeDesc::UINT8);
  // Direction 0 moves right: pixel (3, 0) of frame 1 is the input's (2, 0),
  // an opaque one.
  ASSERT_EQ(moved.size(), input.size());
  for (int c = 0; c < 4; ++c) EXPECT_EQ(moved[3 * 4 + c], input[2 * 4 + c]) << c;
}

// A frame range of billions starts at once and keeps its memory: frames
// are not listed up front.
TEST_F(Cli, AHugeFrameRangeStartsAtOnce) {
  WriteRgba(Path("in.png"), 32, 32, Picture8(32, 32), OIIO::TypeDesc::UINT8);
  fs::create_directories(Path("out"));
  const Job job({"render", Path("in.png"), Path("out/p.##########.png"), "--frames", "3-1987654321",
                 "--speed", "10"},
                Path("log.txt"));
  const bool started = WaitFor([&] { return fs::exists(Path("out/p.0000000005.png")); });
  std::uint64_t peak_kb = 0;
  std::ifstream status("/proc/" + std::to_string(job.pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) peak_kb = std::stoull(line.substr(6));
  }
  job.Interrupt();
  EXPECT_EQ(job.Wait(), 130) << job.Shell();
  EXPECT_TRUE(started) << job.Shell();
  EXPECT_LT(peak_kb, 512u * 1024u) << "a 32x32 picture's render holds " << peak_kb << " KiB";
}

}  // namespace

namespace {

struct ExrFacts {
  int channels = 0;
  std::string compression;
  std::string rate;  // FramesPerSecond as "num/den"; empty when none
};

ExrFacts FactsOf(const std::string& path) {
  auto in = OIIO::ImageInput::open(path);
  EXPECT_TRUE(in) << path;
  if (!in) return {};
  ExrFacts facts{in->spec().nchannels, in->spec().get_string_attribute("compression"), ""};
  if (const OIIO::ParamValue* fps = in->spec().find_attribute("FramesPerSecond")) {
    const int* rational = static_cast<const int*>(fps->data());
    facts.rate = std::to_string(rational[0]) + "/" + std::to_string(rational[1]);
  }
  return facts;
}

// An RGB plate stays RGB where nothing can become see-through, keeps its
// compression unless told another, and frames from a video keep its rate,
// which comes back when they are encoded again.
TEST_F(Cli, ChannelsCompressionAndRateAsTheInputHad) {
  {
    OIIO::ImageSpec spec(16, 8, 3, OIIO::TypeDesc::HALF);
    spec.attribute("compression", "dwab");
    std::vector<float> pixels(16 * 8 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<float>(i % 7) / 7.0f;
    auto out = OIIO::ImageOutput::create(Path("rgb.exr"));
    ASSERT_TRUE(out && out->open(Path("rgb.exr"), spec) &&
                out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close());
  }
  const struct {
    const char* options;
    int channels;
    const char* compression;
  } cases[] = {
      {"--distance 3.5 --tiling repeat", 3, "dwab"},
      {"--distance 3.5 --tiling mirror --compression piz", 3, "piz"},
      {"--distance 3.5 --tiling off", 4, "dwab"},
      {"--distance 3.5 --tiling slide@0s,off@1s --frame 0", 4, "dwab"},
  };
  for (const auto& c : cases) {
    const CommandResult r =
        Pantoglide("render " + Path("rgb.exr") + " " + Path("out.exr") + " --force " + c.options);
    ASSERT_EQ(r.status, 0) << c.options << ": " << r.output;
    const ExrFacts facts = FactsOf(Path("out.exr"));
    EXPECT_EQ(facts.channels, c.channels) << c.options;
    EXPECT_EQ(facts.compression, c.compression) << c.options;
  }
  for (const char* bad : {"--compression lzma", "--compression zip:x"}) {
    const CommandResult r =
        Pantoglide("render " + Path("rgb.exr") + " " + Path("bad.exr") + " " + bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.output.find("--compression: '"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(Path("bad.exr")));
  }
  const CommandResult png =
      Pantoglide("render " + Path("rgb.exr") + " " + Path("bad.png") + " --compression zip");
  EXPECT_EQ(png.status, 2);
  EXPECT_NE(png.output.find("only .exr and .tif outputs take one"), std::string::npos)
      << png.output;

  // A DWA level other than the default is kept too.
  {
    OIIO::ImageSpec spec(16, 8, 4, OIIO::TypeDesc::HALF);
    spec.attribute("compression", "dwaa:200");
    const std::vector<float> pixels(16 * 8 * 4, 0.5f);
    auto out = OIIO::ImageOutput::create(Path("dwaa.exr"));
    ASSERT_TRUE(out && out->open(Path("dwaa.exr"), spec) &&
                out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close());
    const CommandResult r =
        Pantoglide("render " + Path("dwaa.exr") + " " + Path("dwaa_out.exr") + " --distance 2");
    ASSERT_EQ(r.status, 0) << r.output;
    auto in = OIIO::ImageInput::open(Path("dwaa_out.exr"));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->spec().get_string_attribute("compression"), "dwaa");
    EXPECT_EQ(in->spec().get_float_attribute("openexr:dwaCompressionLevel"), 200.0f);
  }

  // A video's rate through a sequence and back: EXR and PNG keep it, TIFF
  // cannot, and both ends say so.
  auto rate_of = [&](const std::string& video) {
    return Shell(
        "ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of "
        "csv=p=0 " +
        video);
  };
  for (const std::string rate : {"10", "24000/1001"}) {
    SCOPED_TRACE(rate);
    ASSERT_EQ(Shell("ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=" + rate +
                    " -frames:v 3 -pix_fmt yuv420p " + Path("clip.mp4")),
              "");
    const std::string expected = rate == "10" ? "10/1" : rate;
    for (const std::string ext : {"exr", "png", "tif"}) {
      SCOPED_TRACE(ext);
      fs::remove_all(Path("frames"));
      fs::create_directories(Path("frames"));
      const CommandResult r =
          Pantoglide("render " + Path("clip.mp4") + " " + Path("frames/f.####." + ext));
      ASSERT_EQ(r.status, 0) << r.output;
      const CommandResult back = Pantoglide("render " + Path("frames/f.####." + ext) + " " +
                                            Path("back.mp4") + " --force");
      ASSERT_EQ(back.status, 0) << back.output;
      if (ext == "exr") {
        EXPECT_EQ(FactsOf(Path("frames/f.0001.exr")).rate, expected);
      }
      if (ext != "tif") {
        EXPECT_EQ(rate_of(Path("back.mp4")), expected + "\n");
        EXPECT_EQ(r.output.find("frame rate"), std::string::npos) << r.output;
        EXPECT_EQ(back.output.find("frame rate"), std::string::npos) << back.output;
      } else {
        EXPECT_EQ(rate_of(Path("back.mp4")), "24/1\n");
        EXPECT_NE(r.output.find("TIFF holds no frame rate; the frames' " +
                                (rate == "10" ? "10" : rate) + " fps is left out"),
                  std::string::npos)
            << r.output;
        EXPECT_NE(back.output.find("its frames hold no frame rate; taken as 24 fps"),
                  std::string::npos)
            << back.output;
      }
    }
  }

  // A video has no alpha: where nothing can become see-through its frames
  // stay RGB, as a picture's do; with Off they gain alpha.
  for (const auto& [tiling, channels] : {std::pair{"repeat", 3}, std::pair{"mirror", 3},
                                         std::pair{"slide", 3}, std::pair{"off", 4}}) {
    for (const std::string ext : {"png", "tif", "exr"}) {
      const std::string out = Path(std::string("video_") + tiling + "." + ext);
      const CommandResult r = Pantoglide("render " + Path("clip.mp4") + " " + out +
                                         " --frame 1 --distance 2.5 --tiling " + tiling);
      ASSERT_EQ(r.status, 0) << r.output;
      auto in = OIIO::ImageInput::open(out);
      ASSERT_TRUE(in);
      EXPECT_EQ(in->spec().nchannels, channels) << out;
    }
  }
  // One frame of a video into a video is what was asked for.
  const CommandResult one =
      Pantoglide("render " + Path("clip.mp4") + " " + Path("one.mp4") + " --frames 0-0");
  ASSERT_EQ(one.status, 0) << one.output;
  EXPECT_NE(one.output.find("a video of one frame (frame 0, as --frame or --frames asks)"),
            std::string::npos)
      << one.output;
  EXPECT_EQ(one.output.find("a picture gives"), std::string::npos) << one.output;
}

}  // namespace

namespace {

// What ffmpeg says about damaged input is one note, not its own lines; a
// video it cannot count is one clear error.
TEST_F(Cli, FfmpegsComplaintsAreOneNote) {
  ASSERT_EQ(Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25 -t 2 -c:v libx264 "
                  "-pix_fmt yuv420p " +
                  Path("clip.mkv")),
            "");
  const std::vector<char> whole = FileBytes(Path("clip.mkv"));
  // The last few hundred bytes gone: the end of the last frames' data.
  std::ofstream(Path("cut.mkv"), std::ios::binary)
      .write(whole.data(), static_cast<std::streamsize>(whole.size() - 300));
  fs::create_directories(Path("out"));
  const CommandResult cut = Pantoglide("render " + Path("cut.mkv") + " " + Path("out/f.####.png"));
  ASSERT_EQ(cut.status, 0) << cut.output;
  EXPECT_NE(cut.output.find("note: " + Path("cut.mkv") + ": ffmpeg reported 1 problem"),
            std::string::npos)
      << cut.output;
  EXPECT_EQ(cut.output.find("\n["), std::string::npos) << "no line of ffmpeg's own: " << cut.output;
  EXPECT_EQ(cut.output.rfind("[", 0), std::string::npos) << cut.output;

  // Cut in its first second, nothing can count its frames.
  std::ofstream(Path("broken.mkv"), std::ios::binary)
      .write(whole.data(), static_cast<std::streamsize>(whole.size() / 2));
  const CommandResult broken =
      Pantoglide("render " + Path("broken.mkv") + " " + Path("out/g.####.png"));
  EXPECT_EQ(broken.status, 2) << broken.output;
  EXPECT_EQ(std::count(broken.output.begin(), broken.output.end(), '\n'), 1) << broken.output;
  EXPECT_EQ(broken.output.rfind("pantoglide: " + Path("broken.mkv") + ": ", 0), 0u)
      << broken.output;
}

}  // namespace

namespace {

double MeanVolumeOfFirstFifth(const std::string& video) {
  const std::string said =
      Shell("ffmpeg -i '" + video + "' -map 0:a -af atrim=0:0.2,volumedetect -f null -");
  const std::size_t at = said.find("mean_volume: ");
  EXPECT_NE(at, std::string::npos) << said;
  return at == std::string::npos ? 0.0 : std::stod(said.substr(at + 13));
}

// --sound gives a video the audio of another file, from --sound-start on
// (a tone that starts 1 s into the file is there from the first frame with
// --sound-start 1, not with 0); --sound none leaves the input's out.
TEST_F(Cli, SoundFromAnotherFile) {
  ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i \"sine=frequency=440:sample_rate=48000,"
                  "volume='if(gte(t,1),1,0)':eval=frame\" -t 3 -c:a pcm_s16le " +
                  Path("tone.wav")),
            "");
  WriteRgba(Path("in.png"), 32, 24, Picture8(32, 24), OIIO::TypeDesc::UINT8);
  for (const auto& [start, tone] : {std::pair<std::string, bool>{"0", false}, {"1", true}}) {
    const std::string out = Path("start" + start + ".mov");
    const CommandResult r =
        Pantoglide("render " + Path("in.png") + " " + out + " --frames 0-23 --speed 10 --sound " +
                   Path("tone.wav") + " --sound-start " + start);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shell("ffprobe -v error -select_streams a -show_entries stream=duration -of "
                    "csv=p=0 " +
                    out),
              "1.000000\n");
    EXPECT_EQ(MeanVolumeOfFirstFifth(out) > -40.0, tone) << start;
  }
  ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc2=size=32x24:rate=24 -f lavfi -i "
                  "sine=sample_rate=48000 -t 1 -c:v libx264 -pix_fmt yuv420p -c:a aac " +
                  Path("av.mp4")),
            "");
  const CommandResult none =
      Pantoglide("render " + Path("av.mp4") + " " + Path("silent.mp4") + " --sound none");
  ASSERT_EQ(none.status, 0) << none.output;
  EXPECT_EQ(Shell("ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 " +
                  Path("silent.mp4")),
            "");

  const struct {
    std::string options, message;
  } bad[] = {
      {Path("x.####.png") + " --sound " + Path("tone.wav"), "--sound: only a video output"},
      {Path("x.mp4") + " --sound " + Path("in.png"), " has no audio ffmpeg can read"},
      {Path("x.mp4") + " --sound " + Path("nothing.wav"), ": no such file"},
      {Path("x.mp4") + " --sound-start -2", "--sound-start: -2 is before the sound's start"},
  };
  for (const auto& c : bad) {
    const CommandResult r =
        Pantoglide("render " + Path("in.png") + " " + c.options + " --frames 0-3");
    EXPECT_EQ(r.status, 2) << c.options << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  }
}

}  // namespace

namespace {

// Primaries other than Rec.709's (ACES AP0 here) stay in EXR and are said
// wherever they cannot go or are not converted.
TEST_F(Cli, OtherChromaticitiesAreKeptOrSaid) {
  const float ap0[8] = {0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.077f, 0.32168f, 0.33767f};
  OIIO::ImageSpec spec(4, 4, 4, OIIO::TypeDesc::HALF);
  spec.alpha_channel = 3;
  spec.attribute("chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8), ap0);
  const std::vector<float> pixels(4 * 4 * 4, 0.25f);
  auto out = OIIO::ImageOutput::create(Path("aces.exr"));
  ASSERT_TRUE(out && out->open(Path("aces.exr"), spec) &&
              out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close());
  const struct {
    std::string output, options, note;
  } cases[] = {
      {"kept.exr", "", ""},
      {"kept.png", " --keep-values", "kept.png: this format holds no chromaticities"},
      {"converted.png", "", "aces.exr: its chromaticities (red 0.7347,0.2653"},
  };
  for (const auto& c : cases) {
    const CommandResult r =
        Pantoglide("render " + Path("aces.exr") + " " + Path(c.output) + c.options);
    ASSERT_EQ(r.status, 0) << r.output;
    if (c.note.empty()) {
      EXPECT_EQ(r.output.find("chromaticities"), std::string::npos) << r.output;
      auto in = OIIO::ImageInput::open(Path(c.output));
      ASSERT_TRUE(in);
      const OIIO::ParamValue* kept = in->spec().find_attribute("chromaticities");
      ASSERT_NE(kept, nullptr);
      EXPECT_EQ(std::memcmp(kept->data(), ap0, sizeof(ap0)), 0);
    } else {
      EXPECT_NE(r.output.find("note: " + Path(c.note)), std::string::npos) << r.output;
    }
  }
}

}  // namespace

// What a killed render left (SIGKILL, a farm node's death) goes with the
// next render of the same output, --resume too; a render still writing
// keeps its own, and another machine's goes only once it has not changed
// for ten minutes.
TEST_F(Cli, TemporariesOfKilledRendersAreRemovedLater) {
  // Full HD, blurred over 64 samples on one thread: the first render is
  // still writing (seconds a frame) while the others run.
  ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=24 -frames:v 48 "
                  "-c:v libx264 -preset ultrafast " +
                  Path("in.mp4")),
            "");
  const std::vector<std::string> slow = {
      "render",    Path("in.mp4"), Path("out.mp4"), "--speed", "30",        "--motion-blur",
      "--samples", "64",           "--jobs",        "1",       "--threads", "1"};
  const Job writing(slow, Path("writing.txt"));
  ASSERT_TRUE(WaitFor([&] { return Partials(dir_) == 1; }));
  // Another render of the output while the first writes: its temporary stays.
  const CommandResult beside =
      Pantoglide("render " + Path("in.mp4") + " " + Path("other.mp4") + " --frames 0-1");
  ASSERT_EQ(beside.status, 0) << beside.output;
  EXPECT_EQ(Partials(dir_), 1);
  const CommandResult same =
      Pantoglide("render " + Path("in.mp4") + " " + Path("out.mp4") + " --frames 0-1");
  EXPECT_EQ(same.output.find("removed"), std::string::npos) << same.output;
  EXPECT_EQ(Partials(dir_), 1);
  writing.Signal(SIGKILL);
  writing.Wait();
  EXPECT_EQ(Partials(dir_), 1);
  const CommandResult again =
      Pantoglide("render " + Path("in.mp4") + " " + Path("out.mp4") + " --frames 0-1 --force");
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("removed 1 unfinished file that a killed render of"),
            std::string::npos)
      << again.output;
  EXPECT_EQ(Partials(dir_), 0);

  // Frames' temporaries from another machine: the one unchanged for 20
  // minutes goes with --resume, the fresh one stays; other outputs' stay.
  const std::string old_one = Path(".f.0001.exr.partial-elsewhere-77.exr");
  const std::string fresh = Path(".f.0002.exr.partial-elsewhere-78.exr");
  const std::string other = Path(".g.0001.exr.partial-elsewhere-79.exr");
  for (const std::string& name : {old_one, fresh, other}) std::ofstream(name) << "cut short";
  ASSERT_EQ(Shell("touch -d '-20 minutes' " + old_one + " " + other), "");
  const CommandResult resume =
      Pantoglide("render " + Path("in.mp4") + " " + Path("f.####.exr") + " --frames 0-2 --resume");
  ASSERT_EQ(resume.status, 0) << resume.output;
  EXPECT_NE(resume.output.find("removed 1 unfinished file"), std::string::npos) << resume.output;
  EXPECT_FALSE(fs::exists(old_one));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(other));
}

// Limits the system or an encoder sets are said with their reason, before
// rendering where they can be known, and leave nothing behind.
void ExpectSaidAndNothingLeft(const std::string& line, const std::string& expected,
                              const fs::path& dir) {
  const std::string said = Shell(line);
  EXPECT_NE(said.find(expected), std::string::npos) << said;
  EXPECT_EQ(said.find("libpng"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(dir / "o.png") || fs::exists(dir / "o.mp4")) << said;
  EXPECT_FALSE(AnyPartial(dir)) << said;
}

TEST_F(Cli, LimitsAreSaidWithTheirReason) {
  // x264 takes no side over 16384 pixels.
  WriteRgba(Path("wide.png"), 16386, 2, Picture8(16386, 2), OIIO::TypeDesc::UINT8);
  ExpectSaidAndNothingLeft(
      std::string(ZQ_PANTOGLIDE) + " render " + Path("wide.png") + " " + Path("o.mp4"),
      "o.mp4: H.264 takes at most 16384 pixels a side, and the frames are "
      "16386x2",
      dir_);
  // A BT.709 video's values into TIFF frames, which hold no such tag: said.
  ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=24 -frames:v 2 "
                  "-color_trc bt709 -color_primaries bt709 -colorspace bt709 " +
                  Path("bt709.mp4")),
            "");
  const CommandResult tiff = Pantoglide("render " + Path("bt709.mp4") + " " + Path("t.####.tif"));
  ASSERT_EQ(tiff.status, 0) << tiff.output;
  EXPECT_NE(tiff.output.find("TIFF holds no colour tag; the frames keep the video's BT.709 values"),
            std::string::npos)
      << tiff.output;
  const CommandResult png = Pantoglide("render " + Path("bt709.mp4") + " " + Path("p.####.png"));
  EXPECT_EQ(png.output.find("holds no colour tag"), std::string::npos) << png.output;
}

// The sanitizers' runtimes need descriptors of their own under so low a
// limit: this runs in the plain builds.
#ifndef ZQ_SANITIZED
TEST_F(Cli, RunningOutOfFileDescriptorsIsSaid) {
  WriteRgba(Path("in.png"), 8, 8, Picture8(8, 8), OIIO::TypeDesc::UINT8);
  ASSERT_EQ(
      Shell("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=24 -frames:v 4 " + Path("in.mp4")),
      "");
  auto with_limit = [&](int descriptors, const std::string& args) {
    return "bash -c 'ulimit -n " + std::to_string(descriptors) + "; exec " + ZQ_PANTOGLIDE +
           " render " + args + "'";
  };
  ExpectSaidAndNothingLeft(with_limit(5, Path("in.png") + " " + Path("o.png")),
                           "in.png: not a readable image (Too many open files)", dir_);
  ExpectSaidAndNothingLeft(with_limit(7, Path("in.mp4") + " " + Path("o.mp4")),
                           "cannot start ffmpeg: no pipe (Too many open files)", dir_);
}
#endif

// Ctrl-C during one long frame (4000x4000 float, blurred over 64 samples on
// one thread, on the baseline set: tens of seconds of work) stops it within
// a few rows, not at its end.
TEST_F(Cli, CtrlCStopsALongFrame) {
  const std::vector<float> noise = [] {
    std::vector<float> v(std::size_t{4000} * 4000 * 4);
    unsigned seed = 7;
    for (float& f : v) {
      f = static_cast<float>((seed = seed * 1103515245u + 12345u) >> 8) / 16777216.0f;
    }
    return v;
  }();
  WriteRgba(Path("big.exr"), 4000, 4000, noise, OIIO::TypeDesc::FLOAT);
  // On the baseline instruction set, which every processor has, the frame
  // stays long: the widest kernels render it in about a second, less than
  // the test waits before Ctrl-C.
  setenv("PANTOGLIDE_ISA", "baseline", 1);
  const Job job({"render", Path("big.exr"), Path("out.exr"), "--speed", "900", "--motion-blur",
                 "--samples", "64", "--threads", "1", "--keep-values"},
                Path("log.txt"));
  unsetenv("PANTOGLIDE_ISA");
  // It renders once it has read the whole file (its read bytes,
  // /proc/PID/io) and made its pixels straight: well within 1.5 s more.
  const auto file_bytes = static_cast<long long>(fs::file_size(Path("big.exr")));
  auto bytes_read = [&] {
    std::ifstream io("/proc/" + std::to_string(job.pid) + "/io");
    for (std::string line; std::getline(io, line);) {
      if (line.rfind("rchar:", 0) == 0) return std::stoll(line.substr(6));
    }
    return 0LL;
  };
  ASSERT_TRUE(WaitFor([&] { return job.CatchesInterrupts() && bytes_read() >= file_bytes; }));
  ::usleep(1500000);
  const auto interrupted = std::chrono::steady_clock::now();
  job.Interrupt();
  EXPECT_EQ(job.Wait(), 130);
  const double answered =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted).count();
#ifdef NDEBUG
  // Unoptimised, freeing the frames byte by byte alone takes seconds.
  EXPECT_LT(answered, 2.0) << "the whole frame takes several seconds";
#else
  static_cast<void>(answered);
#endif
  EXPECT_NE(job.Shell().find("pantoglide: interrupted; nothing written"), std::string::npos)
      << job.Shell();
  EXPECT_FALSE(fs::exists(Path("out.exr")));
  EXPECT_FALSE(AnyPartial(dir_));
}
