#include "pantoglide/pixel_layout.h"

#include <cstring>

#include "core/sampling/sampler_choice.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace pantoglide {
#endif

namespace {

// A pixel's four samples in `order`, into and out of the effect's order.
template <typename Sample>
void ArgbFrom(const Sample* in, ChannelOrder order, Sample* argb) {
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
  const bool widen = layout.depth == SampleDepth::k16 && layout.range16 == Range16::kFull;
  for (std::size_t i = 0; i < count; ++i) {
    Sample argb[4];
    ArgbFrom(from + 4 * i, layout.order, argb);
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
    std::memcpy(argb, pixels + 4 * i, sizeof(argb));
    if constexpr (sizeof(Sample) == 2) {
      if (widen) {
        for (Sample& s : argb) s = Pixel16ToWide16(s);
      }
    }
    ArgbTo(argb, layout.order, pixels + 4 * i);
  }
}

// How many of `count` pixels the widest lanes rotated (below).
std::size_t RotateBytesLanes(const std::uint8_t* from, std::size_t count, std::uint8_t* to,
                             bool to_effect);

// Eight bits: a little-endian word R,G,B,A is A,R,G,B rotated by a byte.
void RgbaToArgb8(const std::uint8_t* from, std::size_t count, std::uint8_t* to) {
  for (std::size_t i = RotateBytesLanes(from, count, to, true); i < count; ++i) {
    std::uint32_t word;
    std::memcpy(&word, from + 4 * i, sizeof(word));
    word = (word << 8) | (word >> 24);
    std::memcpy(to + 4 * i, &word, sizeof(word));
  }
}
void ArgbToRgba8InPlace(std::uint8_t* pixels, std::size_t count) {
  for (std::size_t i = RotateBytesLanes(pixels, count, pixels, false); i < count; ++i) {
    std::uint32_t word;
    std::memcpy(&word, pixels + 4 * i, sizeof(word));
    word = (word >> 8) | (word << 24);
    std::memcpy(pixels + 4 * i, &word, sizeof(word));
  }
}

#if defined(__SSE2__)
// Sixteen bits from files' RGBA, two pixels at a time in SSE2 lanes: each
// pixel's R,G,B,A samples shuffled into A,R,G,B, then Wide16ToPixel16 in
// 32-bit lanes. The results (0 .. 32768) pack as signed 16-bit values
// shifted down by 32768, and the shift is undone by flipping the top bit.
std::size_t WideRgbaToEffect16(const std::uint16_t* rgba, std::size_t count, std::uint16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(32768);
  auto convert = [](__m128i v) {
    const __m128i n = _mm_add_epi32(_mm_slli_epi32(v, 15), _mm_set1_epi32(32767));
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(n, _mm_srli_epi32(n, 16)), _mm_set1_epi32(1)),
                          16);
  };
  std::size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * i));
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 1, 0, 3)),
                            _MM_SHUFFLE(2, 1, 0, 3));
    const __m128i low = _mm_sub_epi32(convert(_mm_unpacklo_epi16(v, zero)), half);
    const __m128i high = _mm_sub_epi32(convert(_mm_unpackhi_epi16(v, zero)), half);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i),
                     _mm_xor_si128(_mm_packs_epi32(low, high), _mm_set1_epi16(-32768)));
  }
  return i;
}

// And back: A,R,G,B shuffled into R,G,B,A, then Pixel16ToWide16 in 32-bit
// lanes, whose cap at 65535 the signed pack's saturation gives.
std::size_t Effect16ToWideRgbaInPlace(std::uint16_t* pixels, std::size_t count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(32768);
  auto convert = [&](__m128i h) {
    const __m128i wide = _mm_srli_epi32(
        _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(h, 16), h), _mm_set1_epi32(16384)), 15);
    return _mm_sub_epi32(wide, half);
  };
  std::size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    auto* at = reinterpret_cast<__m128i*>(pixels + 4 * i);
    __m128i v = _mm_loadu_si128(at);
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 3, 2, 1)),
                            _MM_SHUFFLE(0, 3, 2, 1));
    const __m128i packed =
        _mm_packs_epi32(convert(_mm_unpacklo_epi16(v, zero)), convert(_mm_unpackhi_epi16(v, zero)));
    _mm_storeu_si128(at, _mm_xor_si128(packed, _mm_set1_epi16(-32768)));
  }
  return i;
}

