// The average of a frame's motion-blur samples, pixel by pixel, on
// premultiplied colour: each sample's colour counts by its alpha, so a
// transparent sample adds no colour. The sums are exact for 8- and 16-bit
// pixels (whole numbers in 64 bits), and the average goes back to the
// pixel's own type once, rounded to the nearest value. Identical samples
// give back the sample itself at every depth.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "pantoglide/pixel.h"
#include "pantoglide/shutter.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace pantoglide {
#endif

namespace motion_blur {

// num / den to the nearest whole number, halves up: (2 num + den) / (2 den)
// in whole numbers, for 0 <= num and 1 <= den with 2 num + den below 2^52,
// given `reciprocal`, 1 / (2 den) as a double. The double product of
// a = 2 num + den and the reciprocal is a / (2 den) within two roundings,
// a relative error below 2^-51, so it is off by less than one for any
// quotient below 2^50: truncated, it is the whole quotient or one either
// side of it, and one step, checked in whole numbers, makes it exact.
template <typename Whole>
constexpr Whole NearestQuotient(Whole num, Whole den, double reciprocal) {
  const Whole a = 2 * num + den;
  const Whole b = 2 * den;
  auto q = static_cast<Whole>(static_cast<double>(a) * reciprocal);
  if (q * b > a) {
    --q;
  } else if ((q + 1) * b <= a) {
    ++q;
  }
  return q;
}

#if defined(__SSE2__)
// An 8-bit pixel's four nearest quotients at once, in float lanes: alpha's
// (2 sum_a + n) / (2 n) over n samples and each colour's
// (2 sum_c + sum_a) / (2 sum_a), truncated, as NearestQuotient gives them.
// Exact: with sums of at most 64 samples, sum_c <= 255 sum_a and
// sum_a <= 255 × 64, each numerator is below 511 × 16320 < 2^24 and each
// denominator at most 32640, so both are floats exactly. Where the real
// quotient is a whole number k, the division gives k; elsewhere it lies
// strictly between k and k + 1, at least 1 / 32640 > 2^-15 below k + 1,
// where float's spacing is at most 2^-16 (quotients stay below 256): the
// correctly rounded quotient is at least k and below k + 1, and truncates
// to k. A colour over alpha 0 has sums 0, and divides 0 by 1 instead.
inline void NearestPixel8(const std::int32_t* sum, std::int32_t samples, Pixel8* out) {
  const __m128i sums = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum));
  const __m128i dens = _mm_castps_si128(_mm_move_ss(_mm_castsi128_ps(_mm_shuffle_epi32(sums, 0)),
                                                    _mm_castsi128_ps(_mm_cvtsi32_si128(samples))));
  const __m128i twice = _mm_add_epi32(dens, dens);
  const __m128i divisors = _mm_sub_epi32(twice, _mm_cmpeq_epi32(twice, _mm_setzero_si128()));
  const __m128i numerators = _mm_add_epi32(_mm_add_epi32(sums, sums), dens);
  const __m128i whole =
      _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(numerators), _mm_cvtepi32_ps(divisors)));
  const __m128i words = _mm_packs_epi32(whole, whole);
  const auto bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
  std::memcpy(out, &bytes, sizeof(bytes));
}

