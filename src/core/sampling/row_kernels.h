// Row kernels: a stretch of an output row whose taps lie on consecutive
// source columns, many pixels at a time. Along such a stretch output pixel i reads
// the taps top[i], top[i + 1], bottom[i] and bottom[i + 1] (bottom is the
// next source row, or the row the tiling puts below), so a kernel needs
// only the first taps of the two rows and the count. Each kernel writes the bytes the
// per-pixel functions write for the same positions:
//
// - the exact kernels run the exact blend (exact_lanes.h) on each pixel in
//   turn, the same operations in the same order;
// - the 8-bit float kernel computes a float estimate of each of eight
//   pixels in eight lanes and sends the lanes whose estimate lies near a
//   rounding boundary to the exact blend, as float_lanes8.h does for one
//   pixel, with the same margin; its estimate is formed differently, so
//   here is its own bound.
//
// Why the 8-bit row kernel's bytes are the exact blend's. With u = 2^-24,
// round-to-nearest and no fused multiply-add: each tap's weight is its
// alpha (a whole number, exact) times the frame's float tap weight / 255,
// which is one rounding (u) from the real value, and the product rounds
// again: 2u. A channel (exact) times that weight: 3u. The numerator sums
// four non-negative terms as (t0 + t2) + (t1 + t3), the summed weight its
// four weights the same way; counting 3u for each sum (two would do), the
// numerator is within 6u, the summed weight within 5u, its reciprocal
// 1 / weight (one correctly rounded division) within 6u, and numerator
// times reciprocal within 13u of the real value 255 × the alpha-weighted
// mean, at most 255: within 255 × 13.01u < 1.98e-4. Alpha, the summed weight
// times 255, is within 6.01u × 255 < 9.2e-5. So no estimate exceeds
// 255.0002 and none needs the exact blend's clamp at 255 (its real value
// is at most 255 already), and adding 0.5 below 256 rounds by at most
// 2^-17 < 7.7e-6: every estimate lies within
// 2.06e-4 of the real value plus a half. The exact blend truncates a double
// within 1e-12 of that real value plus a half; where the estimate's
// fraction lies farther than kMargin = 2^-12 (2.44e-4) from a whole number,
// the real value's does too, and both truncate to the same byte. Lanes
// nearer, or whose summed weight is at most kSmallestAlpha (where the exact
// blend's cut-off at 1e-9 could decide), get the exact blend; a summed
// weight of exactly zero means every tap's alpha or weight is zero, which
// the exact blend also reads as transparent. The exhaustive tests check
// every pair of taps on one-axis moves; the random ones every kind of move.
//
// Only samplers.inc includes this, inside a sampler set's own namespace
// and after every header it uses.
#pragma once

template <typename Pixel>
inline void BlendRowExact(const FrameSampling& s, const Pixel* top, const Pixel* bottom,
                          std::int32_t count, Pixel* out) {
  for (std::int32_t i = 0; i < count; ++i) BlendInsideExact(s, top + i, bottom + i, out + i);
}

