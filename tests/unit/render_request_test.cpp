// The core's one render entry: programs' pixel layouts in and out, padded
// rows, an output in the source's own memory, and the blur rule.
#include "pantoglide/render_request.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/frame_render.h"

using namespace pantoglide;

namespace {

// Checks both directions against values worked by hand, for 8-bit and full-range 16-bit samples,
// and then that a layout already in the effect's form passes through unchanged.
TEST(PixelLayouts, SamplesTurnIntoTheEffectsAndBack) {
  // Three pixels, so that the lanes' pairs leave one for the plain loop.
  const std::uint8_t rgba8[] = {1, 2, 3, 4, 10, 20, 30, 40, 255, 0, 128, 7};
  std::uint8_t argb8[12];
  ToEffectPixels(rgba8, PixelLayout{SampleDepth::k8, ChannelOrder::kRgba}, 3, argb8);
  const std::uint8_t want8[] = {4, 1, 2, 3, 40, 10, 20, 30, 7, 255, 0, 128};
  EXPECT_EQ(0, std::memcmp(argb8, want8, sizeof(want8)));
  FromEffectPixelsInPlace(argb8, PixelLayout{SampleDepth::k8, ChannelOrder::kRgba}, 3);
  EXPECT_EQ(0, std::memcmp(argb8, rgba8, sizeof(rgba8)));

  // In: (v x 32768 + 32767) / 65535; out: min(65535, (h x 65535 + 16384) / 32768).
  const PixelLayout files16{SampleDepth::k16, ChannelOrder::kRgba, Range16::kFull};
  // For example 3 gives (98304 + 32767) / 65535 = 2, and 40000 gives 1310752767 / 65535 = 20000,
  // both rounded down by the integer division.
  const std::uint16_t rgba16[] = {0, 1, 3, 65535, 32767, 65534, 40000, 2, 65535, 0, 1, 32768};
  std::uint16_t argb16[12];
  ToEffectPixels(rgba16, files16, 3, argb16);
  const std::uint16_t want16[] = {32768, 0, 1, 2, 1, 16384, 32767, 20000, 16384, 32768, 0, 1};
  EXPECT_EQ(0, std::memcmp(argb16, want16, sizeof(want16)));
  FromEffectPixelsInPlace(argb16, files16, 3);
  // The trip is not lossless, because 65536 values share 32769 steps: 1 becomes 1 and returns as
  // 2, 3 becomes 2 and returns as 4, 40000 returns as 39999. Both ends, 0 and 65535, come back
  // exactly.
  const std::uint16_t back16[] = {0, 2, 4, 65535, 32768, 65533, 39999, 2, 65535, 0, 2, 32768};
  EXPECT_EQ(0, std::memcmp(argb16, back16, sizeof(back16)));

  // The effect's own layout is left as it is.
  std::uint16_t same[4] = {5, 6, 7, 8};
  FromEffectPixelsInPlace(same, PixelLayout{SampleDepth::k16}, 1);
  EXPECT_EQ(same[0], 5);
  EXPECT_EQ(same[3], 8);
}

// Every 16-bit sample through the widest lanes, SSE2's and the plain loop
// (16387 pixels: 4096 groups of four, a pair and one), against the
// per-sample conversions, in channel order.
TEST(PixelLayouts, EverySixteenBitSampleThroughEveryLane) {
  const PixelLayout files16{SampleDepth::k16, ChannelOrder::kRgba, Range16::kFull};
  constexpr std::size_t kPixels = 16387;
  std::vector<std::uint16_t> rgba(4 * kPixels);
  // The multiplier is odd, so the low 16 bits run through all 65536 values before any repeats. The
  // 65548 samples therefore cover every value, with 12 to spare.
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint16_t>(i * 40503u);
  std::vector<std::uint16_t> argb(rgba.size());
  ToEffectPixels(rgba.data(), files16, kPixels, argb.data());
  for (std::size_t p = 0; p < kPixels; ++p) {
    for (int c = 0; c < 4; ++c) {
      // Channel c of RGBA moves to place (c + 1) % 4 of ARGB: red from 0 to 1, and alpha from 3
      // round to 0.
      ASSERT_EQ(argb[4 * p + (c + 1) % 4], Wide16ToPixel16(rgba[4 * p + c])) << p << " " << c;
    }
  }
  std::vector<std::uint16_t> in_place = rgba;  // as the command reads a video's frames
  ToEffectPixels(in_place.data(), files16, kPixels, in_place.data());
  EXPECT_EQ(in_place, argb);
  std::vector<std::uint16_t> back = rgba;  // every value, also beyond the effect's 32768
  // The same numbers are now read as if they were ARGB effect samples. Those above 32768 must
  // clamp rather than wrap: 40000 works out as 79999 and has to come back as 65535.
  FromEffectPixelsInPlace(back.data(), files16, kPixels);
  for (std::size_t p = 0; p < kPixels; ++p) {
    for (int c = 0; c < 4; ++c) {
      ASSERT_EQ(back[4 * p + c], Pixel16ToWide16(rgba[4 * p + (c + 1) % 4])) << p << " " << c;
    }
  }
}

// 8-bit pixels through the widest lanes and the plain loop (1027 pixels:
// groups of eight and three more), every byte value in every channel:
// alpha moves to the front and back again.
TEST(PixelLayouts, EightBitPixelsThroughEveryLane) {
  const PixelLayout files8{SampleDepth::k8, ChannelOrder::kRgba};
  constexpr std::size_t kPixels = 1027;
  std::vector<std::uint8_t> rgba(4 * kPixels);
  // Channel c of pixel p gets 29p + 7c modulo 256. As 29 is odd, any 256 pixels in a row take each
  // channel through every byte value, and neighbouring channels differ by 7, so a swapped pair is
  // noticed.
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 4);
  std::vector<std::uint8_t> argb(rgba.size());
  ToEffectPixels(rgba.data(), files8, kPixels, argb.data());
  for (std::size_t p = 0; p < kPixels; ++p) {
    const std::uint8_t* in = &rgba[4 * p];
    const std::uint8_t want[4] = {in[3], in[0], in[1], in[2]};
    ASSERT_EQ(0, std::memcmp(&argb[4 * p], want, 4)) << p;
  }
  std::vector<std::uint8_t> in_place = rgba;
  // Source and destination are the same memory here, so each group must be read whole before it is
  // written.
  ToEffectPixels(in_place.data(), files8, kPixels, in_place.data());
  EXPECT_EQ(in_place, argb);
  FromEffectPixelsInPlace(argb.data(), files8, kPixels);
  // Unlike the 16-bit case the trip is exact, since 8-bit samples only change places.
  EXPECT_EQ(argb, rgba);
}

