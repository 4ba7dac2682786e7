// The 8-bit bilinear blend in float lanes, with the exact double blend as
// its fallback, built once per instruction set by samplers.inc. The
// argument below assumes round-to-nearest (the sampler choice checks it per
// frame) and no fused multiply-add (samplers.inc refuses such a build).
//
// Why the bytes are the exact blend's. Let Q be the real value the exact
// blend rounds: 255 × the alpha-weighted mean of the taps' channels for a
// colour, 255 × the summed tap weights for alpha, plus 0.5; the exact blend
// truncates its double estimate of Q, which lies within 1e-12 of Q. Here
// every input is exact (channels are small integers) or one float rounding
// from the double table (relative error u = 2^-24); a product adds u, three
// sums of non-negative terms 3u, the division u: the colour quotient is
// within 10.01u relative, 255 × 10.01 × 2^-24 < 1.53e-4 absolute, alpha
// within 5.01u × 255 < 7.7e-5; adding 0.5 below 256 rounds by at most
// 2^-17 < 7.7e-6. So the float estimate lies within 1.61e-4 of Q, and where
// its fraction is farther than kMargin = 2^-12 (2.44e-4) from a whole
// number, both truncate to the same byte. Nearer, or where the summed
// weight is so small that the exact blend's transparent cut-off (1e-9)
// could decide, the exact blend runs instead. Where all four taps are
// opaque, the weights over their sum are per-frame floats (u each), so a
// product adds u and the sums 3u: within 5.01u × 255 < 7.7e-5, and alpha is
// the frame's exact byte.
#pragma once

// Only samplers.inc includes this, inside a sampler set's own namespace
// and after every header it uses.

constexpr float kMargin = 0x1p-12f;
// Summed weights up to this go to the exact blend, which zeroes sums up to
// 1e-9; above it the float sum is far from that cut-off.
constexpr float kSmallestAlpha = 2e-9f;

// The taps' channels weighted and summed: top[0] weighs w0, top[1] w1,
// bottom[0] w2, bottom[1] w3, each a weight for each of its four lanes.
// The sum pairs (w0 + w2) + (w1 + w3) in both forms, so both give the
// same floats.
inline __m128 WeighTaps(const Pixel8* top, const Pixel8* bottom, __m128 w0, __m128 w1, __m128 w2,
                        __m128 w3) {
  const __m128i upper = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top));
  const __m128i lower = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom));
#if ZQ_TARGET_AVX2
  // Both taps of a row in one register: lanes 0-3 the left tap, 4-7 the right.
  const __m256 sums = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(upper)) * _mm256_set_m128(w1, w0) +
                      _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(lower)) * _mm256_set_m128(w3, w2);
  return _mm256_castps256_ps128(sums) + _mm256_extractf128_ps(sums, 1);
#else
  const __m128i zero = _mm_setzero_si128();
  const __m128i upper16 = _mm_unpacklo_epi8(upper, zero);
  const __m128i lower16 = _mm_unpacklo_epi8(lower, zero);
  return (_mm_cvtepi32_ps(_mm_unpacklo_epi16(upper16, zero)) * w0 +
          _mm_cvtepi32_ps(_mm_unpacklo_epi16(lower16, zero)) * w2) +
         (_mm_cvtepi32_ps(_mm_unpackhi_epi16(upper16, zero)) * w1 +
          _mm_cvtepi32_ps(_mm_unpackhi_epi16(lower16, zero)) * w3);
#endif
}

// Lanes whose value plus a half lies within kMargin of a whole number,
// and the whole parts of the values plus a half.
struct Rounded {
  __m128i whole;
  __m128 doubtful;
};
inline Rounded RoundLanes(__m128 value) {
  const __m128 half_up = value + _mm_set1_ps(0.5f);
  const __m128i whole = _mm_cvttps_epi32(half_up);
  const __m128 fraction = half_up - _mm_cvtepi32_ps(whole);
  return {whole, _mm_or_ps(_mm_cmple_ps(fraction, _mm_set1_ps(kMargin)),
                           _mm_cmpge_ps(fraction, _mm_set1_ps(1.0f - kMargin)))};
}