// The exact blend of a row, for 16-bit and float pixels. With AVX2 each
// pixel's blend is written out in the instructions BlendInsideExact's lanes
// compile to, minus the shuffles the compilers add around them: alpha's
// weight comes from the converted tap's own lane (double(alpha) × weight,
// then × 2^-15 at 16 bits: the same products), alpha's lane of 1 is blended
// in, and the weights stay in registers along a row. Each lane takes the
// same operations in the same order, so the values are the same; this took
// a third off a 4K float frame.
#if ZQ_TARGET_AVX2
template <typename Pixel>
struct ExactLanes;
template <>
struct ExactLanes<PixelFloat> {
  static constexpr int kAlpha = 0;  // alpha's lane: first in the host's order
  static constexpr bool kScaled = false;
  static __m256d Raw(const PixelFloat* p) { return _mm256_cvtps_pd(_mm_loadu_ps(&p->alpha)); }
};
template <>
struct ExactLanes<PixelFloatRgba> {
  static constexpr int kAlpha = 3;  // last in numpy's
  static constexpr bool kScaled = false;
  static __m256d Raw(const PixelFloatRgba* p) { return _mm256_cvtps_pd(_mm_loadu_ps(&p->red)); }
};
template <>
struct ExactLanes<Pixel16> {
  static constexpr int kAlpha = 0;
  static constexpr bool kScaled = true;  // channels and alpha's weight × 2^-15
  static __m256d Raw(const Pixel16* p) {
    return _mm256_cvtepi32_pd(
        _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  }
};

// One tap's term: its units times its alpha's weight.
template <typename Pixel>
inline __m256d ExactTerm(const Pixel* tap, __m256d weight) {
  using Lanes = ExactLanes<Pixel>;
  const __m256d raw = Lanes::Raw(tap);
  __m256d alpha_weight = _mm256_mul_pd(_mm256_permute4x64_pd(raw, 0x55 * Lanes::kAlpha), weight);
  __m256d units = raw;
  if constexpr (Lanes::kScaled) {
    const __m256d inverse = _mm256_set1_pd(PixelTraits<Pixel16>::kInverseMax);
    alpha_weight = _mm256_mul_pd(alpha_weight, inverse);
    units = _mm256_mul_pd(raw, inverse);
  }
  return _mm256_mul_pd(_mm256_blend_pd(units, _mm256_set1_pd(1.0), 1 << Lanes::kAlpha),
                       alpha_weight);
}

template <typename Pixel, bool kEveryTap>
inline void BlendRowExactLanes(const FrameSampling& s, const Pixel* top, const Pixel* bottom,
                               std::int32_t count, Pixel* out) {
  __m256d weight[4];
  bool used[4];
  for (int tap = 0; tap < 4; ++tap) {
    weight[tap] = _mm256_set1_pd(s.tap_weight[tap]);
    used[tap] = kEveryTap || s.tap_weight[tap] > 0.0;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const Pixel* taps[4] = {top + i, top + i + 1, bottom + i, bottom + i + 1};
    __m256d sums = _mm256_setzero_pd();
    for (int tap = 0; tap < 4; ++tap) {
      if (used[tap]) sums = _mm256_add_pd(sums, ExactTerm(taps[tap], weight[tap]));
    }
    StoreBlend(reinterpret_cast<const Doubles4&>(sums), out + i);
  }
}
#endif

// One pixel's exact blend for the float kernels' doubtful lanes: at 16
// bits the lanes above (about 4% of a 16-bit frame's time against
// BlendInsideExact); 8-bit pixels have no such lanes.
template <typename Pixel>
inline void BlendExactForRow(const FrameSampling& s, const Pixel* top, const Pixel* bottom,
                             Pixel* out) {
#if ZQ_TARGET_AVX2
  if constexpr (!std::is_same_v<Pixel, Pixel8>) {
    BlendRowExactLanes<Pixel, false>(s, top, bottom, 1, out);
    return;
  }
#endif
  BlendInsideExact(s, top, bottom, out);
}

template <typename Pixel>
inline void BlendRowExactFast(const FrameSampling& s, const Pixel* top, const Pixel* bottom,
                              std::int32_t count, Pixel* out) {
#if ZQ_TARGET_AVX2
  const bool every_tap = s.tap_weight[0] > 0.0 && s.tap_weight[1] > 0.0 && s.tap_weight[2] > 0.0 &&
                         s.tap_weight[3] > 0.0;
  if (every_tap) {
    BlendRowExactLanes<Pixel, true>(s, top, bottom, count, out);
  } else {
    BlendRowExactLanes<Pixel, false>(s, top, bottom, count, out);
  }
#else
  BlendRowExact(s, top, bottom, count, out);
#endif
}

// Moves along one axis with the table of opaque pairs, as BlendOneAxis8.
inline void BlendRowPairs8(const FrameSampling& s, const Pixel8* top, const Pixel8* bottom,
                           std::int32_t count, Pixel8* out) {
  // The second tap is to the right, or below (pair_offset's choice).
  const Pixel8* second = s.frac_x > 0.0 ? top + 1 : bottom;
  const std::uint8_t* pairs = s.opaque_pairs;
  for (std::int32_t i = 0; i < count; ++i) {
    const Pixel8& a = top[i];
    const Pixel8& b = second[i];
    if (pairs != nullptr && (a.alpha & b.alpha) == 255) {
      out[i] = Pixel8{s.opaque_alpha, pairs[a.red * 256 + b.red], pairs[a.green * 256 + b.green],
                      pairs[a.blue * 256 + b.blue]};
    } else {
      BlendInsideExact(s, top + i, bottom + i, out + i);
    }
  }
}

using Floats8 = float __attribute__((vector_size(32)));
using Ints8 = std::int32_t __attribute__((vector_size(32)));
using Uints8 = std::uint32_t __attribute__((vector_size(32)));

// The same bits, as the other kind of lane.
inline Ints8 AsInts(Uints8 v) {
  Ints8 r;
  std::memcpy(&r, &v, sizeof(r));
  return r;
}
inline Uints8 AsUints(Ints8 v) {
  Uints8 r;
  std::memcpy(&r, &v, sizeof(r));
  return r;
}

// The lanes that are true, as bits. The doubtful lanes of a kernel are
// visited through these, lowest first: where they are common and at random,
// a branch on each lane would be mispredicted often.
// Every lane passed here is a comparison's result or a combination of them
// (0 or all bits set), so each lane's sign bit says it.
inline unsigned LaneBits(Ints8 lanes) {
#if ZQ_TARGET_AVX2
  __m256 signs;
  std::memcpy(&signs, &lanes, sizeof(signs));
  return static_cast<unsigned>(_mm256_movemask_ps(signs));
#endif
  unsigned bits = 0;
  for (int lane = 0; lane < 8; ++lane) bits |= (lanes[lane] != 0 ? 1u : 0u) << lane;
  return bits;
}

// The taps' weights summed as (w0 + w2) + (w1 + w3), and its reciprocal.
// Sums too small to trust (zero among them) take the smallest trusted one's
// reciprocal instead, so that nothing is divided by zero; they go to the
// exact blend anyway.
struct SummedWeight {
  SummedWeight(Floats8 w0, Floats8 w1, Floats8 w2, Floats8 w3, float smallest_trusted)
      : weight((w0 + w2) + (w1 + w3)) {
    const Floats8 smallest = Floats8{} + smallest_trusted;
    reciprocal = 1.0f / (weight > smallest ? weight : smallest);
    too_small = weight <= smallest;
  }
  Floats8 weight, reciprocal;
  Ints8 too_small;
};

// Gives the exact blend's values to a kernel's doubtful lanes: the whole
// pixel where a colour is in doubt or the summed weight too small to trust,
// only alpha where only alpha is (moves of half a pixel put alpha on a half
// in a quarter of the pixels, whose colours are rarely in doubt).
template <typename Pixel>
inline void SettleDoubtfulLanes(const FrameSampling& s, const Pixel* top, const Pixel* bottom,
                                Pixel* out, Ints8 doubtful, Ints8 alpha_doubtful, Floats8 weight) {
  const unsigned whole = LaneBits(doubtful);
  for (unsigned lanes = whole; lanes != 0; lanes &= lanes - 1) {
    const int lane = __builtin_ctz(lanes);
    // A zero float sum means every tap weighs exactly zero: transparent.
    if (weight[lane] == 0.0f) {
      out[lane] = Pixel{};
    } else {
      BlendExactForRow(s, top + lane, bottom + lane, out + lane);
    }
  }
  for (unsigned lanes = LaneBits(alpha_doubtful) & ~whole; lanes != 0; lanes &= lanes - 1) {
    const int lane = __builtin_ctz(lanes);
    if (!ExactAlpha(s, top + lane, bottom + lane, &out[lane].alpha)) {
      BlendExactForRow(s, top + lane, bottom + lane, out + lane);
    }
  }
}

// Eight pixels as 32-bit lanes: alpha in the low byte, then red, green, blue.
inline Uints8 LoadEight(const Pixel8* p) {
  Uints8 v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

#if ZQ_TARGET_AVX2
// ExactAlpha for eight pixels in double lanes, four at a time: each lane
// sums its taps' weighted alphas in tap order (the sum from zero starts
// with the first term itself: 0 + x is x for x >= 0), then clamps, scales
// and rounds as StoreBlend does. `cut` marks the lanes at the transparent
// cut, whose whole pixel is the exact blend's.
struct ExactAlphas {
  Uints8 alpha;
  Ints8 cut;
};
template <typename Pixel, typename TapAlphas, typename Term>
inline ExactAlphas ExactAlphasOf(const TapAlphas (&taps)[4], Term term) {
  constexpr double kFull = PixelTraits<Pixel>::kFull;
  __m128i whole[2];
  __m128i cuts[2];
  for (int half = 0; half < 2; ++half) {
    __m256d sum = term(taps[0], 0, half);
    for (int tap = 1; tap < 4; ++tap) sum = _mm256_add_pd(sum, term(taps[tap], tap, half));
    const __m256d at_cut = _mm256_cmp_pd(sum, _mm256_set1_pd(1e-9), _CMP_LE_OQ);
    cuts[half] = _mm256_cvtpd_epi32(_mm256_and_pd(at_cut, _mm256_set1_pd(-1.0)));
    whole[half] = _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_mul_pd(_mm256_min_pd(sum, _mm256_set1_pd(1.0)), _mm256_set1_pd(kFull)),
                      _mm256_set1_pd(0.5)));
  }
  ExactAlphas r;
  const __m256i alpha = _mm256_set_m128i(whole[1], whole[0]);
  const __m256i cut = _mm256_set_m128i(cuts[1], cuts[0]);
  std::memcpy(&r.alpha, &alpha, sizeof(r.alpha));
  std::memcpy(&r.cut, &cut, sizeof(r.cut));
  return r;
}

