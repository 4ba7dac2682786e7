// The host's suite tables, acquired by name and version through the basic
// suite, and the names and versions the effect asks for.
#pragma once

#include "host_interface/pf_records.h"

// Describes tables of host functions that are reached through one another. The effect starts from
// the basic suite, whose pointer arrives in PF_InData, and asks AcquireSuite for a table by name
// and version; the untyped pointer it gets is then read as the struct for exactly that pair. What
// counts in these structs is the position of a slot, not its name. An acquired suite is given back
// through ReleaseSuite with the same name and version.
struct SPBasicSuite {
  SPErr (*AcquireSuite)(const char* name, int version, const void** suite);
  SPErr (*ReleaseSuite)(const char* name, int version);
  SPBoolean (*IsEqual)(const char* token1, const char* token2);
  SPErr (*AllocateBlock)(std::size_t size, void** block);
  SPErr (*FreeBlock)(void* block);
  SPErr (*ReallocateBlock)(void* block, std::size_t new_size, void** new_block);
  SPErr (*Undefined)();
};

// The order is the interface: the inverse sine and cosine stand at the end, not beside atan, and
// moving them would make calls land in the wrong function. Nineteen slots of 8 bytes give 152.
struct PF_ANSICallbacksSuite1 {
  A_FpLong (*atan)(A_FpLong);
  A_FpLong (*atan2)(A_FpLong y, A_FpLong x);
  A_FpLong (*ceil)(A_FpLong);
  A_FpLong (*cos)(A_FpLong);
  A_FpLong (*exp)(A_FpLong);
  A_FpLong (*fabs)(A_FpLong);
  A_FpLong (*floor)(A_FpLong);
  A_FpLong (*fmod)(A_FpLong x, A_FpLong y);
  A_FpLong (*hypot)(A_FpLong x, A_FpLong y);
  A_FpLong (*log)(A_FpLong);
  A_FpLong (*log10)(A_FpLong);
  A_FpLong (*pow)(A_FpLong x, A_FpLong y);
  A_FpLong (*sin)(A_FpLong);
  A_FpLong (*sqrt)(A_FpLong);
  A_FpLong (*tan)(A_FpLong);
  // Takes no buffer size, so the caller has to provide room for the longest result and its
  // terminating zero.
  int (*sprintf)(A_char* buffer, const A_char* format, ...);
  A_char* (*strcpy)(A_char* dst, const A_char* src);
  A_FpLong (*asin)(A_FpLong);
  A_FpLong (*acos)(A_FpLong);
};

struct PF_WorldSuite2 {
  // The caller supplies the PF_EffectWorld record and the host fills it in and allocates its
  // pixels; PF_DisposeWorld releases them, so a world made here needs that call on error paths
  // too.
  PF_Err (*PF_NewWorld)(PF_ProgPtr effect_ref, A_long width, A_long height, PF_Boolean clear_pixels,
                        PF_PixelFormat pixel_format, PF_EffectWorld* world);
  PF_Err (*PF_DisposeWorld)(PF_ProgPtr effect_ref, PF_EffectWorld* world);
  PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* pixel_format);
};

// Per-pixel functions that the iteration suites call once for every pixel.
using PF_IteratePixel8Func = PF_Err (*)(void* refcon, A_long x, A_long y, PF_Pixel* in,
                                        PF_Pixel* out);
using PF_IteratePixel16Func = PF_Err (*)(void* refcon, A_long x, A_long y, PF_Pixel16* in,
                                         PF_Pixel16* out);
using PF_IteratePixelFloatFunc = PF_Err (*)(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                                            PF_PixelFloat* out);

// Declares the two slots that open each iteration suite, typed by the per-pixel function. The last
// declaration has no semicolon, since the line that uses the macro supplies it.
#define ZQ_ITERATE_SLOTS(PixelFunc)                                                            \
  PF_Err (*iterate)(PF_InData * in_data, A_long progress_base, A_long progress_final,          \
                    PF_EffectWorld * src, const PF_Rect* area, void* refcon, PixelFunc pix_fn, \
                    PF_EffectWorld* dst);                                                      \
  PF_Err (*iterate_origin)(PF_InData * in_data, A_long progress_base, A_long progress_final,   \
                           PF_EffectWorld * src, const PF_Rect* area, const PF_Point* origin,  \
                           void* refcon, PixelFunc pix_fn, PF_EffectWorld* dst)

