// The frei0r filter run by real hosts nobody here wrote, ffmpeg and MLT's
// melt, with raw RGBA frames in and out, compared byte for byte with the
// same frames rendered by the compositing host's path in the standalone host.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "frei0r_support.h"
#include "standalone_host/test_pictures.h"

namespace {

namespace fs = std::filesystem;
using standalone_host::Depth;
using standalone_host::Image;

using namespace frei0r_support;

// ffmpeg pads its frames' rows to 64 bytes and passes times in
// milliseconds; the filter finds that it runs in ffmpeg and renders what the
// host renders at any width (257, 1000 and the DCI flat 1998 are padded; 16
// and 48 are not) and with Speed in pixels per second (frame n at n/25 s).
TEST_F(Frei0rHosts, FfmpegMatchesTheHostAtAnyWidthAndTime) {
  const Move moving[] = {
      // 48 px/s as the coarse Speed (0.5 + 48 / 65536), 3.5 px at 45 degrees, Mirror.
      {"0.5|0.125|0.500732421875|0.625|0|0.375|0.25|0.025|0.0546875", 3.5, 45.0, 48.0, 3},
  };
  for (const auto& [width, height] : {std::pair{48, 23}, std::pair{16, 1}, std::pair{257, 5},
                                      std::pair{1000, 3}, std::pair{1998, 2}}) {
    const int frames = 3;
    const Bytes input = Frames(width, height, frames, static_cast<unsigned>(width * height));
    WriteFile(Path("in.rgba"), input);
    std::vector<Move> moves(std::begin(kFixedMoves), std::end(kFixedMoves));
    moves.insert(moves.end(), std::begin(moving), std::end(moving));
    // As PNG frames: ffmpeg's raw video decoder gives frames of such widths no time.
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    ASSERT_EQ(RunWithFilter("ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgba -s " +
                            size + " -i '" + Path("in.rgba") + "' -start_number 0 '" +
                            Path("in_%d.png") + "'"),
              0);
    for (const Move& move : moves) {
      // After a pixel format conversion (to bgra and back, lossless) ffmpeg
      // gives frames no time, and the filter counts them at 25 fps.
      const bool converted = move.speed != 0.0 && width == 257;
      ASSERT_EQ(RunWithFilter("ffmpeg -hide_banner -loglevel error -y -framerate 25 -i '" +
                              Path("in_%d.png") + "' -vf '" +
                              (converted ? "format=bgra,format=rgba," : "") +
                              "frei0r=filter_name=pantoglide:filter_params=" + move.frei0r_values +
                              "' -f rawvideo -pix_fmt rgba '" + Path("out.rgba") + "'"),
                0);
      const Bytes output = ReadFile(Path("out.rgba"));
      ASSERT_EQ(output.size(), input.size()) << size << " " << move.frei0r_values;
      const std::size_t frame_bytes = output.size() / frames;
      for (int n = 0; n < frames; ++n) {
        const Bytes expected = HostFrame(ToImage(input, width, height, n), move, n, 25);
        EXPECT_EQ(Difference(expected, output, n * frame_bytes, width), "")
            << size << " frame " << n << " with " << move.frei0r_values;
      }
    }
  }
}

// Decoded video keeps its times through a pixel format conversion in
// front of the filter (format=rgba, which an H.264 input needs): at 10 fps
// frame n moves as at n/10 s, not as a frame counted at the Frame rate
// parameter's 25 fps would.
TEST_F(Frei0rHosts, FfmpegGivesDecodedVideoItsTimes) {
  constexpr int kWidth = 64, kHeight = 16, kFrames = 3;
  ASSERT_EQ(
      RunWithFilter("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                    "testsrc2=size=64x16:rate=10 -frames:v 3 -c:v libx264 -pix_fmt yuv420p '" +
                    Path("in.mp4") + "'"),
      0);
  // The frames the filter is handed: the video decoded and converted.
  ASSERT_EQ(RunWithFilter("ffmpeg -hide_banner -loglevel error -y -i '" + Path("in.mp4") +
                          "' -vf format=rgba -f rawvideo -pix_fmt rgba '" + Path("in.rgba") + "'"),
            0);
  const Bytes input = ReadFile(Path("in.rgba"));
  ASSERT_EQ(input.size(), std::size_t{kWidth} * kHeight * 4 * kFrames);
  const Move move{"0.5|0.25|0.500732421875|0.375", 0.0, 90.0, 48.0, 2};  // 48 px/s right, Repeat
  ASSERT_EQ(RunWithFilter("ffmpeg -hide_banner -loglevel error -y -i '" + Path("in.mp4") +
                          "' -vf 'format=rgba,frei0r=filter_name=pantoglide:filter_params=" +
                          move.frei0r_values + "' -f rawvideo -pix_fmt rgba '" + Path("out.rgba") +
                          "' 2>&1 | grep -c 'no time' | grep -qx 0"),
            0)
      << "the filter said it was given no time";
  const Bytes output = ReadFile(Path("out.rgba"));
  ASSERT_EQ(output.size(), input.size());
  const std::size_t frame_bytes = output.size() / kFrames;
  for (int n = 0; n < kFrames; ++n) {
    EXPECT_EQ(Difference(HostFrame(ToImage(input, kWidth, kHeight, n), move, n, 10), output,
                         n * frame_bytes, kWidth),
              "")
        << "frame " << n;
  }
}

// The same filter called by a program that is not ffmpeg (this test) gets
// frei0r's own conventions: packed rows, seconds.
TEST_F(Frei0rHosts, OtherCallersKeepFrei0rsConventions) {
  const LoadedFilter filter;
  ASSERT_TRUE(filter.Loaded()) << ::dlerror();
  // 257 pixels a row, 48 px/s to the right, Off: at 0.5 s the picture is 24 px on.
  constexpr int kWidth = 257, kHeight = 3;
  const Bytes input = Frames(kWidth, kHeight, 1, 5);
  void* instance = filter.construct(kWidth, kHeight);
  ASSERT_NE(instance, nullptr);
  double speed = 0.500732421875, tiling = 0.125;
  filter.set_param(instance, &speed, 2);
  filter.set_param(instance, &tiling, 3);
  Bytes output(input.size() + 64, 0xAB);  // beyond the packed frame stays untouched
  filter.update(instance, 0.5, reinterpret_cast<const std::uint32_t*>(input.data()),
                reinterpret_cast<std::uint32_t*>(output.data()));
  filter.destruct(instance);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * kWidth + x) * 4;
      if (x < 24) {
        ASSERT_EQ(output[at + 3], 0) << "uncovered pixel (" << x << "," << y << ")";
      } else {
        const std::size_t from = at - 24 * 4;
        if (input[from + 3] == 0) {  // a transparent pixel's colour is not kept
          ASSERT_EQ(output[at + 3], 0);
          continue;
        }
        ASSERT_TRUE(std::equal(&output[at], &output[at] + 4, &input[from]))
            << "pixel (" << x << "," << y << ") is not the one 24 px to its left";
      }
    }
  }
  EXPECT_EQ(output[input.size()], 0xAB);
  EXPECT_EQ(output.back(), 0xAB);
}

