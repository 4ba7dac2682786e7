// WrapCoordinate over its whole input domain against a model written
// differently: 64-bit arithmetic and Euclidean remainders.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "core/sampling/wrap_coordinate.h"

using namespace pantoglide;

namespace {

std::int64_t Model(std::int64_t c, std::int64_t n, std::int32_t mode) {
  // This test comes first, so a coordinate already inside is returned unchanged even for an
  // unknown mode. The next one keeps zero out of the remainders.
  if (0 <= c && c < n) return c;
  if (n <= 0) return -1;
  switch (mode) {
    case TILING_REPEAT:
      return ((c % n) + n) % n;
    case TILING_MIRROR: {
      // With n = 4, c = -1 gives m = 7 and returns 0, while c = 4 gives m = 4 and returns 3: the
      // edge pixel repeats. In 32 bits, 2 * n could overflow.
      const std::int64_t m = ((c % (2 * n)) + 2 * n) % (2 * n);
      return m < n ? m : 2 * n - 1 - m;
    }
    case TILING_SLIDE:
      return c < 0 ? 0 : n - 1;
    default:
      return -1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::int32_t c = in.ConsumeIntegral<std::int32_t>();
  const std::int32_t n = in.ConsumeIntegral<std::int32_t>();
  const std::int32_t mode = in.ConsumeIntegral<std::int32_t>();
  const std::int32_t got = WrapCoordinate(c, n, static_cast<TilingMode>(mode));
  if (got != Model(c, n, mode)) std::abort();
  if (got != -1 && (got < 0 || got >= n)) std::abort();
  return 0;
}