// Eight 8-bit pixels' taps' alphas (whole numbers in 32-bit lanes): each
// weighted alpha worked out as the frame's table holds it,
// (alpha × weight) / 255 (four divisions cost less than a gather).
inline ExactAlphas ExactAlphas8(const FrameSampling& s, const Uints8 (&alphas)[4]) {
  return ExactAlphasOf<Pixel8>(alphas, [&](Uints8 tap_alphas, int tap, int half) {
    __m256i lanes;
    std::memcpy(&lanes, &tap_alphas, sizeof(lanes));
    const __m128i four =
        half == 0 ? _mm256_castsi256_si128(lanes) : _mm256_extracti128_si256(lanes, 1);
    return _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(four), _mm256_set1_pd(s.tap_weight[tap])),
                         _mm256_set1_pd(255.0));
  });
}

// Eight 16-bit pixels' taps' alphas (exact in float lanes): each weighted
// alpha as WeighAlpha forms it, (alpha × weight) × 2^-15.
inline ExactAlphas ExactAlphas16(const FrameSampling& s, const Floats8 (&alphas)[4]) {
  return ExactAlphasOf<Pixel16>(alphas, [&](Floats8 tap_alphas, int tap, int half) {
    __m256 lanes;
    std::memcpy(&lanes, &tap_alphas, sizeof(lanes));
    const __m128 four = half == 0 ? _mm256_castps256_ps128(lanes) : _mm256_extractf128_ps(lanes, 1);
    return _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtps_pd(four), _mm256_set1_pd(s.tap_weight[tap])),
                         _mm256_set1_pd(PixelTraits<Pixel16>::kInverseMax));
  });
}
#endif