// melt passes each frame's time in seconds (frame / fps), so Speed moves the
// picture there. The host's time for frame n is n ticks of a 25-tick second.
TEST_F(Frei0rHosts, MeltMatchesTheHostOverTime) {
  const Move moving[] = {
      // 48 px/s as the coarse Speed (0.5 + 48 / 65536).
      {"0.5|0.125|0.500732421875|0.625|0|0.375|0.25|0.025|0.0546875", 3.5, 45.0, 48.0, 3},
      // -30 px/s as the fine Speed, below 0: melt passes it on.
      {"0.5|0.75|0.5|0.375|0|0.375|0.25|0.025|0|-0.46875", 0.0, 270.0, -30.0, 2},
      {"0.500152587890625|0.25|0.5|0.875", 10.0, 90.0, 0.0, 4},
  };
  for (const auto& [width, height] : {std::pair{37, 23}, std::pair{20, 9}}) {
    const int frames = 6;
    std::printf("%dx%d: melt frames at n/25 s, the host's at n ticks of 25 a second\n", width,
                height);
    const Bytes input = Frames(width, height, frames, static_cast<unsigned>(width + height));
    WriteFile(Path("in.rgba"), input);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    ASSERT_EQ(RunWithFilter("ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgba -s " +
                            size + " -r 25 -i '" + Path("in.rgba") +
                            "' -c:v rawvideo -pix_fmt rgba '" + Path("in.nut") + "'"),
              0);
    for (const Move& move : moving) {
      std::string properties;
      std::string_view values = move.frei0r_values;
      for (int index = 0; !values.empty(); ++index) {
        const std::size_t bar = std::min(values.find('|'), values.size());
        properties.append(" ").append(std::to_string(index)).append("=");
        properties.append(values.substr(0, bar));
        values.remove_prefix(std::min(bar + 1, values.size()));
      }
      ASSERT_EQ(RunWithFilter("melt -quiet '" + Path("in.nut") + "' -filter frei0r.pantoglide" +
                              properties + " -consumer 'avformat:" + Path("out.nut") +
                              "' vcodec=rawvideo pix_fmt=rgba mlt_image_format=rgba"
                              " > /dev/null 2>&1"),
                0);
      ASSERT_EQ(DecodeToRgba(Path("out.nut"), Path("out.rgba")), 0);
      const Bytes output = ReadFile(Path("out.rgba"));
      const std::size_t frame_bytes = static_cast<std::size_t>(width) * height * 4;
      ASSERT_GE(output.size(), 3 * frame_bytes) << "melt wrote " << output.size() << " bytes";
      ASSERT_LE(output.size(), input.size()) << "melt wrote frames the clip does not have";
      for (std::size_t n = 0; n * frame_bytes < output.size(); ++n) {
        const Bytes expected = HostFrame(ToImage(input, width, height, static_cast<int>(n)), move,
                                         static_cast<A_long>(n), 25);
        EXPECT_EQ(Difference(expected, output, n * frame_bytes, width), "")
            << size << " frame " << n << " (time " << n << "/25 s) with " << move.frei0r_values;
      }
    }
  }
}

