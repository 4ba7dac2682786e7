#include "core/motion_blur/sample_fold.h"

#include <cstdint>
#include <cstring>

#include "core/sampling/sampler_choice.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>

namespace pantoglide {
#define ZQ_FOLD_AVX2 1
#else
#define ZQ_FOLD_AVX2 0
#endif

namespace motion_blur {
namespace {

// Pixels [begin, end) one at a time, in AddToSums's and AveragePixel's own
// operations: the reference the lanes below keep to, and their tail.
template <typename Pixel>
void FoldPlain(const Pixel* const* samples, int count, std::size_t begin, std::size_t end,
               bool first, bool last, int total, SumOf<Pixel>* sums, Pixel* out) {
  using Sum = SumOf<Pixel>;
  for (std::size_t i = begin; i < end; ++i) {
    Sum sum[4] = {Sum{0}, Sum{0}, Sum{0}, Sum{0}};
    if (!first) std::memcpy(sum, sums + 4 * i, sizeof(sum));
    for (int k = 0; k < count; ++k) AddToSums(samples[k][i], sum);
    if (last) {
      AveragePixel(sum, static_cast<Sum>(total), out + i);
    } else {
      std::memcpy(sums + 4 * i, sum, sizeof(sum));
    }
  }
}

#if ZQ_FOLD_AVX2
#define ZQ_AVX2 __attribute__((target("avx2")))

// Eight 8-bit pixels a step. Each sample's bytes widen to 16 bits and are
// multiplied by a copy that holds each pixel's alpha in its colours and 1 in
// its alpha (a product of two bytes fits 16 bits unsigned), then widen to
// 32 bits and add: acc[0] holds pixels 0 and 4 (one a 128-bit half, alpha,
// red, green, blue), acc[1] 1 and 5, acc[2] 2 and 6, acc[3] 3 and 7. The
// average is NearestPixel8's, lane for lane, and the packs undo the widening.
ZQ_AVX2 void LoadSums8(const std::int32_t* sums, __m256i* acc) {
  const __m256i p01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums));
  const __m256i p23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + 8));
  const __m256i p45 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + 16));
  const __m256i p67 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + 24));
  acc[0] = _mm256_permute2x128_si256(p01, p45, 0x20);
  acc[1] = _mm256_permute2x128_si256(p01, p45, 0x31);
  acc[2] = _mm256_permute2x128_si256(p23, p67, 0x20);
  acc[3] = _mm256_permute2x128_si256(p23, p67, 0x31);
}
ZQ_AVX2 void StoreSums8(const __m256i* acc, std::int32_t* sums) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums),
                      _mm256_permute2x128_si256(acc[0], acc[1], 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 8),
                      _mm256_permute2x128_si256(acc[2], acc[3], 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 16),
                      _mm256_permute2x128_si256(acc[0], acc[1], 0x31));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 24),
                      _mm256_permute2x128_si256(acc[2], acc[3], 0x31));
}
// Two pixels' quotients, one a 128-bit half: (2 sum + den) / (2 den)
// truncated, den being the sample count for alpha and the summed alpha for
// the colours (a divisor of 1 where that is 0), in float as NearestPixel8
// has them.
ZQ_AVX2 __m256i Nearest8(__m256i acc, __m256i samples) {
  const __m256i den = _mm256_blend_epi32(_mm256_shuffle_epi32(acc, 0), samples, 0x11);
  const __m256i twice = _mm256_add_epi32(den, den);
  const __m256i divisors =
      _mm256_sub_epi32(twice, _mm256_cmpeq_epi32(twice, _mm256_setzero_si256()));
  const __m256i numerators = _mm256_add_epi32(_mm256_add_epi32(acc, acc), den);
  return _mm256_cvttps_epi32(
      _mm256_div_ps(_mm256_cvtepi32_ps(numerators), _mm256_cvtepi32_ps(divisors)));
}
ZQ_AVX2 std::size_t Fold8Avx2(const Pixel8* const* samples, int count, std::size_t pixels,
                              bool first, bool last, int total, std::int32_t* sums, Pixel8* out) {
  const __m256i zero = _mm256_setzero_si256();
  // A pixel's alpha byte into its colours' bytes; its alpha's byte cleared
  // (then set to 1).
  const __m256i alpha_in_colours =
      _mm256_setr_epi8(-1, 0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1, 0, 0, 0, -1, 4, 4,
                       4, -1, 8, 8, 8, -1, 12, 12, 12);
  const __m256i one_in_alpha = _mm256_set1_epi32(1);
  const __m256i n = _mm256_set1_epi32(total);
  std::size_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    __m256i acc[4] = {zero, zero, zero, zero};
    if (!first) LoadSums8(sums + 4 * i, acc);
    for (int k = 0; k < count; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples[k] + i));
      const __m256i m = _mm256_or_si256(_mm256_shuffle_epi8(v, alpha_in_colours), one_in_alpha);
      const __m256i low =
          _mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), _mm256_unpacklo_epi8(m, zero));
      const __m256i high =
          _mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), _mm256_unpackhi_epi8(m, zero));
      acc[0] = _mm256_add_epi32(acc[0], _mm256_unpacklo_epi16(low, zero));
      acc[1] = _mm256_add_epi32(acc[1], _mm256_unpackhi_epi16(low, zero));
      acc[2] = _mm256_add_epi32(acc[2], _mm256_unpacklo_epi16(high, zero));
      acc[3] = _mm256_add_epi32(acc[3], _mm256_unpackhi_epi16(high, zero));
    }
    if (!last) {
      StoreSums8(acc, sums + 4 * i);
      continue;
    }
    const __m256i words01 = _mm256_packus_epi32(Nearest8(acc[0], n), Nearest8(acc[1], n));
    const __m256i words23 = _mm256_packus_epi32(Nearest8(acc[2], n), Nearest8(acc[3], n));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(words01, words23));
  }
  return i;
}