// Eight pixels whose upper-left taps are top[0..8) into out[0..8); the
// lanes that only the exact blend can say get it.
inline void BlendEightFloat(const FrameSampling& s, const Pixel8* top, const Pixel8* bottom,
                            Pixel8* out) {
  const Uints8 byte = Uints8{} + 255u;
  const Uints8 t0 = LoadEight(top), t1 = LoadEight(top + 1);
  const Uints8 t2 = LoadEight(bottom), t3 = LoadEight(bottom + 1);
  auto unit = [&](Uints8 tap, int shift) {
#if ZQ_TARGET_AVX2
    // The middle bytes in one shuffle each, zero-extended.
    if (shift == 8 || shift == 16) {
      const char b = static_cast<char>(shift / 8);
      const __m256i pick =
          _mm256_setr_epi8(b, -1, -1, -1, b + 4, -1, -1, -1, b + 8, -1, -1, -1, b + 12, -1, -1, -1,
                           b, -1, -1, -1, b + 4, -1, -1, -1, b + 8, -1, -1, -1, b + 12, -1, -1, -1);
      __m256i lanes;
      std::memcpy(&lanes, &tap, sizeof(lanes));
      const __m256i picked = _mm256_shuffle_epi8(lanes, pick);
      Ints8 bytes;
      std::memcpy(&bytes, &picked, sizeof(bytes));
      return __builtin_convertvector(bytes, Floats8);
    }
#endif
    return __builtin_convertvector(AsInts((tap >> shift) & byte), Floats8);
  };
  const float* frame_weights = s.tap_weight8_lanes;
  const Floats8 w0 = unit(t0, 0) * frame_weights[0];
  const Floats8 w1 = unit(t1, 0) * frame_weights[1];
  const Floats8 w2 = unit(t2, 0) * frame_weights[2];
  const Floats8 w3 = unit(t3, 0) * frame_weights[3];
  const SummedWeight summed(w0, w1, w2, w3, kSmallestAlpha);
  const Floats8 weight = summed.weight, reciprocal = summed.reciprocal;
  const Floats8 full = Floats8{} + 255.0f;
  Ints8 doubtful = summed.too_small;
  Ints8 alpha_doubtful{};
  // No lane needs the exact blend's clamp at 255: a colour's numerator is at
  // most 255 times the summed weight, which is at most the reciprocal's
  // divisor, so every value stays below 255.0002 (the comment at the top),
  // also in the lanes whose summed weight is too small to trust.
  auto rounded = [&](Floats8 value, Ints8& doubt) {
    const Floats8 half_up = value + 0.5f;
    const Ints8 whole = __builtin_convertvector(half_up, Ints8);
    const Floats8 fraction = half_up - __builtin_convertvector(whole, Floats8);
    doubt |= (fraction <= kMargin) | (fraction >= 1.0f - kMargin);
    return AsUints(whole);
  };
  auto colour = [&](int shift) {
    return rounded(((unit(t0, shift) * w0 + unit(t2, shift) * w2) +
                    (unit(t1, shift) * w1 + unit(t3, shift) * w3)) *
                       reciprocal,
                   doubtful);
  };
  Uints8 alpha = rounded(weight * full, alpha_doubtful);
#if ZQ_TARGET_AVX2
  // Where alpha alone is in doubt in some lane (a quarter of the pixels of
  // a half-pixel move), every lane's exact alpha at once costs less than
  // the doubtful lanes one by one.
  if (LaneBits(alpha_doubtful & ~doubtful) != 0) {
    const ExactAlphas exact = ExactAlphas8(s, {t0 & byte, t1 & byte, t2 & byte, t3 & byte});
    alpha = (alpha_doubtful & ~doubtful) != 0 ? exact.alpha : alpha;
    doubtful |= alpha_doubtful & exact.cut;
    alpha_doubtful = Ints8{};
  }
#endif
  const Uints8 pixels = alpha | (colour(8) << 8) | (colour(16) << 16) | (colour(24) << 24);
  std::memcpy(out, &pixels, sizeof(pixels));
  SettleDoubtfulLanes(s, top, bottom, out, doubtful, alpha_doubtful, weight);
}

