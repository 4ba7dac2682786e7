// The suites the standalone host hands out: basic, ANSI, world and the three
// iteration suites, whose iterate spreads rows over worker threads.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "standalone_host/call_context.h"
#include "standalone_host/iterate_rows.h"

namespace standalone_host {

namespace {

// Implements the callback suites a plug-in reaches through the basic suite, and records how it
// uses them. BasicSuite hands out kBasicSuite, whose AcquireSuite looks up a name and version in
// kOffered and returns a table of function pointers. Those functions get no context argument, so
// the ones that record or fail find their CallContext through this thread-local pointer, which a
// CallContext::Scope sets for its lifetime. An error from the context's Enter ends a call early.
// On a thread with no open Scope the pointer is null, and pixel format queries, iterations and
// suite requests return an error.
thread_local CallContext* current_context = nullptr;

bool Listed(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Formats even with no current context; with one, an error from Enter returns -1 and leaves the
// buffer untouched. The buffer must hold PF_MAX_EFFECT_MSG_LEN + 1 characters, since vsnprintf may
// write that many, terminator included. Longer text is cut, but the result is still the uncut
// length.
int AnsiSprintf(A_char* buffer, const A_char* format, ...) {
  if (CallContext* context = CallContext::Current()) {
    if (context->Enter("sprintf") != PF_Err_NONE) return -1;
  }
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buffer, PF_MAX_EFFECT_MSG_LEN + 1, format, args);
  va_end(args);
  return written;
}

PF_Err GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format) {
  CallContext* context = CallContext::Current();
  if (context == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // Counted before the fault check, so a query that is made to fail still shows in the record.
  ++context->record->format_queries;
  if (const PF_Err fault = context->Enter("PF_GetPixelFormat"); fault != PF_Err_NONE) return fault;
  if (context->faults->reported_format) {
    *format = *context->faults->reported_format;
    return PF_Err_NONE;
  }
  const auto found = context->worlds.find(world);
  if (found == context->worlds.end()) return PF_Err_BAD_CALLBACK_PARAM;
  *format = found->second;
  return PF_Err_NONE;
}

// Calls the pixel function for every pixel of the area (all of dst when
// null), clipped to dst; stops at the first error.
template <typename Pixel, typename PixelFunc>
PF_Err Iterate(const char* suite, PF_InData* /*in_data*/, A_long progress_base,
               A_long progress_final, PF_EffectWorld* src, const PF_Rect* area, void* refcon,
               PixelFunc pixel_function, PF_EffectWorld* dst) {
  CallContext* context = CallContext::Current();
  if (context == nullptr || dst == nullptr || pixel_function == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  // Recorded before the fault checks and the clipping, so the record also holds calls that process
  // no pixel.
  context->record->iterates.push_back(IterateCall{suite, progress_base, progress_final,
                                                  area == nullptr, src == dst, refcon,
                                                  reinterpret_cast<const void*>(pixel_function)});
  if (const PF_Err fault = context->Enter(std::string("iterate ") + suite); fault != PF_Err_NONE) {
    return fault;
  }
  if (context->faults->iterate_error != PF_Err_NONE) return context->faults->iterate_error;

  PF_Rect bounds{0, 0, dst->width, dst->height};
  // Example: on a 100 x 50 dst, an area with left -5, top 2, right 200 and bottom 8 becomes 0, 2,
  // 100, 8. An area wholly outside dst ends up with right <= left or bottom <= top.
  if (area != nullptr) {
    bounds.left = std::max(area->left, 0);
    bounds.top = std::max(area->top, 0);
    bounds.right = std::min(area->right, dst->width);
    bounds.bottom = std::min(area->bottom, dst->height);
  }
  if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return PF_Err_NONE;

  return IterateRows<Pixel>(context->workers, context->iterate_threads, bounds, src, dst, refcon,
                            pixel_function);
}

PF_Err Iterate8(PF_InData* in_data, A_long base, A_long final, PF_EffectWorld* src,
                const PF_Rect* area, void* refcon, PF_IteratePixel8Func fn, PF_EffectWorld* dst) {
  return Iterate<PF_Pixel8>(kPFIterate8Suite, in_data, base, final, src, area, refcon, fn, dst);
}
PF_Err Iterate16(PF_InData* in_data, A_long base, A_long final, PF_EffectWorld* src,
                 const PF_Rect* area, void* refcon, PF_IteratePixel16Func fn, PF_EffectWorld* dst) {
  return Iterate<PF_Pixel16>(kPFIterate16Suite, in_data, base, final, src, area, refcon, fn, dst);
}
PF_Err IterateFloat(PF_InData* in_data, A_long base, A_long final, PF_EffectWorld* src,
                    const PF_Rect* area, void* refcon, PF_IteratePixelFloatFunc fn,
                    PF_EffectWorld* dst) {
  return Iterate<PF_PixelFloat>(kPFIterateFloatSuite, in_data, base, final, src, area, refcon, fn,
                                dst);
}

PF_ANSICallbacksSuite1 MakeAnsiSuite() {
  PF_ANSICallbacksSuite1 suite{};
  suite.sprintf = AnsiSprintf;
  suite.strcpy = [](A_char* dst, const A_char* src) { return std::strcpy(dst, src); };
  return suite;
}
const PF_ANSICallbacksSuite1 kAnsiSuite = MakeAnsiSuite();
const PF_WorldSuite2 kWorldSuite{nullptr, nullptr, GetPixelFormat};
const PF_Iterate8Suite2 kIterate8Suite{Iterate8, nullptr, nullptr, nullptr, nullptr};
const PF_iterate16Suite2 kIterate16Suite{Iterate16, nullptr, nullptr};
const PF_iterateFloatSuite1 kIterateFloatSuite{IterateFloat, nullptr, nullptr};

struct OfferedSuite {
  const char* name;
  int version;
  const void* suite;
};
const OfferedSuite kOffered[] = {
    {kPFANSISuite, kPFANSISuiteVersion1, &kAnsiSuite},
    {kPFWorldSuite, kPFWorldSuiteVersion2, &kWorldSuite},
    {kPFIterate8Suite, kPFIterate8SuiteVersion2, &kIterate8Suite},
    {kPFIterate16Suite, kPFIterate16SuiteVersion2, &kIterate16Suite},
    {kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1, &kIterateFloatSuite},
};

// The first matching branch decides: an error from Enter, then null_suites, which reports success
// with a null pointer, then missing_suites, then the table, where the version must match exactly.
// On an error *suite is left as the caller had it. Past the null checks each call adds one
// SuiteEvent, with handed_out true only when a table entry was returned.
SPErr AcquireSuite(const char* name, int version, const void** suite) {
  CallContext* context = CallContext::Current();
  if (context == nullptr || name == nullptr || suite == nullptr) return A_Err_GENERIC;
  SuiteEvent event{name, version, true, false};
  SPErr result = A_Err_MISSING_SUITE;
  if (const PF_Err fault = context->Enter(std::string("AcquireSuite ") + name);
      fault != PF_Err_NONE) {
    result = fault;
  } else if (Listed(context->faults->null_suites, name)) {
    *suite = nullptr;
    result = A_Err_NONE;
  } else if (!Listed(context->faults->missing_suites, name)) {
    for (const OfferedSuite& offered : kOffered) {
      if (offered.version == version && std::strcmp(offered.name, name) == 0) {
        *suite = offered.suite;
        event.handed_out = true;
        result = A_Err_NONE;
      }
    }
  }
  context->record->suites.push_back(event);
  return result;
}

SPErr ReleaseSuite(const char* name, int version) {
  CallContext* context = CallContext::Current();
  if (context == nullptr || name == nullptr) return A_Err_GENERIC;
  // The third field is false here and true in AcquireSuite, which tells the two apart in one list.
  // Added before Enter, so a release that fails is recorded as well.
  context->record->suites.push_back(SuiteEvent{name, version, false, false});
  return context->Enter(std::string("ReleaseSuite ") + name);
}

SPBasicSuite kBasicSuite{AcquireSuite, ReleaseSuite, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

CallContext* CallContext::Current() { return current_context; }

// Scopes nest: each remembers the context it replaced and puts it back, so they must end in
// reverse order on the thread that opened them.
CallContext::Scope::Scope(CallContext* context) : previous_(current_context) {
  current_context = context;
}
CallContext::Scope::~Scope() { current_context = previous_; }

SPBasicSuite* BasicSuite() { return &kBasicSuite; }

}  // namespace standalone_host