// Four 16-bit pixels a step. Each sample's colours are multiplied by the
// pixel's alpha (and alpha by 1) into 32-bit products from the low and high
// halves of 16-bit multiplies, then widened to 64 bits and added: acc[0]
// holds alpha and red of pixels 0 and 2, acc[1] their green and blue,
// acc[2] and acc[3] the same of pixels 1 and 3. The average is
// NearestPixel16's in four double lanes a pixel.
ZQ_AVX2 void LoadSums16(const std::int64_t* sums, __m256i* acc) {
  const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums));
  const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + 4));
  const __m256i p2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + 8));
  const __m256i p3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + 12));
  acc[0] = _mm256_permute2x128_si256(p0, p2, 0x20);
  acc[1] = _mm256_permute2x128_si256(p0, p2, 0x31);
  acc[2] = _mm256_permute2x128_si256(p1, p3, 0x20);
  acc[3] = _mm256_permute2x128_si256(p1, p3, 0x31);
}
// Pixel `which` (0 .. 3) of the step's sums, as alpha, red, green, blue.
ZQ_AVX2 __m256i PixelSums16(const __m256i* acc, int which) {
  const __m256i& ar = acc[(which & 1) * 2];
  const __m256i& gb = acc[(which & 1) * 2 + 1];
  return which < 2 ? _mm256_permute2x128_si256(ar, gb, 0x20)
                   : _mm256_permute2x128_si256(ar, gb, 0x31);
}
// Whole numbers below 2^52 as doubles, exactly: their bits under the
// exponent of 2^52, less 2^52.
ZQ_AVX2 __m256d ExactDoubles(__m256i whole) {
  const __m256d two_52 = _mm256_set1_pd(0x1p52);
  return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(whole, _mm256_castpd_si256(two_52))),
                       two_52);
}
// A pixel's four quotients as NearestPixel16 forms them: numerators
// 2 sum + den and divisors 2 den, den being the sample count for alpha and
// the summed alpha for the colours (a divisor of 1 where that is 0).
ZQ_AVX2 __m128i Nearest16(__m256i pixel_sums, __m256d samples) {
  const __m256d sums = ExactDoubles(pixel_sums);
  const __m256d den = _mm256_blend_pd(_mm256_permute4x64_pd(sums, 0), samples, 0x1);
  const __m256d numerators = _mm256_add_pd(_mm256_add_pd(sums, sums), den);
  const __m256d twice = _mm256_add_pd(den, den);
  const __m256d divisors = _mm256_blendv_pd(twice, _mm256_set1_pd(1.0),
                                            _mm256_cmp_pd(twice, _mm256_setzero_pd(), _CMP_EQ_OQ));
  return _mm256_cvttpd_epi32(_mm256_div_pd(numerators, divisors));
}
ZQ_AVX2 std::size_t Fold16Avx2(const Pixel16* const* samples, int count, std::size_t pixels,
                               bool first, bool last, int total, std::int64_t* sums, Pixel16* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256d n = _mm256_set1_pd(static_cast<double>(total));
  std::size_t i = 0;
  for (; i + 4 <= pixels; i += 4) {
    __m256i acc[4] = {zero, zero, zero, zero};
    if (!first) LoadSums16(sums + 4 * i, acc);
    for (int k = 0; k < count; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples[k] + i));
      const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0), 0);
      const __m256i m = _mm256_blend_epi16(alpha, ones, 0x11);
      const __m256i low = _mm256_mullo_epi16(v, m);
      const __m256i high = _mm256_mulhi_epu16(v, m);
      const __m256i even = _mm256_unpacklo_epi16(low, high);  // pixels 0 and 2
      const __m256i odd = _mm256_unpackhi_epi16(low, high);   // pixels 1 and 3
      acc[0] = _mm256_add_epi64(acc[0], _mm256_unpacklo_epi32(even, zero));
      acc[1] = _mm256_add_epi64(acc[1], _mm256_unpackhi_epi32(even, zero));
      acc[2] = _mm256_add_epi64(acc[2], _mm256_unpacklo_epi32(odd, zero));
      acc[3] = _mm256_add_epi64(acc[3], _mm256_unpackhi_epi32(odd, zero));
    }
    if (!last) {
      for (int p = 0; p < 4; ++p) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 4 * (i + p)), PixelSums16(acc, p));
      }
      continue;
    }
    // 0 .. 32768 in each lane: the unsigned pack keeps them.
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + i),
        _mm_packus_epi32(Nearest16(PixelSums16(acc, 0), n), Nearest16(PixelSums16(acc, 1), n)));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + i + 2),
        _mm_packus_epi32(Nearest16(PixelSums16(acc, 2), n), Nearest16(PixelSums16(acc, 3), n)));
  }
  return i;
}