constexpr std::int32_t kWidth = 301, kHeight = 211;

// A move that exercises the blend: 10.5 pixels at 30 degrees, the angle being held in 1/65536
// degree. At 7/24 s a speed of 48 adds 14 pixels, making 24.5, while a speed of 0 leaves the
// distance constant over time. Mirror fills the places the layer moves away from.
FrameMove Move(double speed) {
  FrameMove move;
  move.distance = 10.5;
  move.direction_fixed = 30 << 16;
  move.speed = speed;
  move.tiling = TILING_MIRROR;
  move.time_value = 7;
  move.time_scale = 24;
  return move;
}

// An RGBA 8-bit frame in rows padded to 64 bytes, as ffmpeg hands them.
struct PaddedFrame {
  // 301 pixels take 1204 bytes, rounded up to 1216, so each row ends in 12 bytes of padding. This
  // member must stay above bytes, whose initializer uses it.
  std::int64_t rowbytes = (kWidth * 4 + 63) / 64 * 64;
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(rowbytes * kHeight, 0xEE);
  // The view points into this frame's own bytes and is valid only while the frame lives. A copied
  // frame has bytes of its own, so views of the copy never touch the original.
  ImageView View() { return ImageView{bytes.data(), rowbytes, kWidth, kHeight}; }
};

// The frame as RenderLayer makes it of the same pixels in the effect's
// order, turned into RGBA by hand.
std::vector<std::uint8_t> Reference(const PaddedFrame& in, const FrameMove& move,
                                    const BlurRequest* blur) {
  std::vector<Pixel8> layer(static_cast<std::size_t>(kWidth) * kHeight);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      const std::uint8_t* p = in.bytes.data() + y * in.rowbytes + 4 * x;
      // Pixel8 holds alpha first, so the fourth RGBA byte leads. The rows are packed without
      // padding here, which is why the source and output views below use kWidth * 4.
      layer[static_cast<std::size_t>(y) * kWidth + x] = Pixel8{p[3], p[0], p[1], p[2]};
    }
  }
  std::vector<Pixel8> frame(layer.size());
  const ImageView source{layer.data(), kWidth * 4, kWidth, kHeight};
  const ImageView out{frame.data(), kWidth * 4, kWidth, kHeight};
  if (blur != nullptr) {
    // Always one thread, while the test compares it with a request for three, so a match also
    // shows that splitting the work leaves the pixels alone.
    RenderLayerBlurred<Pixel8>(move, blur->rate_num, blur->rate_den, blur->shutter, source, out, 1);
  } else {
    RenderLayer<Pixel8>(move, source, out, 1);
  }
  std::vector<std::uint8_t> rgba;
  for (const Pixel8& p : frame) rgba.insert(rgba.end(), {p.red, p.green, p.blue, p.alpha});
  return rgba;
}