// A 16-bit pixel's four nearest quotients, two at a time in double lanes,
// as NearestQuotient gives them. Exact: each numerator (2 sum + den) lies
// below 2^52 and each denominator at most 2 × 32768 × 64 = 2^22, so both
// are doubles exactly; where the real quotient is not a whole number k it
// lies at least 2^-22 below k + 1, where double's spacing (quotients stay
// below 2^16) is 2^-37, so the correctly rounded quotient truncates to k.
inline void NearestPixel16(const std::int64_t* sum, std::int64_t samples, Pixel16* out) {
  const std::int64_t alpha = sum[0];
  auto numerator = [&](int lane) { return static_cast<double>(2 * sum[lane] + alpha); };
  const double colour_den = alpha == 0 ? 1.0 : static_cast<double>(2 * alpha);
  const __m128d alpha_red =
      _mm_div_pd(_mm_set_pd(numerator(1), static_cast<double>(2 * alpha + samples)),
                 _mm_set_pd(colour_den, static_cast<double>(2 * samples)));
  const __m128d green_blue =
      _mm_div_pd(_mm_set_pd(numerator(3), numerator(2)), _mm_set1_pd(colour_den));
  const __m128i whole =
      _mm_unpacklo_epi64(_mm_cvttpd_epi32(alpha_red), _mm_cvttpd_epi32(green_blue));
  // 0 .. 32768 as 16 bits: shifted into the signed range, packed, shifted back.
  const __m128i packed = _mm_xor_si128(
      _mm_packs_epi32(_mm_sub_epi32(whole, _mm_set1_epi32(32768)), _mm_setzero_si128()),
      _mm_set1_epi16(-32768));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
}
#endif

// Whether the lanes above are built: SSE2 is on every x86-64 processor.
#if defined(__SSE2__)
inline constexpr bool kAverageLanes = true;
#else
inline constexpr bool kAverageLanes = false;
#endif

// What a pixel's channels sum in: whole numbers for integer channels, double
// for float ones. 8-bit sums stay below 2^23 (255 x 255 x 64 samples), so a
// frame's sums take half the memory.
template <typename Pixel>
using SumOf = std::conditional_t<
    std::is_floating_point_v<decltype(Pixel::alpha)>, double,
    std::conditional_t<std::is_same_v<Pixel, Pixel8>, std::int32_t, std::int64_t>>;
static_assert(2LL * 255 * 255 * kMaxSamples + 255 * kMaxSamples <= 0x7FFFFFFF,
              "8-bit sums and their rounding fit 32 bits");
static_assert(2LL * 32768 * 32768 * kMaxSamples + 2LL * 32768 * kMaxSamples < (1LL << 52),
              "16-bit sums and their rounding are exact as doubles");

// One pixel's sums, sum[0 .. 4): alpha, then red, green and blue each times
// alpha, over `samples` samples, as the straight pixel of their average:
// alpha the mean alpha, each colour its alpha-weighted mean (0 where every
// sample is transparent). Whole numbers round to the nearest, halves up;
// floats are one correctly rounded division, then rounded to the channel.
template <typename Pixel>
void AveragePixel(const SumOf<Pixel>* sum, SumOf<Pixel> samples, Pixel* out) {
  using Sum = SumOf<Pixel>;
  using Channel = decltype(Pixel::alpha);
  if constexpr (std::is_same_v<Sum, double> && kAverageLanes) {
#if defined(__SSE2__)
    // Two quotients a division, each correctly rounded and then rounded
    // to float: the same values as one at a time.
    const __m128d alpha = _mm_set1_pd(sum[0]);
    const __m128d alpha_red =
        _mm_div_pd(_mm_loadu_pd(sum), _mm_move_sd(alpha, _mm_set_sd(samples)));
    const __m128d green_blue = _mm_div_pd(_mm_loadu_pd(sum + 2), alpha);
    __m128 quotients = _mm_movelh_ps(_mm_cvtpd_ps(alpha_red), _mm_cvtpd_ps(green_blue));
    // Colour over a summed alpha of 0 is 0 (alpha itself is 0 / n).
    if (sum[0] == 0) quotients = _mm_move_ss(_mm_setzero_ps(), quotients);
    // Alpha first, or last (numpy's order).
    if constexpr (offsetof(Pixel, alpha) != 0) {
      quotients = _mm_shuffle_ps(quotients, quotients, _MM_SHUFFLE(0, 3, 2, 1));
    }
    _mm_storeu_ps(reinterpret_cast<float*>(out), quotients);
#endif
  } else if constexpr (std::is_same_v<Sum, double>) {
    out->alpha = static_cast<Channel>(sum[0] / samples);
    out->red = sum[0] == 0 ? Channel{0} : static_cast<Channel>(sum[1] / sum[0]);
    out->green = sum[0] == 0 ? Channel{0} : static_cast<Channel>(sum[2] / sum[0]);
    out->blue = sum[0] == 0 ? Channel{0} : static_cast<Channel>(sum[3] / sum[0]);
  } else if constexpr (std::is_same_v<Pixel, Pixel8> && kAverageLanes) {
#if defined(__SSE2__)
    NearestPixel8(sum, static_cast<std::int32_t>(samples), out);
#endif
  } else if constexpr (std::is_same_v<Pixel, Pixel16> && kAverageLanes) {
#if defined(__SSE2__)
    NearestPixel16(sum, samples, out);
#endif
  } else {
    // One division for the colours' common denominator.
    out->alpha = static_cast<Channel>(
        NearestQuotient(sum[0], samples, 1.0 / static_cast<double>(2 * samples)));
    if (sum[0] == 0) {
      out->red = out->green = out->blue = Channel{0};
      return;
    }
    const double reciprocal = 1.0 / static_cast<double>(2 * sum[0]);
    out->red = static_cast<Channel>(NearestQuotient(sum[1], sum[0], reciprocal));
    out->green = static_cast<Channel>(NearestQuotient(sum[2], sum[0], reciprocal));
    out->blue = static_cast<Channel>(NearestQuotient(sum[3], sum[0], reciprocal));
  }
}