// Float pixels two a step, each in four double lanes in its own channel
// order (alpha at lane kAlpha): the products and sums of AddToSums and the
// divisions of AveragePixel, the same operands in the same order.
template <int kAlpha>
ZQ_AVX2 __m256d FloatSumsInPixelOrder(const double* sums) {
  const __m256d sum = _mm256_loadu_pd(sums);  // alpha, red, green, blue
  return kAlpha == 0 ? sum : _mm256_permute4x64_pd(sum, _MM_SHUFFLE(0, 3, 2, 1));
}
template <int kAlpha>
ZQ_AVX2 void StoreFloatSums(__m256d sum, double* sums) {
  _mm256_storeu_pd(sums, kAlpha == 0 ? sum : _mm256_permute4x64_pd(sum, _MM_SHUFFLE(2, 1, 0, 3)));
}
template <int kAlpha>
ZQ_AVX2 __m256d AddFloatSample(__m256d sum, const float* pixel) {
  const __m256d v = _mm256_cvtps_pd(_mm_loadu_ps(pixel));
  const __m256d alpha = _mm256_permute4x64_pd(v, kAlpha * 0x55);
  const __m256d m = _mm256_blend_pd(alpha, _mm256_set1_pd(1.0), 1 << kAlpha);
  return _mm256_add_pd(sum, _mm256_mul_pd(v, m));
}
template <int kAlpha>
ZQ_AVX2 __m128 AverageFloat(__m256d sum, __m256d samples) {
  const __m256d alpha = _mm256_permute4x64_pd(sum, kAlpha * 0x55);
  const __m256d quotients = _mm256_div_pd(sum, _mm256_blend_pd(alpha, samples, 1 << kAlpha));
  // Colour over a summed alpha of 0 is 0; alpha keeps its quotient.
  const __m256d transparent =
      _mm256_and_pd(_mm256_cmp_pd(alpha, _mm256_setzero_pd(), _CMP_EQ_OQ),
                    _mm256_blend_pd(_mm256_castsi256_pd(_mm256_set1_epi64x(-1)),
                                    _mm256_setzero_pd(), 1 << kAlpha));
  return _mm256_cvtpd_ps(_mm256_andnot_pd(transparent, quotients));
}
template <typename Pixel>
ZQ_AVX2 std::size_t FoldFloatAvx2(const Pixel* const* samples, int count, std::size_t pixels,
                                  bool first, bool last, int total, double* sums, Pixel* out) {
  constexpr int kAlpha = offsetof(Pixel, alpha) / sizeof(float);
  const __m256d n = _mm256_set1_pd(static_cast<double>(total));
  std::size_t i = 0;
  for (; i + 2 <= pixels; i += 2) {
    __m256d a = _mm256_setzero_pd();
    __m256d b = _mm256_setzero_pd();
    if (!first) {
      a = FloatSumsInPixelOrder<kAlpha>(sums + 4 * i);
      b = FloatSumsInPixelOrder<kAlpha>(sums + 4 * i + 4);
    }
    for (int k = 0; k < count; ++k) {
      const auto* pixel = reinterpret_cast<const float*>(samples[k] + i);
      a = AddFloatSample<kAlpha>(a, pixel);
      b = AddFloatSample<kAlpha>(b, pixel + 4);
    }
    if (!last) {
      StoreFloatSums<kAlpha>(a, sums + 4 * i);
      StoreFloatSums<kAlpha>(b, sums + 4 * i + 4);
      continue;
    }
    auto* to = reinterpret_cast<float*>(out + i);
    _mm_storeu_ps(to, AverageFloat<kAlpha>(a, n));
    _mm_storeu_ps(to + 4, AverageFloat<kAlpha>(b, n));
  }
  return i;
}
#undef ZQ_AVX2

