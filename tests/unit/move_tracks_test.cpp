// The controls over time: the interpolation kinds against worked values,
// the key syntax every front end reads, and keyed frames, blurred or not,
// rendered by the core from the tracks themselves.
#include "pantoglide/move_tracks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "pantoglide/blur_average.h"
#include "pantoglide/fixed_angle.h"
#include "pantoglide/key_syntax.h"
#include "pantoglide/render_request.h"
#include "test_worlds.h"

using namespace pantoglide;

namespace {

TEST(MoveTracks, InterpolationKindsGiveTheWorkedValues) {
  // Keys at 1 s (value 10) and 3 s (value 30), leaving the first by each kind.
  const struct {
    Interpolation kind;
    double seconds;
    double expected;
  } cases[] = {
      {Interpolation::kLinear, 0.0, 10.0},  // before the first key: its value
      {Interpolation::kLinear, 1.0, 10.0},  // on a key: its value
      {Interpolation::kLinear, 1.5, 15.0},  // u = 1/4
      {Interpolation::kLinear, 2.0, 20.0},  // u = 1/2
      {Interpolation::kLinear, 3.0, 30.0},  // the last key
      {Interpolation::kLinear, 9.0, 30.0},  // after it: its value
      {Interpolation::kHold, 2.9, 10.0},    // held until the next key
      {Interpolation::kHold, 3.0, 30.0},    // which takes over at its time
      {Interpolation::kEase, 1.5, 13.125},  // 3u^2 - 2u^3 at u = 1/4 is 0.15625
      {Interpolation::kEase, 2.0, 20.0},    // symmetric: half way at u = 1/2
      {Interpolation::kEase, 2.5, 26.875},  // 0.84375 at u = 3/4
  };
  for (const auto& c : cases) {
    const Track track({Key{1.0, 10.0, c.kind}, Key{3.0, 30.0, Interpolation::kLinear}});
    EXPECT_DOUBLE_EQ(track.ValueAt(c.seconds), c.expected)
        << "kind " << static_cast<int>(c.kind) << " at " << c.seconds << " s";
  }
  EXPECT_EQ(Track(7.5).ValueAt(100.0), 7.5) << "one key is a constant";
  EXPECT_FALSE(Track(7.5).Animated());
}

TEST(MoveTracks, TheMoveAtATimeIsWhatTheHostHandsTheEffect) {
  MoveTracks tracks;
  tracks.distance = Track({Key{0.0, 0.0}, Key{2.0, 8.0}});
  tracks.direction_degrees = Track({Key{0.0, 0.0, Interpolation::kEase}, Key{2.0, 360.0}});
  tracks.speed = Track(12.0);
  tracks.tiling = Track({Key{0.0, TILING_REPEAT}, Key{1.0, TILING_MIRROR}});
  // 1.5 s as 36/24: Distance 6, Direction 303.75 degrees (ease at u = 3/4),
  // Tiling Mirror since 1 s.
  const FrameMove at = MoveAt(tracks, 36, 24);
  EXPECT_EQ(at.distance, 6.0);
  EXPECT_EQ(at.direction_fixed, 303.75 * 65536);
  EXPECT_EQ(at.speed, 12.0);
  EXPECT_EQ(at.tiling, TILING_MIRROR);
  EXPECT_EQ(at.time_value, 36);
  EXPECT_EQ(at.time_scale, 24u);
  // Direction to the nearest 1/65536 degree, halves away from zero: 1.5 /
  // 65536 degrees at 1 s of a linear turn from 0 to 3 / 65536 in 2 s.
  tracks.direction_degrees = Track({Key{0.0, 0.0}, Key{2.0, -3.0 / 65536}});
  EXPECT_EQ(MoveAt(tracks, 1, 1).direction_fixed, -2);
  // A scale of 0 reads as 1; a tiling without keys is the effect's default.
  tracks.tiling = Track();
  EXPECT_EQ(MoveAt(tracks, 2, 0).distance, 8.0);
  EXPECT_EQ(MoveAt(tracks, 2, 0).tiling, TILING_REPEAT);
  EXPECT_TRUE(tracks.Moves());
  EXPECT_FALSE((MoveTracks{Track(3.0), Track(90.0), Track(0.0), Track(1.0)}.Moves()));
}

TEST(KeySyntax, TracksAndTheWordsForWhatIsWrong) {
  const struct {
    Setting setting;
    const char* text;
    std::vector<Key> keys;  // when accepted
    const char* problem;    // when not
  } cases[] = {
      {Setting::kDistance, "10.5", {{0.0, 10.5, Interpolation::kHold}}, ""},
      {Setting::kDistance,
       "0@0,240@2s:ease,300@60f:hold",
       {{0.0, 0.0, Interpolation::kLinear},
        {2.0, 240.0, Interpolation::kEase},
        {2.5, 300.0, Interpolation::kHold}},  // 60 frames at 24 fps
       ""},
      {Setting::kTiling,
       "repeat@0,Mirror@1:hold",
       {{0.0, TILING_REPEAT, Interpolation::kLinear}, {1.0, TILING_MIRROR, Interpolation::kHold}},
       ""},
      {Setting::kDistance, "abc", {}, "'abc' is not a finite decimal number"},
      {Setting::kDistance, "0x10", {}, "'0x10' is not a finite decimal number"},
      {Setting::kDistance, "40000", {}, "40000 is outside -30000 to 30000 pixels"},
      {Setting::kDistance, "0@0,5", {}, "'5' needs a time: VALUE@TIME, as in 240@2s"},
      {Setting::kDistance, "0@", {}, "a key has no time after '@'"},
      {Setting::kDistance, "0@1:ease:hold", {}, "'0@1:ease:hold' has more than one ':'"},
      {Setting::kDistance, "0@1:wobble", {}, "'wobble' is not linear, hold or ease"},
      {Setting::kDistance, "0@2,1@1", {}, "the keys' times must increase ('1@1')"},
      {Setting::kDirection,
       "40000@1",
       {},
       "40000 degrees is beyond what the effect's angle holds (about ±32768)"},
      {Setting::kTiling, "wrap", {}, "'wrap' is not off, repeat, mirror or slide"},
      {Setting::kTiling,
       "off@0:ease,repeat@1",
       {},
       "a menu has no in-betweens, so its keys always hold (no :ease)"},
  };
  for (const auto& c : cases) {
    Track track(99.0);
    const std::string problem = ParseTrackText(c.setting, c.text, 24, 1, &track);
    EXPECT_EQ(problem, c.problem) << c.text;
    if (!problem.empty()) {
      EXPECT_EQ(track.ValueAt(0.0), 99.0) << c.text << ": the track is left as it was";
      continue;
    }
    ASSERT_EQ(track.keys().size(), c.keys.size()) << c.text;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(track.keys()[i].seconds, c.keys[i].seconds) << c.text << " key " << i;
      EXPECT_EQ(track.keys()[i].value, c.keys[i].value) << c.text << " key " << i;
      EXPECT_EQ(track.keys()[i].to_next, c.keys[i].to_next) << c.text << " key " << i;
    }
  }
}

