// `pantoglide farm` through a real Slurm cluster (started for these tests by
// pantoglide-test-cluster): chunked sequences and videos byte for byte as a local
// render makes them, a failed chunk that Slurm reports and a second
// submission renders alone, and bad input that submits nothing.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_support.h"

namespace {

using namespace cli_support;
namespace fs = std::filesystem;

// The jobs the test cluster still has queued or running.
std::string Queue() { return Shell("squeue --noheader --format='%i %T'"); }

// Waits until the cluster has nothing left to run.
void WaitForJobs() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (!Queue().empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "jobs still queued: " << Queue();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

std::string FrameDigests(const std::string& video) {
  return Shell("ffmpeg -v error -i '" + video + "' -f framemd5 -");
}

// The decoded frames of one kind of stream ("v", "a"), digest by digest.
std::string StreamDigests(const std::string& file, const char* stream) {
  return Shell("ffmpeg -v error -i '" + file + "' -map 0:" + stream + " -f framemd5 -");
}

class Farm : public Cli {
 protected:
  static void SetUpTestSuite() {
    // Run by hand, the tests find the cluster ctest starts.
    ::setenv("SLURM_CONF", ZQ_SLURM_CONF, 0);
  }
};

// A TCP port nothing listens on just now.
int UnusedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

// Where Slurm does not answer, farm says why in one line and leaves no
// folder behind: SLURM_CONF naming no file, and a controller that is down
// (the test cluster's configuration with its controller on a dead port).
TEST_F(Farm, WithoutSlurmOneLineAndNothingLeftBehind) {
  WriteRgba(Path("in.png"), 8, 8, Picture8(8, 8), OIIO::TypeDesc::UINT8);
  std::ifstream live(ZQ_SLURM_CONF);
  const std::string conf((std::istreambuf_iterator<char>(live)), std::istreambuf_iterator<char>());
  std::ofstream(Path("down.conf")) << std::regex_replace(
      conf, std::regex("SlurmctldPort=[0-9]+"), "SlurmctldPort=" + std::to_string(UnusedPort()));
  const std::string cluster = std::getenv("SLURM_CONF");
  for (const auto& [slurm_conf, said] :
       {std::pair{Path("missing.conf"), std::string("SLURM_CONF names ")},
        std::pair{Path("down.conf"), std::string("Slurm does not answer here (")}}) {
    ::setenv("SLURM_CONF", slurm_conf.c_str(), 1);
    const CommandResult run = Pantoglide("farm " + Path("in.png") + " " + Path("new/out_##.png") +
                                         " --frames 0-3 --speed 10");
    ::setenv("SLURM_CONF", cluster.c_str(), 1);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_EQ(run.output.find("pantoglide: " + said), 0u) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_FALSE(fs::exists(Path("new"))) << "nothing is left behind";
  }
}

TEST_F(Farm, SequenceInChunksEqualsTheLocalRender) {
  WriteRgba(Path("in.png"), 40, 24, Picture8(40, 24), OIIO::TypeDesc::UINT8);
  const std::string move =
      " --frames 0-9 --speed 30 --direction 45 --tiling mirror --motion-blur --samples 4";
  // Into a folder that is made for it, as the nodes will write there.
  const CommandResult submitted =
      Pantoglide("farm " + Path("in.png") + " " + Path("made/far_##.png") + move + " --chunk 3");
  ASSERT_EQ(submitted.status, 0) << submitted.output;
  EXPECT_NE(submitted.output.find("4 tasks of up to 3 frames"), std::string::npos)
      << submitted.output;
  EXPECT_TRUE(fs::exists(Path("made/far_##.png.farm/render.sh")))
      << "the job script, beside the output";
  WaitForJobs();
  ASSERT_EQ(Pantoglide("render " + Path("in.png") + " " + Path("local_##.png") + move).status, 0);
  for (int n = 0; n <= 9; ++n) {
    char name[16];
    std::snprintf(name, sizeof(name), "%02d.png", n);
    EXPECT_EQ(FileBytes(Path(std::string("made/far_") + name)),
              FileBytes(Path(std::string("local_") + name)))
        << "frame " << n;
  }
  const CommandResult status = Pantoglide("farm status " + Path("made/far_##.png"));
  EXPECT_NE(status.output.find("done 10, running 0, pending 0, failed 0"), std::string::npos)
      << status.output;

  // Submitting it again finds nothing to do.
  const CommandResult again =
      Pantoglide("farm " + Path("in.png") + " " + Path("made/far_##.png") + move + " --chunk 3");
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.output.find("nothing to submit"), std::string::npos) << again.output;
}

// A clip with sound: the farm's video has the local render's frames and
// its sound, cut from the same moment (frame 5 of the clip).
TEST_F(Farm, VideoWithSoundEqualsTheLocalRender) {
  ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i "
                  "sine=frequency=440:sample_rate=48000 -t 2 -c:v libx264 -pix_fmt yuv420p "
                  "-c:a aac " +
                  Path("clip.mp4")),
            "");
  const std::string move = " --frames 5-34 --speed 30 --tiling mirror --motion-blur --samples 4";
  const CommandResult submitted =
      Pantoglide("farm " + Path("clip.mp4") + " " + Path("farm.mp4") + move + " --chunk 10");
  ASSERT_EQ(submitted.status, 0) << submitted.output;
  EXPECT_EQ(submitted.output.find("without the input's sound"), std::string::npos)
      << submitted.output;
  WaitForJobs();
  ASSERT_TRUE(fs::exists(Path("farm.mp4"))) << Pantoglide("farm status " + Path("farm.mp4")).output;
  const CommandResult local =
      Pantoglide("render " + Path("clip.mp4") + " " + Path("local.mp4") + move);
  ASSERT_EQ(local.status, 0) << local.output;
  for (const char* stream : {"v", "a"}) {
    const std::string farmed = StreamDigests(Path("farm.mp4"), stream);
    EXPECT_NE(farmed.find(','), std::string::npos) << stream << ": " << farmed;
    EXPECT_EQ(farmed, StreamDigests(Path("local.mp4"), stream)) << stream;
  }
}