#if ZQ_TARGET_AVX512
// BlendEightFloat for sixteen pixels at once: each lane takes its float
// operations on the same operands in the same order (the weights, their
// sum and its reciprocal, each colour's numerator times it, the half added
// and the fraction's margin), so each lane's estimate and doubt are the
// eight-lane kernel's and its argument holds lane for lane; the lanes in
// doubt get the exact blend as there. Comparisons give masks, so doubtful
// lanes are visited by their mask's bits.
inline void BlendSixteenFloat(const FrameSampling& s, const Pixel8* top, const Pixel8* bottom,
                              Pixel8* out) {
  const __m512i byte = _mm512_set1_epi32(255);
  const __m512i taps[4] = {_mm512_loadu_si512(top), _mm512_loadu_si512(top + 1),
                           _mm512_loadu_si512(bottom), _mm512_loadu_si512(bottom + 1)};
  auto unit = [&](int tap, int shift) {
    return _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(taps[tap], shift), byte));
  };
  __m512 w[4];
  for (int tap = 0; tap < 4; ++tap) {
    w[tap] = _mm512_mul_ps(unit(tap, 0), _mm512_set1_ps(s.tap_weight8_lanes[tap]));
  }
  const __m512 weight = _mm512_add_ps(_mm512_add_ps(w[0], w[2]), _mm512_add_ps(w[1], w[3]));
  const __m512 smallest = _mm512_set1_ps(kSmallestAlpha);
  const __mmask16 trusted = _mm512_cmp_ps_mask(weight, smallest, _CMP_GT_OQ);
  const __m512 reciprocal =
      _mm512_div_ps(_mm512_set1_ps(1.0f), _mm512_mask_blend_ps(trusted, smallest, weight));
  __mmask16 doubtful = _mm512_cmp_ps_mask(weight, smallest, _CMP_LE_OQ);
  __mmask16 alpha_doubtful = 0;
  auto rounded = [&](__m512 value, __mmask16& doubt) {
    const __m512 half_up = _mm512_add_ps(value, _mm512_set1_ps(0.5f));
    const __m512i whole = _mm512_cvttps_epi32(half_up);
    const __m512 fraction = _mm512_sub_ps(half_up, _mm512_cvtepi32_ps(whole));
    doubt |= _mm512_cmp_ps_mask(fraction, _mm512_set1_ps(kMargin), _CMP_LE_OQ) |
             _mm512_cmp_ps_mask(fraction, _mm512_set1_ps(1.0f - kMargin), _CMP_GE_OQ);
    return whole;
  };
  auto colour = [&](int shift) {
    const __m512 numerator =
        _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(unit(0, shift), w[0]),
                                    _mm512_mul_ps(unit(2, shift), w[2])),
                      _mm512_add_ps(_mm512_mul_ps(unit(1, shift), w[1]),
                                    _mm512_mul_ps(unit(3, shift), w[3])));
    return rounded(_mm512_mul_ps(numerator, reciprocal), doubtful);
  };
  __m512i alpha = rounded(_mm512_mul_ps(weight, _mm512_set1_ps(255.0f)), alpha_doubtful);
  const __m512i colours = _mm512_or_si512(
      _mm512_or_si512(_mm512_slli_epi32(colour(8), 8), _mm512_slli_epi32(colour(16), 16)),
      _mm512_slli_epi32(colour(24), 24));
  // Where alpha alone is in doubt, ExactAlphas8's double lanes, eight at a
  // time: each lane's weighted alphas (alpha × weight) / 255 summed in tap
  // order, clamped, scaled and rounded as StoreBlend does.
  const __mmask16 alpha_only = alpha_doubtful & ~doubtful;
  if (alpha_only != 0) {
    __m256i whole[2];
    __mmask8 cut[2];
    for (int half = 0; half < 2; ++half) {
      __m512d sum = _mm512_setzero_pd();
      for (int tap = 0; tap < 4; ++tap) {
        const __m512i alphas = _mm512_and_si512(taps[tap], byte);
        const __m256i eight =
            half == 0 ? _mm512_castsi512_si256(alphas) : _mm512_extracti64x4_epi64(alphas, 1);
        const __m512d term = _mm512_div_pd(
            _mm512_mul_pd(_mm512_cvtepi32_pd(eight), _mm512_set1_pd(s.tap_weight[tap])),
            _mm512_set1_pd(255.0));
        sum = tap == 0 ? term : _mm512_add_pd(sum, term);
      }
      cut[half] = _mm512_cmp_pd_mask(sum, _mm512_set1_pd(1e-9), _CMP_LE_OQ);
      whole[half] = _mm512_cvttpd_epi32(_mm512_add_pd(
          _mm512_mul_pd(_mm512_min_pd(sum, _mm512_set1_pd(1.0)), _mm512_set1_pd(255.0)),
          _mm512_set1_pd(0.5)));
    }
    const __m512i exact = _mm512_inserti64x4(_mm512_castsi256_si512(whole[0]), whole[1], 1);
    alpha = _mm512_mask_mov_epi32(alpha, alpha_only, exact);
    const __mmask16 at_cut = static_cast<__mmask16>(cut[0] | (cut[1] << 8));
    doubtful |= alpha_only & at_cut;
  }
  _mm512_storeu_si512(out, _mm512_or_si512(alpha, colours));
  if (doubtful == 0) return;
  alignas(64) float weights[16];
  _mm512_store_ps(weights, weight);
  for (unsigned lanes = doubtful; lanes != 0; lanes &= lanes - 1) {
    const int lane = __builtin_ctz(lanes);
    // A zero float sum means every tap weighs exactly zero: transparent.
    if (weights[lane] == 0.0f) {
      out[lane] = Pixel8{};
    } else {
      BlendInsideExact(s, top + lane, bottom + lane, out + lane);
    }
  }
}
#endif

inline void BlendRowFloat8(const FrameSampling& s, const Pixel8* top, const Pixel8* bottom,
                           std::int32_t count, Pixel8* out) {
  std::int32_t i = 0;
#if ZQ_TARGET_AVX512
  for (; i + 16 <= count; i += 16) BlendSixteenFloat(s, top + i, bottom + i, out + i);
#endif
  for (; i + 8 <= count; i += 8) BlendEightFloat(s, top + i, bottom + i, out + i);
  for (; i < count; ++i) {
    if (!BlendLanes8(s, top + i, bottom + i, out + i)) {
      BlendInsideExact(s, top + i, bottom + i, out + i);
    }
  }
}

// Why the 16-bit row kernel's bytes are the exact blend's. The real value
// of a colour channel in channel units is V = sum(c × alpha × w) / sum(alpha × w)
// over the taps, of alpha A = sum(alpha × w); the exact blend truncates a
// double within 1e-9 of min(V, 32768) + 0.5 (and of min(A, 32768) + 0.5),
// so it rounds the clamped value half up. In float, with u = 2^-24 and no
// fused multiply-add: channels and alphas (at most 65535) are exact, each
// tap weight rounded to float is one rounding, alpha × weight two, a channel
// times that three; the numerator sums four non-negative terms as
// (t0 + t2) + (t1 + t3), two more: within 5.01u of the real sum; the summed
// weight the same way within 4.01u; the reciprocal one more rounding and
// numerator × reciprocal another, so the estimate q lies within
// (1 + 5.01u)(1 + u)^2 / (1 - 4.01u) - 1 < 11.03u of V, relatively.
// The same bound holds after clamping both at K = 32768, relative to the
// clamped estimate q' (where V > K and q < K: K - q < V - q <= 11.03u × V
// <= 11.03u × q / (1 - 11.03u); where q > K >= V: K - V < q - V <=
// 11.03u × V <= 11.03u × K): within 11.04u × q'. Alpha's estimate lies
// within 4.01u × A (counted as 11.04u too) of min(A, K). Rounding half up
// gives different results for two values only where a half-integer lies
// between them, so a lane is settled by its estimate where the estimate's
// fraction (exact: the difference of two floats within a factor of two of
// each other) lies farther from a half than kRelativeMargin16 × q' +
// kLeastMargin16: 12u × q' covers 11.04u × q' and the margin's own
// rounding, and 2^-20 covers the exact blend's error of 1e-9 and the
// rounding of 0.5 ± the margin (at most 2^-25). A lane's margin is at most
// 0.024 (at q' = K), about half that for a mid-grey, so lanes of smaller
// values go to the exact blend less often than under one margin for all.
// Lanes nearer, or whose summed weight is at most kSmallestAlpha16 (well
// above the exact blend's transparent cut of 1e-9 × 32768), get the exact
// blend; a summed weight of exactly zero means every tap's alpha or weight
// is zero (tap weights are zero or at least 2^-24, far from float's
// smallest), which the exact blend reads as transparent too.
constexpr float kRelativeMargin16 = 12 * 0x1p-24f;
constexpr float kLeastMargin16 = 0x1p-20f;
constexpr float kSmallestAlpha16 = 0x1p-10f;

