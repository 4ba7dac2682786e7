// The command renders through the effect's core by default and through the
// built module with `--engine module`, the way the host calls it: the two
// must write the same bytes for every depth and tiling, blur, keys, windows,
// plate numbering and video.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using namespace cli_support;
namespace fs = std::filesystem;

// Partial alpha and colour under transparent pixels, at each sample type.
void WriteInputs(const std::function<std::string(const std::string&)>& path) {
  constexpr int kWidth = 53, kHeight = 31;
  const std::vector<std::uint8_t> eight = Picture8(kWidth, kHeight);
  WriteRgba(path("in8.png"), kWidth, kHeight, eight, OIIO::TypeDesc::UINT8);
  std::vector<std::uint16_t> sixteen(eight.size());
  std::vector<float> floats(eight.size());
  for (std::size_t i = 0; i < eight.size(); ++i) {
    // Multiplying by 257 maps 0..255 exactly onto 0..65535, and the added i % 251 gives values
    // that are no plain widening of an 8-bit one. The cast wraps modulo 65536: 255 at i = 3 would
    // give 65538, stored as 2.
    sixteen[i] = static_cast<std::uint16_t>(eight[i] * 257 + (i % 251));
    // The range runs from 0 / 200 - 0.1 = -0.1 to 255 / 200 - 0.1 = 1.175, in alpha as well as
    // colour.
    floats[i] = static_cast<float>(eight[i]) / 200.0f - 0.1f;  // some below 0 and above 1
  }
  WriteRgba(path("in16.tif"), kWidth, kHeight, sixteen, OIIO::TypeDesc::UINT16);
  // A float plate whose data window starts at 7,5 inside a larger frame,
  // numbered from 1001.
  for (int n = 1001; n <= 1003; ++n) {
    OIIO::ImageSpec spec(kWidth, kHeight, 4, OIIO::TypeDesc::FLOAT);
    spec.x = 7;
    spec.y = 5;
    // The frame is 73 x 43 and the data window covers x 7 to 59 and y 5 to 35, so there is an
    // empty margin on all four sides.
    spec.full_width = kWidth + 20;
    spec.full_height = kHeight + 12;
    spec.alpha_channel = 3;
    const std::string name = path("plate." + std::to_string(n) + ".exr");
    auto out = OIIO::ImageOutput::create(name);
    std::vector<float> frame = floats;
    // Each frame is 0.01 higher than the one before, so a render that picks the wrong input frame
    // changes the bytes.
    for (float& v : frame) v += static_cast<float>(n - 1001) * 0.01f;
    // A failed ASSERT here returns from WriteInputs only; the calling test goes on and fails at
    // its first render of a missing plate.
    ASSERT_TRUE(out && out->open(name, spec) &&
                out->write_image(OIIO::TypeDesc::FLOAT, frame.data()) && out->close());
  }
}