// The same four pixels at a time, in AVX2's two 128-bit halves (its
// shuffles, unpacks and packs work within each half, as SSE2's do).
#define ZQ_AVX2 __attribute__((target("avx2")))
ZQ_AVX2 __m256i WideToEffect16Avx2(__m256i v) {
  const __m256i n = _mm256_add_epi32(_mm256_slli_epi32(v, 15), _mm256_set1_epi32(32767));
  return _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_add_epi32(n, _mm256_srli_epi32(n, 16)), _mm256_set1_epi32(1)), 16);
}
ZQ_AVX2 __m256i Effect16ToWideAvx2(__m256i h) {
  const __m256i wide = _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(h, 16), h), _mm256_set1_epi32(16384)),
      15);
  return _mm256_sub_epi32(wide, _mm256_set1_epi32(32768));
}
ZQ_AVX2 std::size_t WideRgbaToEffect16Avx2(const std::uint16_t* rgba, std::size_t count,
                                           std::uint16_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i half = _mm256_set1_epi32(32768);
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgba + 4 * i));
    v = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, _MM_SHUFFLE(2, 1, 0, 3)),
                               _MM_SHUFFLE(2, 1, 0, 3));
    const __m256i low = _mm256_sub_epi32(WideToEffect16Avx2(_mm256_unpacklo_epi16(v, zero)), half);
    const __m256i high = _mm256_sub_epi32(WideToEffect16Avx2(_mm256_unpackhi_epi16(v, zero)), half);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i),
                        _mm256_xor_si256(_mm256_packs_epi32(low, high), _mm256_set1_epi16(-32768)));
  }
  return i;
}
ZQ_AVX2 std::size_t Effect16ToWideRgbaInPlaceAvx2(std::uint16_t* pixels, std::size_t count) {
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    auto* at = reinterpret_cast<__m256i*>(pixels + 4 * i);
    __m256i v = _mm256_loadu_si256(at);
    v = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, _MM_SHUFFLE(0, 3, 2, 1)),
                               _MM_SHUFFLE(0, 3, 2, 1));
    const __m256i packed = _mm256_packs_epi32(Effect16ToWideAvx2(_mm256_unpacklo_epi16(v, zero)),
                                              Effect16ToWideAvx2(_mm256_unpackhi_epi16(v, zero)));
    _mm256_storeu_si256(at, _mm256_xor_si256(packed, _mm256_set1_epi16(-32768)));
  }
  return i;
}
// Eight bits, eight pixels a step: each pixel's bytes rotated by a shuffle.
ZQ_AVX2 std::size_t RotateBytesAvx2(const std::uint8_t* from, std::size_t count, std::uint8_t* to,
                                    bool to_effect) {
  // R,G,B,A into A,R,G,B, or back.
  const __m256i order =
      to_effect ? _mm256_setr_epi8(3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14, 3, 0, 1, 2,
                                   7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14)
                : _mm256_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12, 1, 2, 3, 0,
                                   5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 4 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 4 * i), _mm256_shuffle_epi8(v, order));
  }
  return i;
}
#undef ZQ_AVX2

// The widest lanes this processor has first, then SSE2's for what is left.
std::size_t WideRgbaToEffect16Lanes(const std::uint16_t* rgba, std::size_t count,
                                    std::uint16_t* out) {
  const std::size_t wide = ProcessorHasAvx2() ? WideRgbaToEffect16Avx2(rgba, count, out) : 0;
  return wide + WideRgbaToEffect16(rgba + 4 * wide, count - wide, out + 4 * wide);
}
std::size_t Effect16ToWideRgbaInPlaceLanes(std::uint16_t* pixels, std::size_t count) {
  const std::size_t wide = ProcessorHasAvx2() ? Effect16ToWideRgbaInPlaceAvx2(pixels, count) : 0;
  return wide + Effect16ToWideRgbaInPlace(pixels + 4 * wide, count - wide);
}
std::size_t RotateBytesLanes(const std::uint8_t* from, std::size_t count, std::uint8_t* to,
                             bool to_effect) {
  return ProcessorHasAvx2() ? RotateBytesAvx2(from, count, to, to_effect) : 0;
}
#else
std::size_t WideRgbaToEffect16Lanes(const std::uint16_t*, std::size_t, std::uint16_t*) { return 0; }
std::size_t Effect16ToWideRgbaInPlaceLanes(std::uint16_t*, std::size_t) { return 0; }
std::size_t RotateBytesLanes(const std::uint8_t*, std::size_t, std::uint8_t*, bool) { return 0; }
#endif

}  // namespace

void ToEffectPixels(const void* from, const PixelLayout& layout, std::size_t count, void* to) {
  switch (layout.depth) {
    case SampleDepth::k8: {
      const auto* in = static_cast<const std::uint8_t*>(from);
      auto* out = static_cast<std::uint8_t*>(to);
      if (layout.order == ChannelOrder::kRgba) {
        RgbaToArgb8(in, count, out);
      } else {
        std::memmove(out, in, 4 * count);
      }
      return;
    }
    case SampleDepth::k16: {
      const auto* in = static_cast<const std::uint16_t*>(from);
      auto* out = static_cast<std::uint16_t*>(to);
      std::size_t done = 0;
      if (layout.order == ChannelOrder::kRgba && layout.range16 == Range16::kFull) {
        done = WideRgbaToEffect16Lanes(in, count, out);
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
  if (IsEffectLayout(layout)) return;
  switch (layout.depth) {
    case SampleDepth::k8:
      ArgbToRgba8InPlace(static_cast<std::uint8_t*>(pixels), count);
      return;
    case SampleDepth::k16: {
      auto* samples = static_cast<std::uint16_t*>(pixels);
      std::size_t done = 0;
      if (layout.order == ChannelOrder::kRgba && layout.range16 == Range16::kFull) {
        done = Effect16ToWideRgbaInPlaceLanes(samples, count);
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