// Kept apart from the macro above because the 8-bit suite has iterate_lut in between: this slot is
// at 24 there and at 16 in the other two suites.
#define ZQ_ITERATE_NON_CLIP_SLOT(PixelFunc)                                                        \
  PF_Err (*iterate_origin_non_clip_src)(PF_InData * in_data, A_long progress_base,                 \
                                        A_long progress_final, PF_EffectWorld * src,               \
                                        const PF_Rect* area, const PF_Point* origin, void* refcon, \
                                        PixelFunc pix_fn, PF_EffectWorld* dst)

struct PF_Iterate8Suite2 {
  ZQ_ITERATE_SLOTS(PF_IteratePixel8Func);
  PF_Err (*iterate_lut)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                        PF_EffectWorld* src, const PF_Rect* area, A_u_char* a_lut0,
                        A_u_char* r_lut0, A_u_char* g_lut0, A_u_char* b_lut0, PF_EffectWorld* dst);
  ZQ_ITERATE_NON_CLIP_SLOT(PF_IteratePixel8Func);
  // Works without any world: fn is called with i from 0 to iterations - 1, possibly on several
  // threads at once, and they share one refcon. Results written through it should be kept apart by
  // i or thread_index.
  PF_Err (*iterate_generic)(A_long iterations, void* refcon,
                            PF_Err (*fn)(void* refcon, A_long thread_index, A_long i,
                                         A_long iterations));
};

// The 16-bit and float suites share their three slots; only the pixel type
// of the per-pixel function differs.
struct PF_iterate16Suite2 {
  ZQ_ITERATE_SLOTS(PF_IteratePixel16Func);
  ZQ_ITERATE_NON_CLIP_SLOT(PF_IteratePixel16Func);
};

struct PF_iterateFloatSuite1 {
  ZQ_ITERATE_SLOTS(PF_IteratePixelFloatFunc);
  ZQ_ITERATE_NON_CLIP_SLOT(PF_IteratePixelFloatFunc);
};

#undef ZQ_ITERATE_SLOTS
#undef ZQ_ITERATE_NON_CLIP_SLOT

// Suite names are exact and case-sensitive.
inline constexpr char kSPBasicSuite[] = "SP Basic Suite";
// Each version belongs to the struct layout above; changing a number without its struct would read
// the host's table with the wrong slots.
inline constexpr int kSPBasicSuiteVersion = 4;
inline constexpr char kPFANSISuite[] = "PF ANSI Suite";
inline constexpr int kPFANSISuiteVersion1 = 1;
inline constexpr char kPFWorldSuite[] = "PF World Suite";
inline constexpr int kPFWorldSuiteVersion2 = 2;
inline constexpr char kPFIterate8Suite[] = "PF Iterate8 Suite";
inline constexpr int kPFIterate8SuiteVersion2 = 2;
// Begins with a small i, as the float suite's name does, while the 8-bit name has a capital;
// making them uniform would break the lookup.
inline constexpr char kPFIterate16Suite[] = "PF iterate16 Suite";
inline constexpr int kPFIterate16SuiteVersion2 = 2;
inline constexpr char kPFIterateFloatSuite[] = "PF iterateFloat Suite";
// The float suite is asked for at version 1, while the 8-bit and 16-bit ones are at 2.
inline constexpr int kPFIterateFloatSuiteVersion1 = 1;

static_assert(sizeof(SPBasicSuite) == 56);
ZQ_PIN(SPBasicSuite, ReleaseSuite, 8);
ZQ_PIN(SPBasicSuite, Undefined, 48);
static_assert(sizeof(PF_ANSICallbacksSuite1) == 152);
// Fifteen math functions come first, so this slot has index 15.
ZQ_PIN(PF_ANSICallbacksSuite1, sprintf, 15 * 8);
ZQ_PIN(PF_ANSICallbacksSuite1, strcpy, 16 * 8);
static_assert(sizeof(PF_WorldSuite2) == 24);
ZQ_PIN(PF_WorldSuite2, PF_GetPixelFormat, 16);
static_assert(sizeof(PF_Iterate8Suite2) == 40);
ZQ_PIN(PF_Iterate8Suite2, iterate, 0);
ZQ_PIN(PF_Iterate8Suite2, iterate_origin, 8);
ZQ_PIN(PF_Iterate8Suite2, iterate_lut, 16);
ZQ_PIN(PF_Iterate8Suite2, iterate_origin_non_clip_src, 24);
ZQ_PIN(PF_Iterate8Suite2, iterate_generic, 32);
static_assert(sizeof(PF_iterate16Suite2) == 24 && sizeof(PF_iterateFloatSuite1) == 24);
ZQ_PIN(PF_iterate16Suite2, iterate, 0);
ZQ_PIN(PF_iterate16Suite2, iterate_origin_non_clip_src, 16);
ZQ_PIN(PF_iterateFloatSuite1, iterate_origin_non_clip_src, 16);