// The four channels of eight 16-bit pixels, each in eight float lanes.
struct Channels16 {
  Floats8 alpha, red, green, blue;
};
// Each pixel is two 32-bit words: alpha | red << 16, green | blue << 16.
// With AVX2, whose shuffles work within 128-bit halves, the words are
// taken apart and put back together within the halves, which leaves the
// pixels in lanes 0, 1, 4, 5, 2, 3, 6, 7: an order that is its own
// inverse, and the same for every tap, so each lane still blends one
// pixel's taps. InPixelOrder brings lanes back into the pixels' order.
inline Channels16 LoadEight(const Pixel16* p) {
  Uints8 alpha_red, green_blue;
#if ZQ_TARGET_AVX2
  const __m256 low = _mm256_loadu_ps(reinterpret_cast<const float*>(p));
  const __m256 high = _mm256_loadu_ps(reinterpret_cast<const float*>(p + 4));
  const __m256 even = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
  const __m256 odd = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
  std::memcpy(&alpha_red, &even, sizeof(alpha_red));
  std::memcpy(&green_blue, &odd, sizeof(green_blue));
#else
  Uints8 low, high;
  std::memcpy(&low, p, sizeof(low));
  std::memcpy(&high, p + 4, sizeof(high));
  alpha_red = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14);
  green_blue = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15);
#endif
  const Uints8 low_half = Uints8{} + 0xFFFFu;
  auto floats = [](Uints8 v) { return __builtin_convertvector(AsInts(v), Floats8); };
  return {floats(alpha_red & low_half), floats(alpha_red >> 16), floats(green_blue & low_half),
          floats(green_blue >> 16)};
}
inline void StoreEight(Uints8 alpha_red, Uints8 green_blue, Pixel16* out) {
#if ZQ_TARGET_AVX2
  __m256i words[2];
  std::memcpy(&words[0], &alpha_red, sizeof(words[0]));
  std::memcpy(&words[1], &green_blue, sizeof(words[1]));
  const __m256i low = _mm256_unpacklo_epi32(words[0], words[1]);   // pixels 0, 1 | 2, 3
  const __m256i high = _mm256_unpackhi_epi32(words[0], words[1]);  // pixels 4, 5 | 6, 7
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), low);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4), high);
#else
  const Uints8 low = __builtin_shufflevector(alpha_red, green_blue, 0, 8, 1, 9, 2, 10, 3, 11);
  const Uints8 high = __builtin_shufflevector(alpha_red, green_blue, 4, 12, 5, 13, 6, 14, 7, 15);
  std::memcpy(out, &low, sizeof(low));
  std::memcpy(out + 4, &high, sizeof(high));
#endif
}
template <typename Lanes>
inline Lanes InPixelOrder(Lanes v) {
#if ZQ_TARGET_AVX2
  __m256i lanes;
  std::memcpy(&lanes, &v, sizeof(lanes));
  lanes = _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
  std::memcpy(&v, &lanes, sizeof(v));
#endif
  return v;
}

// Eight pixels whose upper-left taps are top[0..8) into out[0..8); the
// lanes that only the exact blend can say get it. Returns how many did.
inline int BlendEightFloat16(const FrameSampling& s, const Pixel16* top, const Pixel16* bottom,
                             Pixel16* out) {
  const Channels16 t0 = LoadEight(top), t1 = LoadEight(top + 1);
  const Channels16 t2 = LoadEight(bottom), t3 = LoadEight(bottom + 1);
  const float* frame_weights = s.tap_weight16_lanes;
  const Floats8 w0 = t0.alpha * frame_weights[0];
  const Floats8 w1 = t1.alpha * frame_weights[1];
  const Floats8 w2 = t2.alpha * frame_weights[2];
  const Floats8 w3 = t3.alpha * frame_weights[3];
  const SummedWeight summed(w0, w1, w2, w3, kSmallestAlpha16);
  const Floats8 weight = summed.weight, reciprocal = summed.reciprocal;
  const Floats8 full = Floats8{} + 32768.0f;
  Ints8 doubtful = summed.too_small;
  Ints8 alpha_doubtful{};
  auto rounded = [&](Floats8 value, Ints8& doubt) {
    value = value < full ? value : full;
    const Ints8 whole = __builtin_convertvector(value, Ints8);
    const Floats8 fraction = value - __builtin_convertvector(whole, Floats8);
    const Floats8 margin = value * kRelativeMargin16 + kLeastMargin16;
    doubt |= (fraction >= 0.5f - margin) & (fraction <= 0.5f + margin);
    // A true comparison is -1 in its lane: whole + 1 above a half.
    return AsUints(whole - (fraction > 0.5f));
  };
  auto colour = [&](Floats8 Channels16::*channel) {
    return rounded(((t0.*channel * w0 + t2.*channel * w2) + (t1.*channel * w1 + t3.*channel * w3)) *
                       reciprocal,
                   doubtful);
  };
  Uints8 alpha = rounded(weight, alpha_doubtful);
  const Uints8 red = colour(&Channels16::red);
  const Uints8 green_blue = colour(&Channels16::green) | (colour(&Channels16::blue) << 16);
  // Alpha alone costs the exact blend a quarter of the work: counted so.
  const int fallbacks = __builtin_popcount(LaneBits(doubtful)) +
                        __builtin_popcount(LaneBits(alpha_doubtful & ~doubtful)) / 4;
#if ZQ_TARGET_AVX2
  // As at 8 bits: every lane's exact alpha at once, here without tables.
  if (LaneBits(alpha_doubtful & ~doubtful) != 0) {
    const ExactAlphas exact = ExactAlphas16(s, {t0.alpha, t1.alpha, t2.alpha, t3.alpha});
    alpha = (alpha_doubtful & ~doubtful) != 0 ? exact.alpha : alpha;
    doubtful |= alpha_doubtful & exact.cut;
    alpha_doubtful = Ints8{};
  }
#endif
  StoreEight(alpha | (red << 16), green_blue, out);
  SettleDoubtfulLanes(s, top, bottom, out, InPixelOrder(doubtful), InPixelOrder(alpha_doubtful),
                      InPixelOrder(weight));
  return fallbacks;
}