// A keyed, blurred frame from RenderFrame against the reference: each of
// the shutter's samples rendered alone at the move its tracks give at the
// sample's time, and averaged whole.
template <typename Pixel>
void ExpectKeyedBlurIsTheAverageOfItsSamples() {
  constexpr int kWidth = 53, kHeight = 37;
  TestWorld<Pixel> layer(kWidth, kHeight);
  std::mt19937 rng(11);
  SampleDepth depth = SampleDepth::k8;
  if constexpr (std::is_same_v<Pixel, Pixel8>) {
    auto* samples = reinterpret_cast<std::uint8_t*>(layer.pixels.data());
    for (std::size_t i = 0; i < 4 * layer.pixels.size(); ++i) samples[i] = rng() & 255;
  } else if constexpr (std::is_same_v<Pixel, Pixel16>) {
    depth = SampleDepth::k16;
    auto* samples = reinterpret_cast<std::uint16_t*>(layer.pixels.data());
    for (std::size_t i = 0; i < 4 * layer.pixels.size(); ++i) samples[i] = rng() % 32769;
  } else {
    depth = SampleDepth::kFloat;
    auto* samples = reinterpret_cast<float*>(layer.pixels.data());
    for (std::size_t i = 0; i < 4 * layer.pixels.size(); ++i) {
      samples[i] = static_cast<float>(rng() % 1001) / 1000.0f;
    }
  }
  MoveTracks tracks;
  tracks.distance = Track({Key{0.0, 0.0, Interpolation::kEase}, Key{1.0, 40.0}});
  tracks.direction_degrees = Track({Key{0.0, 30.0}, Key{2.0, 210.0}});
  tracks.speed = Track(0.0);
  tracks.tiling = Track({Key{0.0, TILING_MIRROR}, Key{0.5, TILING_REPEAT}});
  const motion_blur::Shutter shutter{270, -90, 7};
  // Frame 12 at 24 fps: the shutter spans the Tiling key at 0.5 s.
  RenderRequest request;
  request.move.time_value = 12;
  request.move.time_scale = 24;
  request.tracks = &tracks;
  request.blur = BlurRequest{shutter, 24, 1};
  request.layout = PixelLayout{depth};
  request.source = layer.world;
  TestWorld<Pixel> blurred(kWidth, kHeight);
  request.output = blurred.world;
  request.threads = 3;
  ASSERT_EQ(RenderFrame(request), RenderOutcome::kRendered);

  motion_blur::BlurAverage<Pixel> average(layer.pixels.size());
  for (int i = 0; i < shutter.samples; ++i) {
    const motion_blur::SampleTime t = motion_blur::SampleTimeOf(12, 24, 24, 1, shutter, i);
    RenderRequest one;
    one.move = MoveAt(tracks, t.value, t.scale);
    one.layout = request.layout;
    one.source = layer.world;
    TestWorld<Pixel> sample(kWidth, kHeight);
    one.output = sample.world;
    ASSERT_EQ(RenderFrame(one), RenderOutcome::kRendered);
    average.Add(sample.pixels.data());
  }
  TestWorld<Pixel> expected(kWidth, kHeight);
  average.Result(expected.pixels.data());
  EXPECT_EQ(0, std::memcmp(blurred.pixels.data(), expected.pixels.data(),
                           blurred.pixels.size() * sizeof(Pixel)));
}

