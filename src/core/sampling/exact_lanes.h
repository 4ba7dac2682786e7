// The exact alpha-weighted blend for positions whose four taps lie inside,
// with the four channels of a tap in the four lanes of one double vector.
// Each lane takes the operations of the plain blend in its order (the tap
// sums from zero in tap order, the division by the summed alpha, the
// clamp, the scaling and the half added before truncation), so each lane
// rounds as the plain blend's scalar does: the bytes are the same.
#pragma once

// Only samplers.inc includes this, inside a sampler set's own namespace
// and after every header it uses.

using Doubles4 = double __attribute__((vector_size(32)));

inline Doubles4 Splat(double v) { return Doubles4{v, v, v, v}; }

// Lanes of alpha 1 (alpha's own term is 1 × its weight) and the colour
// channels on the scale 0 .. 1, as the plain blend forms them.
inline Doubles4 TapUnits(const Pixel8& p) {
  const auto& unit = pixel_traits_detail::kUnit8;
  return Doubles4{1.0, unit[p.red], unit[p.green], unit[p.blue]};
}
inline Doubles4 TapUnits(const Pixel16& p) {
  // Multiplying by 2^-15 is exact, so converting all four and scaling at
  // once is the same as scaling each.
  std::uint64_t bits;
  std::memcpy(&bits, &p, sizeof(bits));
#if ZQ_TARGET_AVX2
  const __m256d values =
      _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(_mm_cvtsi64_si128(static_cast<long long>(bits))));
  Doubles4 units =
      reinterpret_cast<const Doubles4&>(values) * Splat(PixelTraits<Pixel16>::kInverseMax);
#else
  Doubles4 units = Doubles4{static_cast<double>(p.alpha), static_cast<double>(p.red),
                            static_cast<double>(p.green), static_cast<double>(p.blue)} *
                   Splat(PixelTraits<Pixel16>::kInverseMax);
#endif
  units[0] = 1.0;
  return units;
}
// Four floats as doubles, with alpha's lane (first in the host's order,
// last in numpy's) set to 1.
inline Doubles4 FloatTapUnits(const float* first, int alpha_lane) {
  const __m128 values = _mm_loadu_ps(first);
#if ZQ_TARGET_AVX2
  const __m256d wide = _mm256_cvtps_pd(values);
  Doubles4 units = reinterpret_cast<const Doubles4&>(wide);
#else
  const __m128d low = _mm_cvtps_pd(values);
  const __m128d high = _mm_cvtps_pd(_mm_movehl_ps(values, values));
  Doubles4 units = Doubles4{low[0], low[1], high[0], high[1]};
#endif
  units[alpha_lane] = 1.0;
  return units;
}
inline Doubles4 TapUnits(const PixelFloat& p) { return FloatTapUnits(&p.alpha, 0); }
inline Doubles4 TapUnits(const PixelFloatRgba& p) { return FloatTapUnits(&p.red, 3); }

// Clamps each lane to 0 .. 1 as the plain blend's clamp does: lanes here
// are never NaN, and a lane of -0 gives the same byte as +0.
inline Doubles4 ClampToUnit(Doubles4 v) {
#if ZQ_TARGET_AVX2
  const __m256d clamped = _mm256_max_pd(
      _mm256_min_pd(reinterpret_cast<const __m256d&>(v), _mm256_set1_pd(1.0)), _mm256_setzero_pd());
  return reinterpret_cast<const Doubles4&>(clamped);
#else
  v = v > 1.0 ? Splat(1.0) : v;
  return v < 0.0 ? Splat(0.0) : v;
#endif
}

// Truncates lanes holding whole channel values, at most the channel's
// full value, into a pixel.
inline void StoreLanes(Doubles4 v, Pixel8* out) {
#if ZQ_TARGET_AVX2
  const __m128i whole = _mm256_cvttpd_epi32(reinterpret_cast<const __m256d&>(v));
  const __m128i words = _mm_packs_epi32(whole, whole);
  const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(out, &bytes, sizeof(bytes));
#else
  *out = Pixel8{static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
                static_cast<std::uint8_t>(v[2]), static_cast<std::uint8_t>(v[3])};
#endif
}
inline void StoreLanes(Doubles4 v, Pixel16* out) {
#if ZQ_TARGET_AVX2
  const __m128i whole = _mm256_cvttpd_epi32(reinterpret_cast<const __m256d&>(v));
  // Values are at most 32768: a signed pack would saturate it, an unsigned one keeps it.
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi32(whole, whole));
#else
  *out = Pixel16{static_cast<std::uint16_t>(v[0]), static_cast<std::uint16_t>(v[1]),
                 static_cast<std::uint16_t>(v[2]), static_cast<std::uint16_t>(v[3])};
