#include "frei0r/frei0r_caller.h"

#include <dlfcn.h>

namespace frei0r_caller {

namespace {

// Whether the code at `address` belongs to a library that defines
// libavfilter's `avfilter_version` itself (not through a dependency).
bool IsLibavfilter(const void* address) {
  Dl_info caller{};
  if (address == nullptr || ::dladdr(address, &caller) == 0 || caller.dli_fname == nullptr) {
    return false;
  }
  // The library is loaded already (its code called us): this only takes a
  // handle on it, and gives it back below.
  void* library = ::dlopen(caller.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return false;
  bool defines_it = false;
  if (void* symbol = ::dlsym(library, "avfilter_version")) {
    // dlsym also searches the library's dependencies: a library that only
    // links libavfilter (MLT's avformat module, say) is not ffmpeg's filter.
    Dl_info owner{};
    defines_it = ::dladdr(symbol, &owner) != 0 && owner.dli_fbase == caller.dli_fbase;
  }
  ::dlclose(library);
  return defines_it;
}

}  // namespace

Conventions ConventionsOf(const void* return_address, unsigned width) {
  const std::int64_t packed = static_cast<std::int64_t>(width) * 4;
  if (!IsLibavfilter(return_address)) return Conventions{packed, 1.0};
  const std::int64_t padded =
      (packed + kFfmpegRowAlignment - 1) / kFfmpegRowAlignment * kFfmpegRowAlignment;
  return Conventions{padded, kFfmpegSecondsPerUnit};
}

}  // namespace frei0r_caller