TEST(MoveTracks, AKeyedBlurredFrameIsTheAverageOfItsSamplesAtEveryDepth) {
  ExpectKeyedBlurIsTheAverageOfItsSamples<Pixel8>();
  ExpectKeyedBlurIsTheAverageOfItsSamples<Pixel16>();
  ExpectKeyedBlurIsTheAverageOfItsSamples<PixelFloat>();
}

TEST(MoveTracks, AFrameWithoutBlurTakesItsControlsAtItsTime) {
  TestWorld<Pixel8> layer(31, 17);
  for (std::size_t i = 0; i < layer.pixels.size(); ++i) {
    layer.pixels[i] = Pixel8{static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(i),
                             static_cast<std::uint8_t>(i * 5), static_cast<std::uint8_t>(i * 7)};
  }
  MoveTracks tracks;
  tracks.distance = Track({Key{0.0, 0.0}, Key{1.0, 10.0}});
  tracks.direction_degrees = Track(90.0);
  tracks.speed = Track(0.0);
  tracks.tiling = Track(TILING_REPEAT);
  auto render = [&](const RenderRequest& base) {
    RenderRequest r = base;
    r.layout = PixelLayout{SampleDepth::k8};
    r.source = layer.world;
    TestWorld<Pixel8> out(31, 17);
    r.output = out.world;
    EXPECT_EQ(RenderFrame(r), RenderOutcome::kRendered);
    return out.pixels;
  };
  RenderRequest keyed;
  keyed.move.time_value = 3;  // 0.75 s: Distance 7.5 to the right
  keyed.move.time_scale = 4;
  keyed.move.distance = 1000.0;  // not read: the tracks give the controls
  keyed.tracks = &tracks;
  RenderRequest fixed;
  fixed.move.distance = 7.5;
  fixed.move.direction_fixed = 90 * 65536;
  fixed.move.tiling = TILING_REPEAT;
  const std::vector<Pixel8> a = render(keyed), b = render(fixed);
  EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(Pixel8)));
}

}  // namespace