TEST_F(Cli, TheCoreAndTheModuleWriteTheSameBytes) {
  WriteInputs([&](const std::string& name) { return Path(name); });
  struct Case {
    std::string input, output, options;
  };
  std::vector<Case> cases;
  for (const char* tiling : {"off", "repeat", "mirror", "slide"}) {
    for (const std::string depth : {"8", "16", "32"}) {
      cases.push_back({"in8.png", "d" + depth + tiling + ".exr",
                       " --depth " + depth + " --tiling " + tiling +
                           " --distance 10.37 --direction 203.5 --speed 31 --frame 5"});
    }
    cases.push_back({"in16.tif", std::string("sixteen_") + tiling + ".tif",
                     std::string(" --tiling ") + tiling + " --distance 0.5 --direction 45"});
  }
  cases.push_back({"in8.png", "blur8.png", " --speed 240 --frame 3 --motion-blur --samples 5"});
  cases.push_back({"in16.tif", "blur16.tif",
                   " --speed -90 --direction 33 --frame 2 "
                   "--motion-blur --shutter-angle 270 --depth 16"});
  cases.push_back({"plate.####.exr", "blurred.####.exr",
                   " --speed 75 --direction 120 --tiling mirror --motion-blur --samples 3"});
  cases.push_back({"in8.png", "keys.png",
                   " --distance 0@0,40@1:ease --frame 12 --tiling repeat --motion-blur"});
  // Keys on every control, the Tiling's changing while the shutter is open.
  for (const std::string depth : {"16", "32"}) {
    cases.push_back({"in16.tif", "keys" + depth + "_##.tif",
                     " --depth " + depth +
                         " --distance 3@0:hold,17.5@0.4s,2@1:ease --direction 10@0,200@1"
                         " --speed 0@0,-60@1 --tiling mirror@0,repeat@10f --frames 8-11"
                         " --motion-blur --shutter-angle 300 --samples 6"});
  }
  cases.push_back({"in8.png", "loop_##.png", " --loop 1 --fps 12 --tiling repeat --direction 90"});
  cases.push_back({"plate.####.exr", "plate_out.####.exr", " --distance 6.5 --tiling slide"});
  cases.push_back({"in8.png", "video.mp4", " --frames 0-4 --speed 48 --tiling mirror"});
  // Footage whose frames all differ, several at once: decoded and rendered
  // frames' memory serves the next frames.
  ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=24 -frames:v 12 "
                  "-pix_fmt yuv420p " +
                  Path("clip.mp4")),
            "");
  cases.push_back({"clip.mp4", "clip_##.png", " --distance 2.5 --speed 30 --jobs 3"});
  cases.push_back({"clip.mp4", "clip.mp4", " --distance 2.5 --speed 30 --jobs 3"});
  // At rest (Distance 0, Speed 0: the farm's encode of its frames), the core
  // is not asked and the frames are their layers; the module still renders.
  cases.push_back({"in8.png", "rest8.png", " --motion-blur"});
  cases.push_back({"in16.tif", "rest16.tif", " --direction 30 --tiling off"});
  cases.push_back({"in16.tif", "rest16_at16.tif", " --depth 16"});
  cases.push_back({"in8.png", "rest32.exr", " --depth 32"});
  cases.push_back({"plate.####.exr", "rest.####.exr", " --tiling slide"});
  cases.push_back({"clip.mp4", "rest.mp4", " --jobs 2"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " -> " + c.output + c.options);
    fs::remove_all(Path("core"));
    fs::remove_all(Path("module"));
    fs::create_directories(Path("core"));
    fs::create_directories(Path("module"));
    for (const std::string engine : {"core", "module"}) {
      const CommandResult run =
          Pantoglide("render " + Path(c.input) + " " + Path(engine + "/" + c.output) + c.options +
                     " --engine " + engine);
      ASSERT_EQ(run.status, 0) << run.output;
    }
    std::vector<std::string> names = Names(dir_ / "core");
    std::vector<std::string> module_names = Names(dir_ / "module");
    std::sort(names.begin(), names.end());
    std::sort(module_names.begin(), module_names.end());
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names, module_names);
    for (const std::string& name : names) {
      EXPECT_EQ(FileBytes(Path("core/" + name)), FileBytes(Path("module/" + name))) << name;
    }
  }
}

// A render by the core loads no plug-in: a module that is not there is
// only missed where frames go through it.
TEST_F(Cli, TheCoreNeedsNoModule) {
  WriteInputs([&](const std::string& name) { return Path(name); });
  const std::string nowhere = " --module " + Path("nowhere.so");
  const struct {
    const char* output;
    const char* options;
  } renders[] = {{"keyed.png", " --distance 0@0,20@1:ease --frame 9 --motion-blur"},
                 {"moved.mp4", " --frames 0-3 --speed 30"}};
  for (const auto& r : renders) {
    const CommandResult run =
        Pantoglide("render " + Path("in8.png") + " " + Path(r.output) + r.options + nowhere);
    EXPECT_EQ(run.status, 0) << r.output << ": " << run.output;
  }
  const CommandResult demo = Pantoglide("demo " + Path("demo") + nowhere);
  EXPECT_EQ(demo.status, 0) << demo.output;
  EXPECT_TRUE(fs::exists(Path("demo/contact_sheet.png")));
  const CommandResult module =
      Pantoglide("render " + Path("in8.png") + " " + Path("m.png") + " --engine module" + nowhere);
  EXPECT_EQ(module.status, 2);
  EXPECT_NE(module.output.find("nowhere.so: no such module"), std::string::npos) << module.output;
}

}  // namespace