#if ZQ_TARGET_AVX512
// The exact blend of eight 16-bit pixels at once, a pixel in each of eight
// double lanes and a vector per channel: each lane takes BlendInsideExact's
// operations in its order (the terms c × 2^-15 times the tap's weighted
// alpha (alpha × weight) × 2^-15, summed from zero in tap order over the
// taps of non-zero weight; the division by the summed alpha, the clamp,
// the scaling and the half added before truncation), so each lane rounds
// as the plain blend does and the bytes are the same, with no margin and
// no fallback. The float kernel's margin sends a tenth of random 16-bit
// pixels to the exact blend one at a time, which made 16-bit cost 2.5
// times 8-bit; here every pixel costs the same. Where the summed alpha is
// at the transparent cut, the pixel is zero, as the exact blend stores it.
inline void BlendEightExact16(const FrameSampling& s, const Pixel16* top, const Pixel16* bottom,
                              Pixel16* out) {
  const Pixel16* taps[4] = {top, top + 1, bottom, bottom + 1};
  const __m512d inverse = _mm512_set1_pd(PixelTraits<Pixel16>::kInverseMax);
  const __m512i low16 = _mm512_set1_epi64(0xFFFF);
  // Each pixel is one 64-bit lane: alpha, red, green, blue from the bottom.
  auto channel = [&](__m512i pixels, int k) {
    return _mm512_cvtepu64_pd(_mm512_and_si512(_mm512_srli_epi64(pixels, 16 * k), low16));
  };
  __m512d sum[4] = {_mm512_setzero_pd(), _mm512_setzero_pd(), _mm512_setzero_pd(),
                    _mm512_setzero_pd()};
  for (int tap = 0; tap < 4; ++tap) {
    if (!(s.tap_weight[tap] > 0.0)) continue;
    const __m512i pixels = _mm512_loadu_si512(taps[tap]);
    const __m512d weighed = _mm512_mul_pd(
        _mm512_mul_pd(channel(pixels, 0), _mm512_set1_pd(s.tap_weight[tap])), inverse);
    // Alpha's own term is 1 × its weighted alpha: the weighted alpha itself.
    sum[0] = _mm512_add_pd(sum[0], weighed);
    for (int k = 1; k < 4; ++k) {
      sum[k] =
          _mm512_add_pd(sum[k], _mm512_mul_pd(_mm512_mul_pd(channel(pixels, k), inverse), weighed));
    }
  }
  const __m512d one = _mm512_set1_pd(1.0);
  const __m512d full = _mm512_set1_pd(PixelTraits<Pixel16>::kFull);
  const __m512d half = _mm512_set1_pd(0.5);
  const __mmask8 kept = _mm512_cmp_pd_mask(sum[0], _mm512_set1_pd(1e-9), _CMP_GT_OQ);
  auto stored = [&](__m512d unit) {
    // Lanes here are never NaN: max(min(v, 1), 0) is the plain clamp.
    const __m512d clamped = _mm512_max_pd(_mm512_min_pd(unit, one), _mm512_setzero_pd());
    return _mm512_maskz_cvttpd_epu64(kept, _mm512_add_pd(_mm512_mul_pd(clamped, full), half));
  };
  // A transparent lane divides by 1 instead; its pixel is zero anyway.
  const __m512d divisor = _mm512_mask_blend_pd(kept, one, sum[0]);
  __m512i pixels = stored(sum[0]);
  for (int k = 1; k < 4; ++k) {
    pixels =
        _mm512_or_si512(pixels, _mm512_slli_epi64(stored(_mm512_div_pd(sum[k], divisor)), 16 * k));
  }
  _mm512_storeu_si512(out, pixels);
}