// The frame's pixels without the rows' padding.
std::vector<std::uint8_t> Unpadded(const PaddedFrame& frame) {
  std::vector<std::uint8_t> rgba;
  for (std::int32_t y = 0; y < kHeight; ++y) {
    const std::uint8_t* row = frame.bytes.data() + y * frame.rowbytes;
    rgba.insert(rgba.end(), row, row + 4 * kWidth);
  }
  return rgba;
}

TEST(RenderRequest, RgbaRowsInAndOutAsThePixelsOfTheEffect) {
  PaddedFrame in;
  std::mt19937 rng(5);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < 4 * kWidth; ++x) {
      // Fills only the pixels; the padding keeps its 0xEE, which the last check of the test relies
      // on.
      in.bytes[y * in.rowbytes + x] = static_cast<std::uint8_t>(rng());
    }
  }
  const BlurRequest blur{motion_blur::Shutter{180, -90, 5}, 24, 1};
  for (const bool blurred : {false, true}) {
    for (const bool in_place : {false, true}) {
      // A fresh copy for each round, because rendering in place overwrites its source. The
      // reference is always made from the untouched frame.
      PaddedFrame source = in;
      PaddedFrame separate;
      RenderRequest request;
      request.move = Move(48.0);
      if (blurred) request.blur = blur;
      request.layout = PixelLayout{SampleDepth::k8, ChannelOrder::kRgba};
      request.source = source.View();
      // In place, source and output are views of the same bytes, so pixels already written must
      // not be read again as source.
      request.output = in_place ? source.View() : separate.View();
      request.threads = 3;
      ASSERT_EQ(RenderFrame(request), RenderOutcome::kRendered);
      const PaddedFrame& out = in_place ? source : separate;
      EXPECT_EQ(Unpadded(out), Reference(in, request.move, blurred ? &blur : nullptr))
          << (blurred ? "blurred" : "single") << (in_place ? ", in place" : "");
      // The rows' padding is the caller's.
      EXPECT_EQ(out.bytes[out.rowbytes - 1], in_place ? in.bytes[in.rowbytes - 1] : 0xEE);
    }
  }
}

TEST(RenderRequest, BlursOnlyWhenThatChangesTheFrame) {
  PaddedFrame in;
  for (std::size_t i = 0; i < in.bytes.size(); ++i) in.bytes[i] = static_cast<std::uint8_t>(i * 7);
  const BlurRequest blur{motion_blur::Shutter{180, -90, 4}, 24, 1};
  // Renders the shared input into a new frame each time, so the calls differ only in speed and in
  // whether a blur is asked for.
  auto render = [&](double speed, bool blurred) {
    PaddedFrame out;
    RenderRequest request;
    request.move = Move(speed);
    if (blurred) request.blur = blur;
    request.layout = PixelLayout{SampleDepth::k8, ChannelOrder::kRgba};
    request.source = in.View();
    request.output = out.View();
    EXPECT_EQ(RenderFrame(request), RenderOutcome::kRendered);
    return Unpadded(out);
  };
  // Without speed each of the shutter's samples sees the same move, so the blurred frame has to
  // equal the single one byte for byte. At 48 pixels a second, 2 pixels a frame at 24 fps, the
  // samples differ and so must the result.
  EXPECT_EQ(render(0.0, true), render(0.0, false));
  EXPECT_NE(render(48.0, true), render(48.0, false));
}