#endif
}

// Stores {summed alpha, red, green, blue} sums as the plain blend does.
template <typename Pixel>
inline void StoreBlend(Doubles4 sums, Pixel* out) {
  const double a = sums[0];
  if (a <= 1e-9) {
    *out = Pixel{};
    return;
  }
  Doubles4 v = sums / Splat(a);
  v[0] = a;  // alpha: min(a, 1) below, as the plain blend clamps it
  StoreLanes(ClampToUnit(v) * PixelTraits<Pixel>::kFull + 0.5, out);
}
// Float keeps values outside 0 .. 1: nothing is clamped.
//
// A NaN among the taps gives a NaN channel here as in the plain blend, but
// where two NaNs meet, which one's payload survives may differ between the
// two: x86 keeps the first operand's, and compilers take addition and
// multiplication as commutative and order their operands freely. Payloads
// are therefore outside the promise that the lanes give the plain blend's
// values; every NaN is the same value to a compositor.
//
// Alpha's lane is first in the host's order and last in numpy's.
template <int kAlphaLane, typename Pixel>
inline void StoreFloatBlend(Doubles4 sums, Pixel* out) {
#if ZQ_TARGET_AVX2
  const __m256d all = reinterpret_cast<const __m256d&>(sums);
  const __m256d a = _mm256_permute4x64_pd(all, 0x55 * kAlphaLane);  // in every lane
  if (_mm256_cvtsd_f64(a) <= 1e-9) {
    *out = Pixel{};
    return;
  }
  const __m256d v = _mm256_blend_pd(_mm256_div_pd(all, a), all, 1 << kAlphaLane);
  _mm_storeu_ps(reinterpret_cast<float*>(out), _mm256_cvtpd_ps(v));
#else
  const double a = sums[kAlphaLane];
  if (a <= 1e-9) {
    *out = Pixel{};
    return;
  }
  Doubles4 v = sums / Splat(a);
  v[kAlphaLane] = a;
  const float values[4] = {static_cast<float>(v[0]), static_cast<float>(v[1]),
                           static_cast<float>(v[2]), static_cast<float>(v[3])};
  std::memcpy(out, values, sizeof(values));
#endif
}
inline void StoreBlend(Doubles4 sums, PixelFloat* out) { StoreFloatBlend<0>(sums, out); }
inline void StoreBlend(Doubles4 sums, PixelFloatRgba* out) { StoreFloatBlend<3>(sums, out); }

// The blend of the taps (top[0], top[1], bottom[0], bottom[1]). Taps of
// weight zero are skipped as the plain blend skips them (a float tap there
// may hold an infinity, which times zero is not zero).
template <typename Pixel>
inline void BlendInsideExact(const FrameSampling& s, const Pixel* top, const Pixel* bottom,
                             Pixel* out) {
  using Traits = PixelTraits<Pixel>;
  const Pixel* taps[4] = {top, top + 1, bottom, bottom + 1};
  Doubles4 sums = Splat(0.0);
  for (int tap = 0; tap < 4; ++tap) {
    if (s.tap_weight[tap] > 0.0) {
      sums += TapUnits(*taps[tap]) * Splat(Traits::WeighAlpha(s, tap, taps[tap]->alpha));
    }
  }
  StoreBlend(sums, out);
}

// The exact blend's alpha alone, for the row kernels: the taps' weighted
// alphas summed in tap order from zero, as BlendInsideExact's alpha lane sums
// them (a tap of weight zero adds zero there, which leaves a sum of
// non-negative terms as it is), clamped and rounded as StoreBlend does.
// False at the transparent cut, where the whole pixel is the exact blend's.
template <typename Pixel>
inline bool ExactAlpha(const FrameSampling& s, const Pixel* top, const Pixel* bottom,
                       decltype(Pixel::alpha)* alpha) {
  using Traits = PixelTraits<Pixel>;
  const double a =
      (((0.0 + Traits::WeighAlpha(s, 0, top[0].alpha)) + Traits::WeighAlpha(s, 1, top[1].alpha)) +
       Traits::WeighAlpha(s, 2, bottom[0].alpha)) +
      Traits::WeighAlpha(s, 3, bottom[1].alpha);
  if (a <= 1e-9) return false;
  *alpha = Traits::AlphaFromUnit(a);
  return true;
}