// The pixels the widest lanes of this processor fold, from the first.
std::size_t FoldLanes(const Pixel8* const* samples, int count, std::size_t pixels, bool first,
                      bool last, int total, std::int32_t* sums, Pixel8* out) {
  return ProcessorHasAvx2() ? Fold8Avx2(samples, count, pixels, first, last, total, sums, out) : 0;
}
std::size_t FoldLanes(const Pixel16* const* samples, int count, std::size_t pixels, bool first,
                      bool last, int total, std::int64_t* sums, Pixel16* out) {
  return ProcessorHasAvx2() ? Fold16Avx2(samples, count, pixels, first, last, total, sums, out) : 0;
}
template <typename Pixel>
std::size_t FoldLanes(const Pixel* const* samples, int count, std::size_t pixels, bool first,
                      bool last, int total, double* sums, Pixel* out) {
  return ProcessorHasAvx2()
             ? FoldFloatAvx2<Pixel>(samples, count, pixels, first, last, total, sums, out)
             : 0;
}
#else
template <typename Pixel>
std::size_t FoldLanes(const Pixel* const*, int, std::size_t, bool, bool, int, SumOf<Pixel>*,
                      Pixel*) {
  return 0;
}
#endif

}  // namespace

template <typename Pixel>
void FoldSamples(const Pixel* const* samples, int count, std::size_t pixels, bool first, bool last,
                 int total, SumOf<Pixel>* sums, Pixel* out) {
  const std::size_t done = FoldLanes(samples, count, pixels, first, last, total, sums, out);
  FoldPlain(samples, count, done, pixels, first, last, total, sums, out);
}

template void FoldSamples<Pixel8>(const Pixel8* const*, int, std::size_t, bool, bool, int,
                                  std::int32_t*, Pixel8*);
template void FoldSamples<Pixel16>(const Pixel16* const*, int, std::size_t, bool, bool, int,
                                   std::int64_t*, Pixel16*);
template void FoldSamples<PixelFloat>(const PixelFloat* const*, int, std::size_t, bool, bool, int,
                                      double*, PixelFloat*);
template void FoldSamples<PixelFloatRgba>(const PixelFloatRgba* const*, int, std::size_t, bool,
                                          bool, int, double*, PixelFloatRgba*);

}  // namespace motion_blur

}  // namespace pantoglide