#ifdef ZQ_PANTOGLIDE
// Motion blur through melt gives the bytes `pantoglide render --motion-blur`
// writes for the same values: the same sample times at the frame rate the
// filter is given, the same average. Frames carry alpha, so the average's
// weighting by alpha shows.
TEST_F(Frei0rHosts, MeltBlurMatchesTheCommand) {
  const struct {
    const char* rate;
    const char* frei0r_values;  // the four controls, then angle|phase|samples|rate
    const char* command_options;
  } blurred[] = {
      // 3.5 px at 45 degrees + 480 px/s, Mirror; 180 degrees centred, 16 samples.
      {"25", "0.5|0.125|0.50732421875|0.625|0.5|0.375|0.25|0.025|0.0546875",
       "--distance 3.5 --direction 45 --speed 480 --tiling mirror --motion-blur"},
      // 200 degrees, -300 px/s, Repeat; 270 degrees opening at -45, 5 samples.
      {"30000/1001", "0.5|0.5555555555555556|0.49542236328125|0.375|0.75|0.4375|0.078125|0.02997",
       "--direction 200 --speed -300 --tiling repeat --motion-blur --shutter-angle 270 "
       "--shutter-phase -45 --samples 5"},
  };
  constexpr int kWidth = 29, kHeight = 17, kFrames = 5;
  const Bytes input = Frames(kWidth, kHeight, kFrames, 99);
  WriteFile(Path("in.rgba"), input);
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  for (const auto& blur : blurred) {
    SCOPED_TRACE(blur.command_options);
    const std::string raw_in =
        "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgba -s " + size + " -r " +
        blur.rate + " -i '" + Path("in.rgba") + "' ";
    ASSERT_EQ(RunWithFilter(raw_in + "-c:v rawvideo -pix_fmt rgba '" + Path("in.nut") + "'"), 0);
    ASSERT_EQ(RunWithFilter(raw_in + "-start_number 0 '" + Path("in_%d.png") + "'"), 0);
    std::string properties;
    std::string_view values = blur.frei0r_values;
    for (int index = 0; !values.empty(); ++index) {
      const std::size_t bar = std::min(values.find('|'), values.size());
      properties.append(" ").append(std::to_string(index)).append("=");
      properties.append(values.substr(0, bar));
      values.remove_prefix(std::min(bar + 1, values.size()));
    }
    ASSERT_EQ(
        RunWithFilter("melt -quiet '" + Path("in.nut") + "' -filter frei0r.pantoglide" +
                      properties + " -consumer 'avformat:" + Path("out.nut") +
                      "' vcodec=rawvideo pix_fmt=rgba mlt_image_format=rgba > /dev/null 2>&1"),
        0);
    ASSERT_EQ(DecodeToRgba(Path("out.nut"), Path("melt.rgba")), 0);
    ASSERT_EQ(RunWithFilter(std::string(ZQ_PANTOGLIDE) + " render '" + Path("in_#.png") + "' '" +
                            Path("out_#.png") + "' --force --fps " + blur.rate + " " +
                            blur.command_options + " > /dev/null"),
              0);
    ASSERT_EQ(RunWithFilter("ffmpeg -hide_banner -loglevel error -y -i '" + Path("out_%d.png") +
                            "' -f rawvideo -pix_fmt rgba '" + Path("command.rgba") + "'"),
              0);
    const Bytes melt = ReadFile(Path("melt.rgba"));
    const Bytes command = ReadFile(Path("command.rgba"));
    const std::size_t frame_bytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
    ASSERT_EQ(command.size(), input.size());
    ASSERT_GE(melt.size(), 3 * frame_bytes) << "melt wrote " << melt.size() << " bytes";
    for (std::size_t n = 0; n * frame_bytes < melt.size(); ++n) {
      const Bytes expected(command.begin() + static_cast<std::ptrdiff_t>(n * frame_bytes),
                           command.begin() + static_cast<std::ptrdiff_t>((n + 1) * frame_bytes));
      EXPECT_EQ(Difference(expected, melt, n * frame_bytes, kWidth), "") << "frame " << n;
    }
    EXPECT_NE(Bytes(melt.begin(), melt.begin() + static_cast<std::ptrdiff_t>(frame_bytes)),
              Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(frame_bytes)))
        << "the filter moved the picture";
  }
}
#endif  // ZQ_PANTOGLIDE