// A linear plate into a video through a display's view: the encode shows
// the tasks' frames through the same view a local render uses.
TEST_F(Farm, VideoThroughAViewEqualsTheLocalRender) {
  std::ofstream(Path("display.ocio")) << kDisplayConfig;
  OIIO::ImageSpec spec(32, 24, 4, OIIO::TypeDesc::FLOAT);
  std::vector<float> plate(32 * 24 * 4);
  for (std::size_t i = 0; i < plate.size(); ++i) plate[i] = (i % 4 == 3) ? 1.0f : (i % 97) / 40.0f;
  auto out = OIIO::ImageOutput::create(Path("plate.exr"));
  ASSERT_TRUE(out && out->open(Path("plate.exr"), spec) &&
              out->write_image(OIIO::TypeDesc::FLOAT, plate.data()) && out->close());
  const std::string move =
      " --frames 0-5 --speed 30 --tiling repeat --view 'Square Root'"
      " --ocio-config '" +
      Path("display.ocio") + "'";
  const CommandResult submitted =
      Pantoglide("farm " + Path("plate.exr") + " " + Path("farm.mp4") + move + " --chunk 2");
  ASSERT_EQ(submitted.status, 0) << submitted.output;
  WaitForJobs();
  ASSERT_TRUE(fs::exists(Path("farm.mp4"))) << Pantoglide("farm status " + Path("farm.mp4")).output;
  const CommandResult local =
      Pantoglide("render " + Path("plate.exr") + " " + Path("local.mp4") + move);
  ASSERT_EQ(local.status, 0) << local.output;
  EXPECT_NE(local.output.find("Square Root view"), std::string::npos) << local.output;
  EXPECT_EQ(FrameDigests(Path("farm.mp4")), FrameDigests(Path("local.mp4")));
}