// The exact float blend of eight pixels at once, the same way: a pixel in
// each double lane, a vector per channel, BlendInsideExact's operations in
// its order (alpha × weight, channel × that, summed from zero in tap order
// over the taps of non-zero weight, so that an infinity in a tap of weight
// zero is never multiplied; the division by the summed alpha, alpha kept as
// summed; each value rounded to float once). A summed alpha at the
// transparent cut gives the zero pixel; a NaN one is not at the cut, as in
// the exact blend, and divides. kAlpha is alpha's place in the pixel.
template <int kAlpha, typename Pixel>
inline void BlendEightExactFloat(const FrameSampling& s, const Pixel* top, const Pixel* bottom,
                                 Pixel* out) {
  const Pixel* taps[4] = {top, top + 1, bottom, bottom + 1};
  // Channel k of pixels 0 .. 7 in the low half, channel k + 1 in the high
  // half, from pixels 0 .. 3 (a) and 4 .. 7 (b).
  auto gather = [](int k) {
    return _mm512_setr_epi32(k, k + 4, k + 8, k + 12, k + 16, k + 20, k + 24, k + 28, k + 1, k + 5,
                             k + 9, k + 13, k + 17, k + 21, k + 25, k + 29);
  };
  const __m512i first_two = gather(0), last_two = gather(2);
  __m512d sum[4] = {_mm512_setzero_pd(), _mm512_setzero_pd(), _mm512_setzero_pd(),
                    _mm512_setzero_pd()};
  for (int tap = 0; tap < 4; ++tap) {
    if (!(s.tap_weight[tap] > 0.0)) continue;
    const float* p = reinterpret_cast<const float*>(taps[tap]);
    const __m512 a = _mm512_loadu_ps(p), b = _mm512_loadu_ps(p + 16);
    const __m512 low = _mm512_permutex2var_ps(a, first_two, b);
    const __m512 high = _mm512_permutex2var_ps(a, last_two, b);
    const __m512d channel[4] = {_mm512_cvtps_pd(_mm512_castps512_ps256(low)),
                                _mm512_cvtps_pd(_mm512_extractf32x8_ps(low, 1)),
                                _mm512_cvtps_pd(_mm512_castps512_ps256(high)),
                                _mm512_cvtps_pd(_mm512_extractf32x8_ps(high, 1))};
    const __m512d weighed = _mm512_mul_pd(channel[kAlpha], _mm512_set1_pd(s.tap_weight[tap]));
    for (int k = 0; k < 4; ++k) {
      sum[k] = _mm512_add_pd(sum[k], k == kAlpha ? weighed : _mm512_mul_pd(channel[k], weighed));
    }
  }
  const __mmask8 kept =
      static_cast<__mmask8>(~_mm512_cmp_pd_mask(sum[kAlpha], _mm512_set1_pd(1e-9), _CMP_LE_OQ));
  __m256 value[4];
  for (int k = 0; k < 4; ++k) {
    const __m512d v = k == kAlpha ? sum[k] : _mm512_div_pd(sum[k], sum[kAlpha]);
    value[k] = _mm512_cvtpd_ps(_mm512_maskz_mov_pd(kept, v));
  }
  // Back to pixels: channels 0, 1 of every pixel, then 2, 3, interleaved.
  const __m512 low = _mm512_insertf32x8(_mm512_castps256_ps512(value[0]), value[1], 1);
  const __m512 high = _mm512_insertf32x8(_mm512_castps256_ps512(value[2]), value[3], 1);
  const __m512i pixels03 =
      _mm512_setr_epi32(0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27);
  const __m512i pixels47 =
      _mm512_setr_epi32(4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31);
  float* to = reinterpret_cast<float*>(out);
  _mm512_storeu_ps(to, _mm512_permutex2var_ps(low, pixels03, high));
  _mm512_storeu_ps(to + 16, _mm512_permutex2var_ps(low, pixels47, high));
}

template <typename Pixel>
inline void BlendRowExactFloatWide(const FrameSampling& s, const Pixel* top, const Pixel* bottom,
                                   std::int32_t count, Pixel* out) {
  constexpr int kAlpha = std::is_same_v<Pixel, PixelFloat> ? 0 : 3;
  std::int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    BlendEightExactFloat<kAlpha>(s, top + i, bottom + i, out + i);
  }
  BlendRowExactFast(s, top + i, bottom + i, count - i, out + i);
}

inline void BlendRowExact16Wide(const FrameSampling& s, const Pixel16* top, const Pixel16* bottom,
                                std::int32_t count, Pixel16* out) {
  std::int32_t i = 0;
  for (; i + 8 <= count; i += 8) BlendEightExact16(s, top + i, bottom + i, out + i);
  BlendRowExactFast(s, top + i, bottom + i, count - i, out + i);
}
#endif

inline void BlendRowFloat16(const FrameSampling& s, const Pixel16* top, const Pixel16* bottom,
                            std::int32_t count, Pixel16* out) {
  std::int32_t i = 0;
  for (; i + 8 <= count; i += 8) BlendEightFloat16(s, top + i, bottom + i, out + i);
  BlendRowExactFast(s, top + i, bottom + i, count - i, out + i);
}

// How many of `groups` groups of eight positions spread over the inside
// area the 16-bit float kernel would hand to the exact blend, of how many.
inline LaneProbe ProbeRows16(const FrameSampling& s, int groups) {
  LaneProbe probe;
  if (s.blend_columns < 8 || s.blend_rows == 0) return probe;
  Pixel16 scratch[8];
  for (int i = 0; i < groups; ++i) {
    // A lattice that visits the area evenly without lining up with rows.
    const std::uint64_t column = (static_cast<std::uint64_t>(i) * 7919u + 13u) %
                                 (static_cast<std::uint64_t>(s.blend_columns) - 7);
    const std::uint64_t row = (static_cast<std::uint64_t>(i) * s.blend_rows) / groups;
    const Pixel16* top = SourceAt<Pixel16>(
        s, InsideOffset{static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)});
    probe.positions += 8;
    probe.fallbacks += BlendEightFloat16(s, top, Below(s, top), scratch);
  }
  return probe;
}
