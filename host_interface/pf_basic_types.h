// Scalar types, pixels, rectangles and small records of the host's effect
// interface, declared to match its x86-64 binary layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pantoglide/pixel.h"

using A_long = std::int32_t;
using A_u_long = std::uint32_t;
using A_short = std::int16_t;
using A_u_short = std::uint16_t;
using A_char = char;
using A_u_char = std::uint8_t;
using A_Boolean = std::uint8_t;
using A_FpLong = double;
using A_FpShort = float;
using A_Err = A_long;
using A_intptr_t = std::int64_t;
using A_u_longlong = std::uint64_t;
using A_HandleSize = std::uint64_t;

using PF_Boolean = char;
using PF_Fixed = A_long;
using PF_UFixed = A_u_long;
using PF_FpLong = A_FpLong;
using PF_FpShort = A_FpShort;
using PF_Err = A_long;
using PF_Cmd = A_long;
using PF_ParamValue = A_long;
using PF_ParamIndex = A_long;
using PF_ParamType = A_long;
using PF_ParamFlags = A_long;
using PF_ParamUIFlags = A_long;
using PF_ChangeFlags = A_long;
using PF_OutFlags = A_long;
using PF_OutFlags2 = A_long;
using PF_InFlags = A_long;
using PF_WorldFlags = A_long;
using PF_Field = A_long;
using PF_Quality = A_long;
using PF_ChannelMask = A_long;
using PF_GPU_Framework = A_long;
using PF_PixelFormat = A_long;
using PF_FSliderFlags = A_u_long;
using PF_PathID = A_u_long;
using PF_ValueDisplayFlags = A_short;
using PF_RenderOutputFlags = short;
using PF_Precision = A_short;
using PF_Handle = void**;
using SPErr = int;
using SPBoolean = int;

struct PF_ProgressInfo;  // opaque: the host's per-effect reference
using PF_ProgPtr = PF_ProgressInfo*;

// The host's pixels are laid out exactly as the effect's own (core/pixel.h
// checks it): naming the same types keeps the effect's per-pixel functions
// the host's per-pixel function types, with no cast between them.
using PF_Pixel = pantoglide::Pixel8;
using PF_Pixel8 = PF_Pixel;
using PF_UnionablePixel = PF_Pixel;

using PF_Pixel16 = pantoglide::Pixel16;
using PF_PixelFloat = pantoglide::PixelFloat;
using PF_Pixel32 = PF_PixelFloat;

// The benchmark passes a whole picture as 0, 0, width, height, so right and bottom lie one past
// the last pixel. Callers fill the members by position, so their order matters to them as well as
// to the layout.
struct PF_LRect {
  A_long left;
  A_long top;
  A_long right;
  A_long bottom;
};
using PF_Rect = PF_LRect;
using PF_UnionableRect = PF_LRect;

// The signs differ, so convert before dividing: in plain integer arithmetic -1 over 2 turns the
// numerator unsigned and gives 2147483647. The type does not rule out a zero den.
struct PF_RationalScale {
  A_long num;
  A_u_long den;
};

struct PF_Point {
  A_long h;
  A_long v;
};

struct PF_SpecVersion {
  A_short major;
  A_short minor;
};

// The members take 14 bytes; the double's alignment of 8 pads the record to 16.
struct PF_SoundFormatInfo {
  PF_FpLong rateF;
  A_short num_channels;
  A_short format;
  A_short sample_size;
};

// Four bytes of padding follow num_samples, because the pointer must start at a multiple of 8: 16
// + 4 + 4 = 24.
struct PF_SoundWorld {
  PF_SoundFormatInfo fi;
  A_long num_samples;
  void* dataP;
};

// These checks stop the build when a type no longer has the expected layout. Offsets are checked
// beside sizes because swapping two members of equal size leaves sizeof unchanged.
static_assert(sizeof(A_long) == 4 && sizeof(A_u_long) == 4);
static_assert(sizeof(void*) == 8, "the host interface is 64-bit only");
static_assert(sizeof(PF_Pixel) == 4 && alignof(PF_Pixel) == 1);
// Alpha comes first in memory at each depth, so a buffer in RGBA order cannot be read through
// these types without reordering its channels.
static_assert(offsetof(PF_Pixel, alpha) == 0 && offsetof(PF_Pixel, red) == 1);
static_assert(offsetof(PF_Pixel, green) == 2 && offsetof(PF_Pixel, blue) == 3);
// The alignments differ by depth: an 8-bit pixel may start at any byte, a 16-bit one needs an even
// address and a float one a multiple of 4. Row strides have to respect this.
static_assert(sizeof(PF_Pixel16) == 8 && alignof(PF_Pixel16) == 2);
static_assert(offsetof(PF_Pixel16, alpha) == 0 && offsetof(PF_Pixel16, red) == 2);
static_assert(offsetof(PF_Pixel16, green) == 4 && offsetof(PF_Pixel16, blue) == 6);
static_assert(sizeof(PF_PixelFloat) == 16 && alignof(PF_PixelFloat) == 4);
static_assert(offsetof(PF_PixelFloat, alpha) == 0 && offsetof(PF_PixelFloat, red) == 4);
static_assert(offsetof(PF_PixelFloat, green) == 8 && offsetof(PF_PixelFloat, blue) == 12);
static_assert(sizeof(PF_LRect) == 16 && alignof(PF_LRect) == 4);
static_assert(offsetof(PF_LRect, left) == 0 && offsetof(PF_LRect, top) == 4);
static_assert(offsetof(PF_LRect, right) == 8 && offsetof(PF_LRect, bottom) == 12);
static_assert(sizeof(PF_RationalScale) == 8 && offsetof(PF_RationalScale, den) == 4);
static_assert(sizeof(PF_Point) == 8 && offsetof(PF_Point, v) == 4);
static_assert(sizeof(PF_SpecVersion) == 4 && alignof(PF_SpecVersion) == 2);
static_assert(offsetof(PF_SpecVersion, minor) == 2);
// The trailing padding counts here: without it, num_samples in PF_SoundWorld would not fall at 16.
static_assert(sizeof(PF_SoundFormatInfo) == 16 && alignof(PF_SoundFormatInfo) == 8);
static_assert(offsetof(PF_SoundFormatInfo, num_channels) == 8);
static_assert(offsetof(PF_SoundFormatInfo, format) == 10);
static_assert(offsetof(PF_SoundFormatInfo, sample_size) == 12);
static_assert(sizeof(PF_SoundWorld) == 32 && offsetof(PF_SoundWorld, num_samples) == 16);
static_assert(offsetof(PF_SoundWorld, dataP) == 24);
