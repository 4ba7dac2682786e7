/*
 * Turns runs of pixels from a caller's channel order and 16-bit range into the effect's A,R,G,B
 * samples and back, choosing the path by sample depth. Going in, pixels pass from one buffer to
 * another; going back, they are rewritten where they stand. RGBA in 8 bits and full-range RGBA in
 * 16 bits go through the lanes first, which return how many pixels they did, and a scalar loop
 * continues from that count. The other layouts take the scalar path or a straight copy.
 */
#include "pantoglide/pixel_layout.h"

#include <cstring>

#include "core/layout/layout_lanes.h"

namespace pantoglide {

const LayoutLanes& LayoutLanesFor(InstructionSet set) {
  switch (set) {
    case InstructionSet::kAvx512:
      return kAvx512LayoutLanes;
    case InstructionSet::kAvx2:
      return kAvx2LayoutLanes;
    case InstructionSet::kBaseline:
      break;
  }
  return kBaselineLayoutLanes;
}

namespace {

const LayoutLanes& Lanes() { return LayoutLanesFor(InstructionSetInUse()); }

// A pixel's four samples in `order`, into and out of the effect's order.
template <typename Sample>
void ArgbFrom(const Sample* in, ChannelOrder order, Sample* argb) {
  // R,G,B,A = 10,20,30,40 becomes 40,10,20,30. `argb` must not overlap `in`: the first write would
  // replace the red that the second reads.
  if (order == ChannelOrder::kRgba) {
    argb[0] = in[3];
    argb[1] = in[0];
    argb[2] = in[1];
    argb[3] = in[2];
  } else {
    std::memcpy(argb, in, 4 * sizeof(Sample));
  }
}
template <typename Sample>
void ArgbTo(const Sample* argb, ChannelOrder order, Sample* out) {
  if (order == ChannelOrder::kRgba) {
    out[0] = argb[1];
    out[1] = argb[2];
    out[2] = argb[3];
    out[3] = argb[0];
  } else {
    std::memcpy(out, argb, 4 * sizeof(Sample));
  }
}

// Any layout, a pixel at a time.
template <typename Sample>
void ToEffectPlain(const Sample* from, const PixelLayout& layout, std::size_t count, Sample* to) {
  // The range counts only at 16 bits, so a float layout is never rescaled, whatever its range16
  // says.
  const bool widen = layout.depth == SampleDepth::k16 && layout.range16 == Range16::kFull;
  for (std::size_t i = 0; i < count; ++i) {
    Sample argb[4];
    ArgbFrom(from + 4 * i, layout.order, argb);
    // Decided at compile time so that the float instantiation holds no call to the 16-bit
    // conversion.
    if constexpr (sizeof(Sample) == 2) {
      if (widen) {
        for (Sample& s : argb) s = Wide16ToPixel16(s);
      }
    }
    std::memcpy(to + 4 * i, argb, sizeof(argb));
  }
}
template <typename Sample>
void FromEffectPlain(Sample* pixels, const PixelLayout& layout, std::size_t count) {
  const bool widen = layout.depth == SampleDepth::k16 && layout.range16 == Range16::kFull;
  for (std::size_t i = 0; i < count; ++i) {
    Sample argb[4];
    // The pixel is copied out whole before it is written back to the same place; reordering it
    // directly would overwrite samples still to be read.
    std::memcpy(argb, pixels + 4 * i, sizeof(argb));
    if constexpr (sizeof(Sample) == 2) {
      if (widen) {
        for (Sample& s : argb) s = Pixel16ToWide16(s);
      }
    }
    ArgbTo(argb, layout.order, pixels + 4 * i);
  }
}

// Eight bits: a little-endian word R,G,B,A is A,R,G,B rotated by a byte.
void RgbaToArgb8(const std::uint8_t* from, std::size_t count, std::uint8_t* to) {
  // `true` asks the lanes for this direction, `false` for the way back. In the tail, bytes 10 20
  // 30 40 (hex) load as 0x40302010, rotate to 0x30201040 and are stored as 40 10 20 30.
  for (std::size_t i = Lanes().rotate_bytes(from, count, to, true); i < count; ++i) {
    std::uint32_t word;
    std::memcpy(&word, from + 4 * i, sizeof(word));
    word = (word << 8) | (word >> 24);
    std::memcpy(to + 4 * i, &word, sizeof(word));
  }
}
void ArgbToRgba8InPlace(std::uint8_t* pixels, std::size_t count) {
  for (std::size_t i = Lanes().rotate_bytes(pixels, count, pixels, false); i < count; ++i) {
    std::uint32_t word;
    std::memcpy(&word, pixels + 4 * i, sizeof(word));
    // The opposite rotation: 0x30201040 becomes 0x40302010 again.
    word = (word >> 8) | (word << 24);
    std::memcpy(pixels + 4 * i, &word, sizeof(word));
  }
}

}  // namespace

void ToEffectPixels(const void* from, const PixelLayout& layout, std::size_t count, void* to) {
  switch (layout.depth) {
    case SampleDepth::k8: {
      const auto* in = static_cast<const std::uint8_t*>(from);
      auto* out = static_cast<std::uint8_t*>(to);
      if (layout.order == ChannelOrder::kRgba) {
        RgbaToArgb8(in, count, out);
      } else {
        // Unlike memcpy, memmove allows the two buffers to overlap or be the same.
        std::memmove(out, in, 4 * count);
      }
      return;
    }
    case SampleDepth::k16: {
      const auto* in = static_cast<const std::uint16_t*>(from);
      auto* out = static_cast<std::uint16_t*>(to);
      // Stays 0 for the 16-bit layouts the lanes do not take, so the plain loop then does the
      // whole run. Counts are in pixels, hence the factor of 4 on the sample pointers.
      std::size_t done = 0;
      if (layout.order == ChannelOrder::kRgba && layout.range16 == Range16::kFull) {
        done = Lanes().wide_rgba_to_effect16(in, count, out);
      }
      ToEffectPlain(in + 4 * done, layout, count - done, out + 4 * done);
      return;
    }
    case SampleDepth::kFloat:
      ToEffectPlain(static_cast<const float*>(from), layout, count, static_cast<float*>(to));
      return;
  }
}

void FromEffectPixelsInPlace(void* pixels, const PixelLayout& layout, std::size_t count) {
  // The 8-bit case below rotates without looking at the order, so it relies on this return: pixels
  // already in A,R,G,B would otherwise be scrambled.
  if (IsEffectLayout(layout)) return;
  switch (layout.depth) {
    case SampleDepth::k8:
      ArgbToRgba8InPlace(static_cast<std::uint8_t*>(pixels), count);
      return;
    case SampleDepth::k16: {
      auto* samples = static_cast<std::uint16_t*>(pixels);
      std::size_t done = 0;
      if (layout.order == ChannelOrder::kRgba && layout.range16 == Range16::kFull) {
        done = Lanes().effect16_to_wide_rgba_in_place(samples, count);
      }
      FromEffectPlain(samples + 4 * done, layout, count - done);
      return;
    }
    case SampleDepth::kFloat:
      FromEffectPlain(static_cast<float*>(pixels), layout, count);
      return;
  }
}

}  // namespace pantoglide