TEST_F(Farm, FailedChunkStopsTheEncodeAndResumesAlone) {
  // Nine input frames, each different; the second chunk (frames 4 to 7)
  // loses frame 5 after submission, while the jobs are held.
  for (int n = 0; n < 9; ++n) {
    WriteRgba(Path("in_" + std::to_string(n) + ".png"), 36, 20, Picture8(36 + n, 20),
              OIIO::TypeDesc::UINT8);
  }
  const std::string input = Path("in_#.png");
  const std::string move = " --speed 40 --direction 100 --tiling repeat";
  const CommandResult held =
      Pantoglide("farm " + input + " " + Path("out.mov") + move + " --chunk 4 --sbatch=--hold");
  ASSERT_EQ(held.status, 0) << held.output;
  fs::rename(Path("in_5.png"), Path("kept_5.png"));
  Shell("squeue --noheader --format=%F | sort -u | xargs -r scontrol release");
  WaitForJobs();

  const CommandResult failed = Pantoglide("farm status " + Path("out.mov"));
  EXPECT_NE(failed.output.find("done 5, running 0, pending 0, failed 4"), std::string::npos)
      << failed.output;
  EXPECT_NE(failed.output.find("task 1 of job"), std::string::npos) << failed.output;
  EXPECT_NE(failed.output.find("FAILED (exit 2"), std::string::npos)
      << "Slurm shows the command's exit status: " << failed.output;
  EXPECT_NE(failed.output.find("CANCELLED"), std::string::npos)
      << "the encode never runs: " << failed.output;
  EXPECT_FALSE(fs::exists(Path("out.mov")));
  EXPECT_TRUE(fs::exists(Path("out.mov.farm/frames/frame_000008.tif"))) << "kept for a resume";
  EXPECT_FALSE(fs::exists(Path("out.mov.farm/frames/frame_000004.tif")));
  struct stat before {};
  ::stat(Path("out.mov.farm/frames/frame_000000.tif").c_str(), &before);

  // Repaired and submitted again: one task, for the failed chunk alone.
  fs::rename(Path("kept_5.png"), Path("in_5.png"));
  const CommandResult resumed =
      Pantoglide("farm " + input + " " + Path("out.mov") + move + " --chunk 4");
  ASSERT_EQ(resumed.status, 0) << resumed.output;
  EXPECT_NE(resumed.output.find("1 task of up to 4 frames"), std::string::npos) << resumed.output;
  // The frames already there are not rendered again while the task runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  struct stat during {};
  if (::stat(Path("out.mov.farm/frames/frame_000000.tif").c_str(), &during) == 0) {
    EXPECT_EQ(during.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(during.st_ino, before.st_ino);
  }
  WaitForJobs();
  ASSERT_TRUE(fs::exists(Path("out.mov"))) << Pantoglide("farm status " + Path("out.mov")).output;
  EXPECT_FALSE(fs::exists(Path("out.mov.farm/frames"))) << "the encode removes the frames";
  ASSERT_EQ(Pantoglide("render " + input + " " + Path("local.mov") + move).status, 0);
  const std::string local = FrameDigests(Path("local.mov"));
  int frames = 0;
  std::istringstream lines(local);
  for (std::string line; std::getline(lines, line);) frames += !line.empty() && line[0] != '#';
  EXPECT_EQ(frames, 9) << local;
  EXPECT_EQ(FrameDigests(Path("out.mov")), local);
  EXPECT_NE(Pantoglide("farm status " + Path("out.mov")).output.find("encoded"), std::string::npos);
}

TEST_F(Farm, CancellingLeavesOnlyWholeFrames) {
  // Slow frames (64 blur samples each, one at a time on one thread, a
  // hundred of them: seconds however fast the machine), cancelled once the
  // first is there.
  constexpr int kFrames = 100;
  WriteRgba(Path("in.png"), 800, 600, Picture8(800, 600), OIIO::TypeDesc::UINT8);
  ASSERT_EQ(Pantoglide("farm " + Path("in.png") + " " + Path("c_##.png") + " --frames 0-" +
                       std::to_string(kFrames - 1) +
                       " --chunk 50 --speed 600 --motion-blur --samples 64 --jobs 1 --threads 1")
                .status,
            0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!fs::exists(Path("c_00.png")) && !fs::exists(Path("c_50.png"))) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << Queue();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Shell("squeue --noheader --format=%F | sort -u | xargs -r scancel");
  WaitForJobs();
  int frames = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find("partial"), std::string::npos) << name;
    if (name.rfind("c_", 0) == 0 && entry.is_regular_file()) {
      ++frames;
      EXPECT_EQ(ReadRgba<std::uint8_t>(entry.path().string(), OIIO::TypeDesc::UINT8).size(),
                800u * 600u * 4u)
          << name << " is whole";
    }
  }
  EXPECT_GE(frames, 1);
  EXPECT_LT(frames, kFrames) << "cancelled before the end";
  const CommandResult status = Pantoglide("farm status " + Path("c_##.png"));
  EXPECT_NE(status.output.find("CANCELLED (exit 130"), std::string::npos) << status.output;
  // Cancelled is not failed; a task cancelled before it ran shows no log.
  EXPECT_NE(status.output.find("failed 0, cancelled " + std::to_string(kFrames - frames) + ","),
            std::string::npos)
      << status.output;
  std::istringstream lines(status.output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t log = line.find(": /");
    if (line.find("task ") != std::string::npos && log != std::string::npos) {
      EXPECT_TRUE(fs::exists(line.substr(log + 2))) << line;
    }
  }
}