// The filter called directly, as any frei0r host may call it: frames whose
// time is not a time (ffmpeg without timestamps hands over a huge negative
// number) are counted at the Frame rate parameter's rate, and instances do
// not share anything.
TEST_F(Frei0rHosts, UnusableTimesAndSeveralInstances) {
  const LoadedFilter filter;
  ASSERT_TRUE(filter.Loaded()) << ::dlerror();

  constexpr int kWidth = 21, kHeight = 11;
  const Bytes input = Frames(kWidth, kHeight, 1, 7);
  const auto* in = reinterpret_cast<const std::uint32_t*>(input.data());
  auto render = [&](void* instance, double time) {
    Bytes out(input.size());
    filter.update(instance, time, in, reinterpret_cast<std::uint32_t*>(out.data()));
    return out;
  };
  auto make = [&](const double(&values)[4]) {
    void* instance = filter.construct(kWidth, kHeight);
    for (int i = 0; i < 4; ++i) filter.set_param(instance, const_cast<double*>(&values[i]), i);
    return instance;
  };
  // 3.5 px at 45 degrees, Mirror, 48 px/s; and 10 px right, Repeat, still.
  void* moving = make({0.50005340576171875, 0.125, 0.500732421875, 0.625});
  void* still = make({0.500152587890625, 0.25, 0.5, 0.375});

  const Move moving_move{"", 3.5, 45.0, 48.0, 3};
  EXPECT_EQ(Difference(HostFrame(ToImage(input, kWidth, kHeight, 0), moving_move, 0, 25),
                       render(moving, 0.0), 0, kWidth),
            "");
  // Frames given no time are counted at the Frame rate parameter's 25 fps:
  // the k-th such frame of an instance is at k / 25 s.
  void* counted = make({0.50005340576171875, 0.125, 0.500732421875, 0.625});
  int k = 0;
  for (double unusable : {-9.223372036854776e18, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), 1e300}) {
    EXPECT_EQ(Difference(HostFrame(ToImage(input, kWidth, kHeight, 0), moving_move, k, 25),
                         render(counted, unusable), 0, kWidth),
              "")
        << unusable;
    ++k;
  }
  filter.destruct(counted);
  // Interleaved with the other instance, each renders what it renders alone.
  const Bytes still_alone = render(still, 1.0);
  const Bytes moving_at_one = render(moving, 1.0);
  EXPECT_EQ(Difference(HostFrame(ToImage(input, kWidth, kHeight, 0), moving_move, 25, 25),
                       moving_at_one, 0, kWidth),
            "")
      << "one second at 25 ticks a second";
  EXPECT_EQ(Difference(still_alone, render(still, 2.0), 0, kWidth), "");
  // Six hours into a timeline, beyond 2^31 ticks of 120000 a second, the
  // frame still moves by its own time (it rendered as at time 0).
  EXPECT_EQ(Difference(HostFrame(ToImage(input, kWidth, kHeight, 0), moving_move, 540000, 25),
                       render(moving, 21600.0), 0, kWidth),
            "")
      << "6 h at 25 fps";
  EXPECT_EQ(Difference(HostFrame(ToImage(input, kWidth, kHeight, 0), kFixedMoves[1], 0, 25),
                       still_alone, 0, kWidth),
            "");
  filter.destruct(moving);
  filter.destruct(still);
}

}  // namespace
