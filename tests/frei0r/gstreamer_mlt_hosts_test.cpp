// The frei0r filter in the other Linux hosts users have: GStreamer's
// gst-launch-1.0, the GStreamer Editing Services' ges-launch-1.0 (the engine
// under Pitivi), and an MLT project of the kind the editors built on MLT
// save, written from the filter's own editor description and rendered by
// melt. Each is compared byte for byte with the compositing host's render
// at the times the host passed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "frei0r_support.h"

namespace {

using namespace frei0r_support;

// A GStreamer property line and the move it means (worked out by hand from
// the documented mapping).
struct GstMove {
  const char* properties;
  Move move;
};

const GstMove kGstMoves[] = {
    // Fixed: 10 px (coarse 0.5 + 10/65536), Repeat; -7.25 px (coarse), Slide.
    {"distance=0.500152587890625 direction=0.25 tiling=0.375", {"", 10.0, 90.0, 0.0, 2}},
    {"distance=0.499889373779296875 direction=0.0625 tiling=0.875", {"", -7.25, 22.5, 0.0, 4}},
    // Moving: 3.5 px (fine 3.5/64) + 48 px/s (coarse), Mirror; -16384 px/s,
    // Off; 48 px/s as the fine Speed (0.75 x 64), Repeat.
    {"distance-fine=0.0546875 direction=0.125 speed=0.500732421875 tiling=0.625",
     {"", 3.5, 45.0, 48.0, 3}},
    {"speed=0.25 direction=0.75 tiling=0.125", {"", 0.0, 270.0, -16384.0, 1}},
    {"speed-fine=0.75 direction=0.375", {"", 0.0, 135.0, 48.0, 2}},
};

// GStreamer hands the filter each buffer's timestamp in seconds, cut to
// whole nanoseconds (41666666 ns for frame 1 at 24 fps); the filter's time
// scale of 120000 ticks a second rounds that to the frame's exact time.
TEST_F(Frei0rHosts, GstLaunchMatchesTheHost) {
  for (const auto& [width, height, fps] : {std::tuple{37, 23, 24}, std::tuple{64, 16, 25}}) {
    const int frames = 4;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::printf(
        "gst-launch %s: frame n at its timestamp, n/%d s in nanoseconds; the host's at n "
        "ticks of %d a second\n",
        size.c_str(), fps, fps);
    const Bytes input = Frames(width, height, frames, static_cast<unsigned>(width * fps));
    WriteFile(Path("in.rgba"), input);
    for (const GstMove& gst : kGstMoves) {
      ASSERT_EQ(
          RunWithFilter("gst-launch-1.0 -q filesrc location='" + Path("in.rgba") +
                        "' ! rawvideoparse format=rgba width=" + std::to_string(width) +
                        " height=" + std::to_string(height) + " framerate=" + std::to_string(fps) +
                        "/1 ! frei0r-filter-pantoglide " + gst.properties +
                        " ! filesink location='" + Path("out.rgba") + "' > /dev/null"),
          0)
          << gst.properties;
      const Bytes output = ReadFile(Path("out.rgba"));
      ASSERT_EQ(output.size(), input.size()) << gst.properties;
      const std::size_t frame_bytes = output.size() / frames;
      for (int n = 0; n < frames; ++n) {
        const Bytes expected = HostFrame(ToImage(input, width, height, n), gst.move, n, fps);
        EXPECT_EQ(Difference(expected, output, n * frame_bytes, width), "")
            << size << " frame " << n << " with " << gst.properties;
      }
    }
  }
}

// GES passes the time within the source clip, counted from the clip's
// start in its file (its in-point), and composites the layer over black:
// the frames are opaque, so the composite is the filter's output itself.
TEST_F(Frei0rHosts, GesLaunchMatchesTheHostFromTheInPoint) {
  constexpr int kWidth = 48, kHeight = 30, kFrames = 12;
  Bytes input = Frames(kWidth, kHeight, kFrames, 5);
  for (std::size_t i = 3; i < input.size(); i += 4) input[i] = 255;
  WriteFile(Path("in.rgba"), input);
  ASSERT_EQ(RunWithFilter("ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgba -s " +
                          std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -r 25 -i '" +
                          Path("in.rgba") + "' -c:v ffv1 -pix_fmt bgra '" + Path("in.mkv") + "'"),
            0);
  const Move move{"", 3.5, 45.0, 48.0, 3};
  for (int in_point : {0, 5}) {
    std::printf("ges-launch: clip from frame %d, its frame k at (%d + k)/25 s\n", in_point,
                in_point);
    const std::string render =
        "ges-launch-1.0 --track-types=video --video-caps 'video/x-raw,width=" +
        std::to_string(kWidth) + ",height=" + std::to_string(kHeight) +
        ",framerate=25/1' +clip 'file://" + Path("in.mkv") +
        "' inpoint=" + std::to_string(in_point * 0.04) +
        " duration=0.2 +effect frei0r-filter-pantoglide set-distance-fine 0.0546875 "
        "set-direction 0.125 set-speed 0.500732421875 set-tiling 0.625 -o 'file://" +
        Path("out.mkv") + "' -f 'video/x-matroska:video/x-ffv,ffvversion=1' > /dev/null 2>&1";
    const std::size_t frame_bytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
    std::vector<Bytes> expected;
    for (int k = 0; k < 5; ++k) {
      const int n = in_point + k;
      expected.push_back(HostFrame(ToImage(input, kWidth, kHeight, n), move, n, 25));
    }
    // Now and then GES leaves a frame of the clip out of the file (its own
    // scheduling, whatever the filter), writing fewer frames or the next
    // one in its place (seen: the clip's frame 2, rightly filtered, as the
    // file's frame 1): such a file is rendered again, at most three times
    // in all. Only the last file's frames count, each checked below.
    Bytes output;
    for (int attempt = 1; attempt <= 3; ++attempt) {
      ASSERT_EQ(RunWithFilter(render), 0);
      ASSERT_EQ(DecodeToRgba(Path("out.mkv"), Path("out.rgba")), 0);
      output = ReadFile(Path("out.rgba"));
      bool every_frame = output.size() == 5 * frame_bytes;
      for (int k = 0; k < 5 && every_frame; ++k) {
        every_frame = Difference(expected[k], output, k * frame_bytes, kWidth).empty();
      }
      if (every_frame) break;
      std::printf("ges-launch wrote %zu frames, not the clip's 5 in order; rendering again\n",
                  output.size() / frame_bytes);
    }
    ASSERT_EQ(output.size(), 5 * frame_bytes);
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(Difference(expected[k], output, k * frame_bytes, kWidth), "")
          << "clip frame " << k << " from " << in_point;
    }
  }
}