// Adds one pixel of a sample to its sums, in the order above.
template <typename Pixel>
void AddToSums(const Pixel& p, SumOf<Pixel>* sum) {
  using Sum = SumOf<Pixel>;
  const Sum a = static_cast<Sum>(p.alpha);
  sum[0] += a;
  sum[1] += static_cast<Sum>(p.red) * a;
  sum[2] += static_cast<Sum>(p.green) * a;
  sum[3] += static_cast<Sum>(p.blue) * a;
}

// A whole frame's sums, sample by sample: the blur's reference, which the
// host's own per-pixel render uses.
template <typename Pixel>
class BlurAverage {
  using Sum = SumOf<Pixel>;

 public:
  explicit BlurAverage(std::size_t pixels) : sums_(4 * pixels, Sum{0}) {}

  // Adds one sample of the frame.
  void Add(const Pixel* pixels) {
    AddPixels(pixels, 0, sums_.size() / 4);
    CountSample();
  }

  // Adds pixels first .. first + count - 1 of a sample, from
  // pixels[0 .. count): bands of a frame may add theirs on their own threads
  // at once. CountSample then counts the sample, once.
  void AddPixels(const Pixel* pixels, std::size_t first, std::size_t count) {
    Sum* sum = sums_.data() + 4 * first;
    for (std::size_t i = 0; i < count; ++i, sum += 4) AddToSums(pixels[i], sum);
  }
  void CountSample() { ++samples_; }

  // Back to no samples, to sum the next pixels in the same memory.
  void Clear() {
    std::fill(sums_.begin(), sums_.end(), Sum{0});
    samples_ = 0;
  }

  // The average of everything added, as straight colour and alpha.
  void Result(Pixel* pixels) const { ResultPixels(0, sums_.size() / 4, pixels); }

  // Pixels first .. first + count - 1 of the average into pixels[0 .. count).
  void ResultPixels(std::size_t first, std::size_t count, Pixel* pixels) const {
    const Sum* sum = sums_.data() + 4 * first;
    for (std::size_t i = 0; i < count; ++i, sum += 4) AveragePixel(sum, samples_, pixels + i);
  }

 private:
  std::vector<Sum> sums_;  // per pixel: alpha, then red, green, blue times alpha
  Sum samples_ = 0;
};

}  // namespace motion_blur

}  // namespace pantoglide