// The layer position of output pixel (x, y), wrapping as 32-bit sums do.
struct LayerPosition {
  std::uint32_t x, y;
};
inline LayerPosition PositionOf(const FrameSampling& s, std::int32_t x, std::int32_t y) {
  return {static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(s.output_left) +
              static_cast<std::uint32_t>(s.shift_x),
          static_cast<std::uint32_t>(y) + static_cast<std::uint32_t>(s.output_top) +
              static_cast<std::uint32_t>(s.shift_y)};
}

// The position's column and row in the inside area; both wrap to huge
// values for positions before it, so one unsigned comparison per axis
// tells whether a position is inside.
struct InsideOffset {
  std::uint32_t column, row;
};
inline InsideOffset InsideOffsetOf(const FrameSampling& s, LayerPosition p) {
  return {p.x - static_cast<std::uint32_t>(s.inside_left),
          p.y - static_cast<std::uint32_t>(s.inside_top)};
}

// The source pixel at an offset inside the inside area.
template <typename Pixel>
inline const Pixel* SourceAt(const FrameSampling& s, InsideOffset o) {
  return reinterpret_cast<const Pixel*>(s.inside_row +
                                        static_cast<std::int64_t>(o.row) * s.source_rowbytes) +
         (s.inside_column + static_cast<std::int64_t>(o.column));
}

// The upper-left tap of a position whose 2×2 taps lie inside, or null.
template <typename Pixel>
inline const Pixel* InsideTap(const FrameSampling& s, LayerPosition p) {
  const InsideOffset o = InsideOffsetOf(s, p);
  if (o.column >= s.blend_columns || o.row >= s.blend_rows) return nullptr;
  return SourceAt<Pixel>(s, o);
}

template <typename Pixel>
inline const Pixel* Below(const FrameSampling& s, const Pixel* p) {
  return reinterpret_cast<const Pixel*>(reinterpret_cast<const std::uint8_t*>(p) +
                                        s.source_rowbytes);
}

// The plain sampler of each depth, for positions the lanes leave to it.
inline std::int32_t PlainSample(void* refcon, std::int32_t x, std::int32_t y, Pixel8* out) {
  return SamplePixel8(refcon, x, y, nullptr, out);
}
inline std::int32_t PlainSample(void* refcon, std::int32_t x, std::int32_t y, Pixel16* out) {
  return SamplePixel16(refcon, x, y, nullptr, out);
}
inline std::int32_t PlainSample(void* refcon, std::int32_t x, std::int32_t y, PixelFloat* out) {
  return SamplePixelFloat(refcon, x, y, nullptr, out);
}

// The frame of every faster per-pixel function, in the form the host's
// iteration suites call: `Inside` says the pixel at a position from the
// source directly, or returns false to leave it (edges, tiling) to the
// plain sampler.
template <typename Pixel, bool (*Inside)(const FrameSampling&, LayerPosition, Pixel*)>
std::int32_t PerPixel(void* refcon, std::int32_t x, std::int32_t y, Pixel* /*in*/, Pixel* out) {
  if (refcon == nullptr) return kNoError;
  const FrameSampling& s = *static_cast<const FrameSampling*>(refcon);
  if (Inside(s, PositionOf(s, x, y), out)) return kNoError;
  return PlainSample(refcon, x, y, out);
}

// The whole-pixel move: positions inside read straight from the source.
template <typename Pixel>
inline bool CopyInside(const FrameSampling& s, LayerPosition p, Pixel* out) {
  const InsideOffset o = InsideOffsetOf(s, p);
  if (!s.whole_pixels || o.column >= s.inside_columns || o.row >= s.inside_rows) return false;
  std::memcpy(out, SourceAt<Pixel>(s, o), sizeof(Pixel));
  return true;
}

// The exact blend in double lanes, where all four taps lie inside.
template <typename Pixel>
inline bool BlendDoubleLanes(const FrameSampling& s, LayerPosition p, Pixel* out) {
  if (s.whole_pixels) return false;
  const Pixel* top = InsideTap<Pixel>(s, p);
  if (top == nullptr) return false;
  BlendInsideExact(s, top, Below(s, top), out);
  return true;
}
