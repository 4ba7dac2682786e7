// A picture generator with no randomness from the platform: the same bytes
// on Linux and Windows.
#include "standalone_host/test_pictures.h"

namespace standalone_host {

namespace {

// Generates a repeatable test picture from integer arithmetic, with Hash as the source of noise.
// MakePicture hashes the seed with each pixel's position, computes all four channels on one 16-bit
// scale and converts them to the requested depth last, so the depths show the same picture. Hash
// uses unsigned shifts and wrapping multiplications, which give the same result on every platform.
std::uint32_t Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

}  // namespace

Image MakePicture(int width, int height, Depth depth, std::uint32_t seed) {
  Image image(width, height, depth);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t h = Hash(seed * 0x9E3779B9u ^ static_cast<std::uint32_t>(y * 65599 + x));
      // Four kinds of pixel: opaque, transparent (with colour), partial, noise.
      const std::uint32_t kind = (x / 5 + y / 3) % 4;
      // Noise alpha takes the hash's low 16 bits and blue the high 16, so they share no bits.
      const std::uint32_t a16 = kind == 0 ? 65535u : kind == 1 ? 0u : (h & 0xFFFFu);
      // Runs from 0 at the left edge to 65535 at the right; a one-pixel width divides by 1 and
      // gives 0.
      const std::uint32_t r16 = (x * 65535u) / (width > 1 ? width - 1 : 1);
      const std::uint32_t g16 = (y * 65535u) / (height > 1 ? height - 1 : 1);
      const std::uint32_t b16 = (h >> 16) & 0xFFFFu;
      switch (depth) {
        case Depth::k8:
          image.At<PF_Pixel8>(x, y) = {
              static_cast<A_u_char>(a16 >> 8), static_cast<A_u_char>(r16 >> 8),
              static_cast<A_u_char>(g16 >> 8), static_cast<A_u_char>(b16 >> 8)};
          break;
        case Depth::k16:
          // 65535 * 32768 still fits in 32 unsigned bits, and full scale maps to 32768.
          image.At<PF_Pixel16>(x, y) = {static_cast<A_u_short>((a16 * 32768u) / 65535u),
                                        static_cast<A_u_short>((r16 * 32768u) / 65535u),
                                        static_cast<A_u_short>((g16 * 32768u) / 65535u),
                                        static_cast<A_u_short>((b16 * 32768u) / 65535u)};
          break;
        case Depth::kFloat: {
          const float over = kind == 3 ? 1.5f : 1.0f;  // super-white and beyond
          image.At<PF_PixelFloat>(x, y) = {
              static_cast<float>(a16) / 65535.0f, static_cast<float>(r16) / 65535.0f * over,
              static_cast<float>(g16) / 65535.0f - 0.25f, static_cast<float>(b16) / 65535.0f};
          break;
        }
      }
    }
  }
  return image;
}

}  // namespace standalone_host
