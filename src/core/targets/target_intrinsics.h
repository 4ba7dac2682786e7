// The processor's intrinsics, for a source file built per instruction set
// (target_begin.inc): include this before anything else.
#pragma once

#if ZQ_TARGET_AVX512 && defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 headers leave some vectors undefined on purpose
// (_mm512_undefined_*, the unused lanes of a broadcast), which its own
// warnings then report as read before being set.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#if defined(__SSE2__)
#include <immintrin.h>
#endif
