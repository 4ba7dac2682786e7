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
#include <type_traits>
#include <vector>

#include "core/motion_blur/shutter.h"
#include "core/pixel.h"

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

template <typename Pixel>
class BlurAverage {
  // Integer channels sum in whole numbers, float ones in double. 8-bit sums
  // stay below 2^23 (255 x 255 x 64 samples), so a 4K frame's sums take
  // half the memory.
  using Sum = std::conditional_t<
      std::is_floating_point_v<decltype(Pixel::alpha)>, double,
      std::conditional_t<std::is_same_v<Pixel, Pixel8>, std::int32_t, std::int64_t>>;
  static_assert(2LL * 255 * 255 * kMaxSamples + 255 * kMaxSamples <= 0x7FFFFFFF,
                "8-bit sums and their rounding fit 32 bits");
  static_assert(2LL * 32768 * 32768 * kMaxSamples + 2LL * 32768 * kMaxSamples < (1LL << 52),
                "16-bit sums and their rounding are exact as doubles");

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
    for (std::size_t i = 0; i < count; ++i, sum += 4) {
      const Pixel& p = pixels[i];
      const Sum a = static_cast<Sum>(p.alpha);
      sum[0] += a;
      sum[1] += static_cast<Sum>(p.red) * a;
      sum[2] += static_cast<Sum>(p.green) * a;
      sum[3] += static_cast<Sum>(p.blue) * a;
    }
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
    if constexpr (std::is_same_v<Sum, double>) {
      for (std::size_t i = 0; i < count; ++i, sum += 4) {
        Pixel& p = pixels[i];
        p.alpha = Rounded(sum[0], samples_);
        p.red = sum[0] == 0 ? Channel{0} : Rounded(sum[1], sum[0]);
        p.green = sum[0] == 0 ? Channel{0} : Rounded(sum[2], sum[0]);
        p.blue = sum[0] == 0 ? Channel{0} : Rounded(sum[3], sum[0]);
      }
    } else {
      // Whole numbers: one division per pixel, for the colours' common
      // denominator, and none for alpha's, the same for every pixel.
      const double per_sample = 1.0 / static_cast<double>(2 * samples_);
      for (std::size_t i = 0; i < count; ++i, sum += 4) {
        Pixel& p = pixels[i];
        p.alpha = static_cast<Channel>(NearestQuotient(sum[0], samples_, per_sample));
        if (sum[0] == 0) {
          p.red = p.green = p.blue = Channel{0};
          continue;
        }
        const double reciprocal = 1.0 / static_cast<double>(2 * sum[0]);
        p.red = static_cast<Channel>(NearestQuotient(sum[1], sum[0], reciprocal));
        p.green = static_cast<Channel>(NearestQuotient(sum[2], sum[0], reciprocal));
        p.blue = static_cast<Channel>(NearestQuotient(sum[3], sum[0], reciprocal));
      }
    }
  }

 private:
  using Channel = decltype(Pixel::alpha);

  // Float sums: num / den to the pixel's type, one rounding of the quotient.
  static Channel Rounded(Sum num, Sum den) { return static_cast<Channel>(num / den); }

  std::vector<Sum> sums_;  // per pixel: alpha, then red, green, blue times alpha
  Sum samples_ = 0;
};

}  // namespace motion_blur
