// The frei0r filter in the other Linux hosts users have: GStreamer's
// gst-launch-1.0, the GStreamer Editing Services' ges-launch-1.0 (the engine
// under Pitivi), and an MLT project of the kind the editors built on MLT
// save, written from the filter's own editor description and rendered by
// melt. Each is compared byte for byte with the compositing host's render
// at the times the host passed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

  ExpectMeltRendersTheMove(properties, "", move);
}

}  // namespace

namespace shotcut {

namespace fs = std::filesystem;

// What a shell command prints.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

// Shotcut's own controls, which its filter descriptions are made of, with a
// stand-in for the one edit menu Shotcut's program provides.
void ShotcutControlsInto(const fs::path& modules) {
  const fs::path controls = modules / "Shotcut" / "Controls";
  fs::create_directories(controls);
  const fs::path system = "/usr/share/shotcut/qml/modules/Shotcut/Controls";
  for (const auto& entry : fs::directory_iterator(system)) {
    if (entry.path().extension() == ".qml") {
      fs::create_symlink(entry.path(), controls / entry.path().filename());
    }
  }
  std::ifstream qmldir(system / "qmldir");
  std::stringstream text;
  text << qmldir.rdbuf() << "EditContextMenu 1.0 EditContextMenu.qml\n";
  std::ofstream(controls / "qmldir") << text.str();
  std::ofstream(controls / "EditContextMenu.qml")
      << "import QtQuick 2.12\nItem {\n    property bool readOnly: false\n"
         "    signal undoTriggered\n    signal redoTriggered\n    signal cutTriggered\n"
         "    signal copyTriggered\n    signal pasteTriggered\n    signal deleteTriggered\n"
         "    signal clearTriggered\n    signal selectAllTriggered\n    function popup() {}\n}\n";
}

// A QML test that loads the filter's ui.qml as Shotcut does (a `filter` to
// set and read), sets each control a user would by its label, and prints
// every property the filter then holds.
constexpr const char* kUiTest = R"(import QtQuick 2.12
import QtTest 1.2

Item {
    width: 500; height: 400
    QtObject {
        id: filter
        property bool isNew: true
        property var values: ({})
        function set(name, value) { values[name] = value }
        function getDouble(name) { return values[name] === undefined ? 0 : values[name] }
    }
    Loader { id: ui; anchors.fill: parent; source: 'ui.qml' }
    TestCase {
        name: 'ShotcutUi'
        when: ui.status !== Loader.Loading
        function control(label) {
            var grid = ui.item.children[0];
            for (var i = 0; i + 1 < grid.children.length; ++i)
                if (grid.children[i].text === label) return grid.children[i + 1];
            fail('no control labelled ' + label);
        }
        function test_a_user_sets_the_move() {
            compare(ui.status, Loader.Ready);
            control('Distance').value = 37.5;
            control('Direction').value = 405;
            control('Speed').value = -120;
            var tiling = control('Tiling');
            tiling.currentIndex = tiling.model.indexOf('Mirror');
            tiling.activated(tiling.currentIndex);
            for (var name in filter.values) console.log('PROPERTY', name, filter.values[name]);
        }
    }
}
)";

}  // namespace shotcut

// Shotcut's controls for the filter (ui.qml, written from its parameter
// table) loaded with Shotcut's own control library, set as a user sets them
// (37.5 px, 405 degrees, -120 px/s, Mirror), saved as Shotcut saves a
// project and rendered by melt: the host's frames.
TEST_F(Frei0rHosts, ShotcutsControlsWriteTheHostsMove) {
  namespace fs = std::filesystem;
  const fs::path dir = Path("shotcut-ui");
  shotcut::ShotcutControlsInto(dir / "modules");
  fs::copy_file(ZQ_FREI0R_DIR "/shotcut/pantoglide/ui.qml", dir / "ui.qml");
  std::ofstream(dir / "tst_ui.qml") << shotcut::kUiTest;
  const std::string said = shotcut::Output(
      "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + dir.string() +
      "' /usr/lib/qt5/bin/qmltestrunner -import modules -input tst_ui.qml 2>&1");
  ASSERT_NE(said.find("Totals: 3 passed, 0 failed"), std::string::npos) << said;
  std::string properties;
  int count = 0;
  const std::regex property(R"re(PROPERTY (\d+) (\S+))re");
  for (auto it = std::sregex_iterator(said.begin(), said.end(), property);
       it != std::sregex_iterator(); ++it) {
    properties +=
        "      <property name=\"" + (*it)[1].str() + "\">" + (*it)[2].str() + "</property>\n";
    ++count;
  }
  EXPECT_EQ(count, 10) << "every parameter of the filter, shown or hidden: " << said;
  std::printf("Shotcut's controls set:\n%s", properties.c_str());
  ExpectMeltRendersTheMove(properties,
                           "      <property name=\"shotcut:filter\">pantoglide</property>\n",
                           Move{"", 37.5, 405.0, -120.0, 3});
}

// Shotcut lists only filters it has a description of, from its own folder
// beside its program: a copy of Shotcut, the filter's description in its
// folder, started without a screen, lists "ZQ Pantoglide".
TEST_F(Frei0rHosts, ShotcutListsTheFilter) {
  namespace fs = std::filesystem;
  const fs::path root = Path("shotcut-app");
  fs::create_directories(root / "bin");
  fs::create_directories(root / "share" / "shotcut" / "qml" / "filters");
  fs::create_directories(root / "home");
  fs::copy_file("/usr/bin/shotcut", root / "bin" / "shotcut");
  const fs::path system = "/usr/share/shotcut";
  for (const auto& entry : fs::directory_iterator(system)) {
    if (entry.path().filename() != "qml") {
      fs::create_symlink(entry.path(), root / "share" / "shotcut" / entry.path().filename());
    }
  }
  for (const auto& entry : fs::directory_iterator(system / "qml")) {
    if (entry.path().filename() != "filters") {
      fs::create_symlink(entry.path(),
                         root / "share" / "shotcut" / "qml" / entry.path().filename());
    }
  }
  const fs::path filters = root / "share" / "shotcut" / "qml" / "filters";
  for (const auto& entry : fs::directory_iterator(system / "qml" / "filters")) {
    fs::create_symlink(entry.path(), filters / entry.path().filename());
  }
  fs::create_directory_symlink(ZQ_FREI0R_DIR "/shotcut/pantoglide", filters / "pantoglide");

  const std::string log = (root / "log.txt").string();
  const std::string program = (root / "bin" / "shotcut").string();
  ASSERT_EQ(std::system(("HOME='" + (root / "home").string() + "' XDG_RUNTIME_DIR='" +
                         (root / "home").string() +
                         "' QT_QPA_PLATFORM=offscreen FREI0R_PATH='" ZQ_FREI0R_DIR
                         ":/usr/lib/frei0r-1' timeout 300 '" +
                         program + "' --noupgrade > '" + log + "' 2>&1 &")
                            .c_str()),
            0);
  auto said = [&] {
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
  bool listed = false;
  for (int waited = 0; waited < 1200 && !listed; ++waited) {  // at most two minutes
    listed = said().find("added filter \"ZQ Pantoglide\"") != std::string::npos;
    if (!listed) ::usleep(100000);
  }
  // Stopped whatever happened; the copy is this test's alone.
  std::system(("pkill -KILL -f '^" + program + "'").c_str());
  EXPECT_TRUE(listed) << said().substr(said().size() > 4000 ? said().size() - 4000 : 0);
  EXPECT_NE(said().find("reading filter metadata \"pantoglide\""), std::string::npos);
}
