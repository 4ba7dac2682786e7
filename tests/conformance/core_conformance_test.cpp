// The recorded conformance digests hold for the core's rows too: every
// scenario the core renders (the whole layer at full resolution, as the
// smart pipeline asks for it) has the digest the plug-in's renders have.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/frame_render.h"
#include "pantoglide/pixel.h"
#include "scenarios.h"
#include "standalone_host/test_pictures.h"

using namespace pantoglide;

namespace {

using standalone_host::Depth;
using standalone_host::Image;

// Renders with the core directly, without a host or module, and compares digests by scenario name
// with those read from a file of whitespace-separated name and digest pairs. The test turns each
// eligible request into a FrameMove, renders it at the layer's own depth and formats the digest as
// text for the comparison. An unreadable file yields an empty map, which the test rejects before
// rendering.
std::map<std::string, std::string> RecordedDigests() {
  std::map<std::string, std::string> digests;
  std::ifstream file(ZQ_CONFORMANCE_DIGESTS);
  for (std::string name, digest; file >> name >> digest;) digests[name] = digest;
  return digests;
}

// The view borrows the image's rows, so the image must outlive it. The cast also drops const from
// source layers, which may therefore only be read through their views.
ImageView ViewOf(const Image& image) {
  return ImageView{const_cast<std::uint8_t*>(image.Row(0)),
                   static_cast<std::int64_t>(image.rowbytes()), image.width(), image.height()};
}

TEST(CoreConformance, WholeFramesHaveTheRecordedDigests) {
  const std::map<std::string, std::string> recorded = RecordedDigests();
  ASSERT_FALSE(recorded.empty()) << ZQ_CONFORMANCE_DIGESTS;
  const std::vector<Image> layers = {standalone_host::MakePicture(61, 47, Depth::k8, 11),
                                     standalone_host::MakePicture(61, 47, Depth::k16, 11),
                                     standalone_host::MakePicture(61, 47, Depth::kFloat, 11)};
  int compared = 0;
  for (const conformance::Scenario& s : conformance::Scenarios(layers)) {
    const conformance::FrameRequest& r = s.request;
    // Keeps the smart scenarios with no region and unit denominators; 1/2 and 2/3 scales both drop
    // out here.
    if (!s.smart || r.region || r.downsample_x.den != 1 || r.downsample_y.den != 1) continue;
    FrameMove move;
    move.distance = r.values.distance;
    move.direction_fixed = r.values.direction_fixed;
    move.speed = r.values.speed;
    move.tiling = static_cast<TilingMode>(r.values.tiling);
    move.time_value = r.time.current_time;
    move.time_scale = r.time.time_scale;
    const Image& layer = *r.layer;
    Image frame(layer.width(), layer.height(), layer.depth(), false);
    // The pixel type must match the depth, which the frame takes from its layer, so one of these
    // three branches runs.
    if (layer.depth() == Depth::k8) RenderLayer<Pixel8>(move, ViewOf(layer), ViewOf(frame), 2);
    if (layer.depth() == Depth::k16) RenderLayer<Pixel16>(move, ViewOf(layer), ViewOf(frame), 2);
    if (layer.depth() == Depth::kFloat) {
      RenderLayer<PixelFloat>(move, ViewOf(layer), ViewOf(frame), 2);
    }
    char digest[32];
    std::snprintf(digest, sizeof(digest), "%016" PRIx64, standalone_host::Digest(frame));
    // Stops at an unrecorded name, since at() would throw on it.
    ASSERT_TRUE(recorded.count(s.name)) << s.name;
    EXPECT_EQ(digest, recorded.at(s.name)) << s.name;
    ++compared;
  }
  // Three depths times the tiling modes times three kinds of scenario; without this count, a
  // filter that skipped too much would still pass.
  EXPECT_EQ(compared, 3 * kTilingModeCount * 3) << "bilinear, copy and speed-over-time";
}

}  // namespace