// Four lanes of whole numbers 0 .. 255 as the bytes of a pixel, lane 0
// first (alpha).
inline std::uint32_t PackBytes(__m128i whole) {
#if ZQ_TARGET_AVX2
  const __m128i bytes = _mm_shuffle_epi8(
      whole, _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
#else
  const __m128i words = _mm_packs_epi32(whole, whole);
  const __m128i bytes = _mm_packus_epi16(words, words);
#endif
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
}

// BlendLanes8 where all four taps are opaque: the weights are the frame's,
// already divided by their sum, and alpha is the frame's constant.
inline bool BlendOpaqueLanes8(const FrameSampling& s, const Pixel8* top, const Pixel8* bottom,
                              Pixel8* out) {
  const float* w = s.opaque_lanes8;
  const Rounded r = RoundLanes(WeighTaps(top, bottom, _mm_loadu_ps(w), _mm_loadu_ps(w + 4),
                                         _mm_loadu_ps(w + 8), _mm_loadu_ps(w + 12)));
  // Lane 0 (the taps' weighted alphas) is not wanted.
  if ((_mm_movemask_ps(r.doubtful) & 0xE) != 0) return false;
  const std::uint32_t pixel = (PackBytes(r.whole) & 0xFFFFFF00u) | s.opaque_alpha;
  std::memcpy(out, &pixel, sizeof(pixel));
  return true;
}

// Blends the 2×2 taps whose upper pair starts at `top` and lower pair at
// `bottom` into *out; false, with *out untouched, where only the exact blend
// can say the bytes.
inline bool BlendLanes8(const FrameSampling& s, const Pixel8* top, const Pixel8* bottom,
                        Pixel8* out) {
  if ((top[0].alpha & top[1].alpha & bottom[0].alpha & bottom[1].alpha) == 255) {
    return BlendOpaqueLanes8(s, top, bottom, out);
  }
  const __m128 w0 = _mm_load1_ps(&s.tap_alpha8_lanes[0][top[0].alpha]);
  const __m128 w1 = _mm_load1_ps(&s.tap_alpha8_lanes[1][top[1].alpha]);
  const __m128 w2 = _mm_load1_ps(&s.tap_alpha8_lanes[2][bottom[0].alpha]);
  const __m128 w3 = _mm_load1_ps(&s.tap_alpha8_lanes[3][bottom[1].alpha]);
  // Lane 0 of the colour sums (weighted alphas) is not wanted: the summed
  // weight, on the scale of a byte, takes its place. Sums too small to
  // trust (zero among them) divide by the smallest trusted one instead, so
  // that no division by zero happens; they go to the exact blend anyway.
  const __m128 weight = (w0 + w2) + (w1 + w3);
  const __m128 divisor = _mm_max_ps(weight, _mm_set1_ps(kSmallestAlpha));
  const __m128 value =
      _mm_move_ss(WeighTaps(top, bottom, w0, w1, w2, w3) / divisor, weight * _mm_set1_ps(255.0f));
  const Rounded r = RoundLanes(_mm_min_ps(value, _mm_set1_ps(255.0f)));
  if (_mm_movemask_ps(_mm_or_ps(r.doubtful, _mm_cmple_ps(weight, _mm_set1_ps(kSmallestAlpha)))) !=
      0) {
    // A zero float sum means every tap weighs exactly zero: transparent.
    if (_mm_cvtss_f32(weight) != 0.0f) return false;
    *out = Pixel8{};
    return true;
  }
  const std::uint32_t pixel = PackBytes(r.whole);
  std::memcpy(out, &pixel, sizeof(pixel));
  return true;
}

// Positions whose taps all lie inside take the float lanes, or where those
// cannot say, the exact double lanes.
inline bool BlendFloatLanes8(const FrameSampling& s, LayerPosition p, Pixel8* out) {
  if (s.whole_pixels) return false;
  const Pixel8* top = InsideTap<Pixel8>(s, p);
  if (top == nullptr) return false;
  const Pixel8* bottom = Below(s, top);
  if (!BlendLanes8(s, top, bottom, out)) BlendInsideExact(s, top, bottom, out);
  return true;
}

// Moves along one axis with a table for opaque taps: those read their
// bytes from it, other inside positions take the exact double lanes (on
// such moves, decimal fractions put many float results on a rounding tie).
inline bool BlendOneAxis8(const FrameSampling& s, LayerPosition p, Pixel8* out) {
  if (s.whole_pixels) return false;
  const Pixel8* top = InsideTap<Pixel8>(s, p);
  if (top == nullptr) return false;
  const auto* second =
      reinterpret_cast<const Pixel8*>(reinterpret_cast<const std::uint8_t*>(top) + s.pair_offset);
  if (s.opaque_pairs != nullptr && (top->alpha & second->alpha) == 255) {
    const std::uint8_t* pairs = s.opaque_pairs;
    *out = Pixel8{s.opaque_alpha, pairs[top->red * 256 + second->red],
                  pairs[top->green * 256 + second->green], pairs[top->blue * 256 + second->blue]};
  } else {
    BlendInsideExact(s, top, Below(s, top), out);
  }
  return true;
}

// Fills the opaque-pairs table of a move along one axis with the exact
// blend's own bytes, three colour pairs a blend, and points the state at it.
inline void FillOpaquePairs(FrameSampling* s, std::uint8_t* table) {
  for (int first = 0; first < 65536; first += 3) {
    const int pair[3] = {first, std::min(first + 1, 65535), std::min(first + 2, 65535)};
    auto channel = [&](int lane, int shift) {
      return static_cast<std::uint8_t>((pair[lane] >> shift) & 255);
    };
    const Pixel8 left{255, channel(0, 8), channel(1, 8), channel(2, 8)};
    const Pixel8 right{255, channel(0, 0), channel(1, 0), channel(2, 0)};
    // The second tap is to the right (tap 1) or below (tap 2); the taps of
    // weight zero are not read.
    const Pixel8 top[2] = {left, right};
    const Pixel8 bottom[2] = {right, right};
    Pixel8 out;
    BlendInsideExact(*s, top, bottom, &out);
    table[pair[0]] = out.red;
    table[pair[1]] = out.green;
    table[pair[2]] = out.blue;
  }
  s->opaque_pairs = table;
}

// Probes up to `count` positions spread over the inside area.
inline LaneProbe ProbeLanes8(const FrameSampling& s, int count) {
  LaneProbe probe;
  if (s.blend_columns == 0 || s.blend_rows == 0) return probe;
  Pixel8 scratch;
  for (int i = 0; i < count; ++i) {
    // A lattice that visits the area evenly without lining up with rows.
    const std::uint64_t column = (static_cast<std::uint64_t>(i) * 7919u + 13u) % s.blend_columns;
    const std::uint64_t row = (static_cast<std::uint64_t>(i) * s.blend_rows) / count;
    const Pixel8* top = SourceAt<Pixel8>(
        s, InsideOffset{static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)});
    const auto* second =
        reinterpret_cast<const Pixel8*>(reinterpret_cast<const std::uint8_t*>(top) + s.pair_offset);
    ++probe.positions;
    if (!BlendLanes8(s, top, Below(s, top), &scratch)) ++probe.fallbacks;
    if ((top->alpha & second->alpha) == 255) ++probe.opaque_pairs;
  }
  return probe;
}