// A still prepared once gives every frame the bytes its source gives, in
// every layout the command and the Python module use.
TEST(RenderRequest, APreparedLayerRendersAsItsSource) {
  constexpr std::int32_t kW = 29, kH = 13;
  std::mt19937 rng(9);
  for (const SampleDepth depth : {SampleDepth::k8, SampleDepth::k16, SampleDepth::kFloat}) {
    // Bytes per sample, used both as the stride of the fill loop and for the row length.
    const std::size_t sample = depth == SampleDepth::k8 ? 1 : depth == SampleDepth::k16 ? 2 : 4;
    std::vector<std::uint8_t> source(kW * kH * 4 * sample);
    for (std::size_t i = 0; i < source.size(); i += sample) {
      // Random bytes would make some floats NaN or infinite, so float samples are drawn from 0 to
      // 1 instead. The integer depths take any bits.
      if (depth == SampleDepth::kFloat) {
        const float v = static_cast<float>(rng() % 1000) / 999.0f;
        std::memcpy(&source[i], &v, 4);
      } else {
        for (std::size_t b = 0; b < sample; ++b) source[i + b] = static_cast<std::uint8_t>(rng());
      }
    }
    const PixelLayout layout{depth, ChannelOrder::kRgba, Range16::kFull};
    const ImageView view{source.data(), static_cast<std::int64_t>(kW * 4 * sample), kW, kH};
    const std::optional<PreparedLayer> prepared = PreparedLayer::Make(view, layout, 2);
    // Make returns an optional, and the renders below dereference it, so the test has to stop here
    // when there is no layer.
    ASSERT_TRUE(prepared);
    for (const bool blurred : {false, true}) {
      auto render = [&](const PreparedLayer* layer) {
        std::vector<std::uint8_t> out(source.size());
        RenderRequest request;
        request.move = Move(blurred ? 48.0 : 0.0);
        if (blurred) request.blur = BlurRequest{motion_blur::Shutter{180, -90, 3}, 24, 1};
        request.layout = layout;
        request.source = view;
        // The source stays set either way; a null pointer here means the frame is rendered from
        // the source directly.
        request.prepared = layer;
        request.output = ImageView{out.data(), view.rowbytes, kW, kH};
        EXPECT_EQ(RenderFrame(request), RenderOutcome::kRendered);
        return out;
      };
      EXPECT_EQ(render(&*prepared), render(nullptr))
          << "depth " << static_cast<int>(depth) << (blurred ? ", blurred" : "");
    }
  }
  // A prepared layer of another layout (depth, or channel order) or size is
  // no request.
  std::vector<std::uint8_t> eight(kW * kH * 4), out(eight.size(), 0xEE);
  const ImageView view{eight.data(), kW * 4, kW, kH};
  const std::optional<PreparedLayer> prepared =
      PreparedLayer::Make(view, PixelLayout{SampleDepth::k8, ChannelOrder::kRgba});
  RenderRequest request;
  // The prepared layer is 8-bit and 29 wide, while this request is 16-bit and 14 wide.
  request.layout = PixelLayout{SampleDepth::k16, ChannelOrder::kRgba, Range16::kFull};
  request.source = ImageView{eight.data(), kW * 8, kW / 2, kH};
  request.output = ImageView{out.data(), kW * 8, kW / 2, kH};
  request.prepared = &*prepared;
  EXPECT_EQ(RenderFrame(request), RenderOutcome::kNotARequest);
  // Now depth and size match again and only the channel order differs, which alone must be enough
  // to refuse.
  request.layout = PixelLayout{SampleDepth::k8, ChannelOrder::kArgb};
  request.source = view;
  request.output = ImageView{out.data(), kW * 4, kW, kH};
  EXPECT_EQ(RenderFrame(request), RenderOutcome::kNotARequest);
  // Holds for both refused requests, as they were given the same output buffer.
  EXPECT_EQ(out, std::vector<std::uint8_t>(out.size(), 0xEE));
}

TEST(RenderRequest, NotARequestWritesNothing) {
  PaddedFrame in, out;
  RenderRequest request;
  request.layout = PixelLayout{SampleDepth::k8, ChannelOrder::kRgba};
  request.source = in.View();
  request.output = out.View();
  // One column narrower than the source: the two sizes must agree.
  request.output.width -= 1;
  EXPECT_EQ(RenderFrame(request), RenderOutcome::kNotARequest);
  // Restores the width, so that the frame rate of 0 / 1 is the only thing wrong with the next
  // request. The speed set with it makes the blur matter.
  request.output.width += 1;
  request.blur = BlurRequest{motion_blur::Shutter{}, 0, 1};
  request.move.speed = 10.0;
  EXPECT_EQ(RenderFrame(request), RenderOutcome::kNotARequest);
  request.blur.reset();
  // The request is valid again, but its memory callback yields nothing. That is reported as its
  // own outcome, so a caller can tell a lack of memory from a malformed request.
  request.layer_memory = [](std::size_t) -> void* { return nullptr; };
  EXPECT_EQ(RenderFrame(request), RenderOutcome::kNoMemory);
  // Checked once after all three failures, padding included: none of them may leave a partly
  // written frame.
  EXPECT_EQ(out.bytes, std::vector<std::uint8_t>(out.bytes.size(), 0xEE));
}

}  // namespace