// The description Kdenlive lists the filter by, as an editor uses it: each
// shown control set in its own units (value = shown / factor), hidden ones
// at their defaults, saved as an MLT project and rendered by melt.
TEST_F(Frei0rHosts, ProjectFromTheEditorDescriptionMatchesTheHost) {
  std::ifstream file(ZQ_FREI0R_DIR "/frei0r_pantoglide.xml");
  ASSERT_TRUE(file) << "the description is built beside the filter";
  std::stringstream text;
  text << file.rdbuf();
  const std::string xml = text.str();
  ASSERT_NE(xml.find("<effect tag=\"frei0r.pantoglide\""), std::string::npos);

  // What an editor user sets, by the labels the description shows.
  const struct {
    const char* label;
    const char* shown;  // a number, or a list entry's name
  } settings[] = {
      {"Distance", "37.5"}, {"Direction", "405"}, {"Speed", "-120"}, {"Tiling", "Mirror"}};
  // More than a turn, as a spin keyed in the editor reaches.
  const Move move{"", 37.5, 405.0, -120.0, 3};

  std::string properties;
  int parameters = 0;
  const std::regex parameter(
      R"re(<parameter type="(\w+)" name="(\d+)" default="([^"]*)"([^>]*)>(?:\s*(?:<paramlistdisplay>[^<]*</paramlistdisplay>\s*)?<name>([^<]*)</name>)?)re");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), parameter);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    ++parameters;
    std::string value = m[3];
    const std::string attributes = m[4];
    for (const auto& setting : settings) {
      if (m[1] == "hidden" || m[5] != setting.label) continue;
      if (m[1] == "list") {
        const std::string list =
            std::regex_replace(attributes, std::regex(R"re(.*paramlist="([^"]*)".*)re"), "$1");
        const std::size_t at = xml.find("<paramlistdisplay>", m.position(0));
        const std::string names =
            xml.substr(at + 18, xml.find("</paramlistdisplay>", at) - at - 18);
        std::stringstream values(list), labels(names);
        for (std::string v, l; std::getline(values, v, ';') && std::getline(labels, l, ',');) {
          if (l == setting.shown) value = v;
        }
      } else {
        const double factor = std::stod(
            std::regex_replace(attributes, std::regex(R"re(.*factor="([^"]*)".*)re"), "$1"));
        char number[32];
        std::snprintf(number, sizeof(number), "%.17g", std::stod(setting.shown) / factor);
        value = number;
      }
    }
    properties += "      <property name=\"" + m[2].str() + "\">" + value + "</property>\n";
  }
  EXPECT_EQ(parameters, 10) << "every parameter of the filter, shown or hidden";

  constexpr int kWidth = 41, kHeight = 19, kFrames = 6;
  const Bytes input = Frames(kWidth, kHeight, kFrames, 11);
  WriteFile(Path("in.rgba"), input);
  ASSERT_EQ(
      RunWithFilter("ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgba -s " +
                    std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -r 25 -i '" +
                    Path("in.rgba") + "' -c:v rawvideo -pix_fmt rgba '" + Path("in.nut") + "'"),
      0);
  std::ofstream(Path("project.mlt"))
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt>\n  <producer id=\"clip\">\n"
         "    <property name=\"resource\">"
      << Path("in.nut") << "</property>\n    <filter mlt_service=\"frei0r.pantoglide\">\n"
      << properties
      << "    </filter>\n  </producer>\n  <playlist id=\"track\">\n"
         "    <entry producer=\"clip\" in=\"0\" out=\"5\"/>\n  </playlist>\n"
         "  <tractor id=\"main\">\n    <multitrack>\n      <track producer=\"track\"/>\n"
         "    </multitrack>\n  </tractor>\n</mlt>\n";
  std::printf("melt project: frame n at n/25 s, the host's at n ticks of 25 a second\n");
  ASSERT_EQ(RunWithFilter("melt -quiet '" + Path("project.mlt") +
                          "' -consumer 'avformat:" + Path("out.nut") +
                          "' vcodec=rawvideo pix_fmt=rgba mlt_image_format=rgba > /dev/null 2>&1"),
            0);
  ASSERT_EQ(DecodeToRgba(Path("out.nut"), Path("out.rgba")), 0);
  const Bytes output = ReadFile(Path("out.rgba"));
  const std::size_t frame_bytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
  ASSERT_GE(output.size(), 3 * frame_bytes);
  for (std::size_t n = 0; n * frame_bytes < output.size(); ++n) {
    const Bytes expected = HostFrame(ToImage(input, kWidth, kHeight, static_cast<int>(n)), move,
                                     static_cast<A_long>(n), 25);
    EXPECT_EQ(Difference(expected, output, n * frame_bytes, kWidth), "") << "frame " << n;
  }
}

}  // namespace