TEST_F(Farm, BadInputSubmitsNothing) {
  WriteRgba(Path("in.png"), 8, 8, Picture8(8, 8), OIIO::TypeDesc::UINT8);
  const std::string farm =
      "farm " + Path("in.png") + " " + Path("o_##.png") + " --frames 0-3 --speed 5 ";
  const struct {
    std::string prefix, options, message;
  } cases[] = {
      {"", "--partition nowhere", "--partition: 'nowhere' is not a partition of this cluster"},
      {"", "--chunk 0", "--chunk: must be at least 1 frame"},
      {"", "--distance 1e9", "--distance"},
      {"env PATH=/nonexistent ", "", "sbatch is not on the PATH"},
      // A line break would end the job script's comment that shows the
      // submission, and its next line would run on every node.
      {"", "--sbatch=\"$(printf -- '--comment=hi\\ntouch " + Path("ran") + " #')\"",
       "--sbatch: '--comment=hi?touch"},
  };
  for (const auto& c : cases) {
    const std::string command = c.prefix + ZQ_PANTOGLIDE + " " + farm + c.options;
    const std::string out = Shell(command);
    EXPECT_EQ(out.find("pantoglide: " + c.message), 0u) << c.options << ": " << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(std::system((command + " > /dev/null 2>&1").c_str()) >> 8, 2) << c.options;
    EXPECT_FALSE(fs::exists(Path("o_##.png.farm"))) << c.options;
    EXPECT_FALSE(fs::exists(Path("ran"))) << c.options;
    EXPECT_EQ(Queue(), "") << c.options;
  }
  // Too little memory for what was asked (a dry run of two billion tasks
  // under a 4 GB limit) is one line too, not the library's exception.
  const std::string huge = std::string("(ulimit -v 4000000; ") + ZQ_PANTOGLIDE + " farm " +
                           Path("in.png") + " " + Path("o_##########.png") +
                           " --frames 0-2000000000 --chunk 1 --dry-run > /dev/null)";
  const std::string said = Shell(huge);
  EXPECT_EQ(said,
            "pantoglide: not enough memory (the system, or a limit such as ulimit -v, "
            "refused more)\n");
  EXPECT_EQ(std::system((huge + " 2>&1").c_str()) >> 8, 2);
  // A dry run prints the job script and leaves nothing behind, even for a
  // folder that is not there yet.
  const CommandResult dry = Pantoglide("farm " + Path("in.png") + " " + Path("later/o_##.png") +
                                       " --frames 0-3 --speed 5 --chunk 2 --dry-run");
  EXPECT_EQ(dry.status, 0) << dry.output;
  EXPECT_NE(dry.output.find("--frames \"$a-$b\" --resume"), std::string::npos) << dry.output;
  // The core renders the frames: the nodes need no plug-in, unless asked to use it.
  EXPECT_EQ(dry.output.find("module"), std::string::npos) << dry.output;
  const CommandResult through_module =
      Pantoglide("farm " + Path("in.png") + " " + Path("later/o_##.png") +
                 " --frames 0-3 --engine module --dry-run");
  EXPECT_NE(through_module.output.find("--module \"$module\" render"), std::string::npos)
      << through_module.output;
  EXPECT_FALSE(fs::exists(Path("later")));
  EXPECT_EQ(Queue(), "");

  // A float render's video: its frames are float files, encoded at float.
  WriteRgba(Path("deep.tif"), 8, 8, std::vector<float>(8 * 8 * 4, 0.5f), OIIO::TypeDesc::FLOAT);
  const CommandResult deep = Pantoglide("farm " + Path("deep.tif") + " " + Path("deep.mov") +
                                        " --frames 0-3 --speed 5 --dry-run");
  EXPECT_EQ(deep.status, 0) << deep.output;
  EXPECT_NE(deep.output.find("'--output-type=float'"), std::string::npos) << deep.output;
  EXPECT_NE(deep.output.find("'--depth=32'"), std::string::npos) << deep.output;
}

}  // namespace
