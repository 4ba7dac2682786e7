// The layout conversions in lanes, one table per instruction set: each
// converts as many of `count` pixels as its lanes take from the first and
// returns how many; pixel_layout.cpp converts the rest a pixel at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pantoglide/instruction_set.h"

namespace pantoglide {

struct LayoutLanes {
  // Files' 16-bit R,G,B,A (0 .. 65535) into the effect's A,R,G,B
  // (0 .. 32768), as Wide16ToPixel16 converts each sample.
  std::size_t (*wide_rgba_to_effect16)(const std::uint16_t* rgba, std::size_t count,
                                       std::uint16_t* out);
  // And back in place, as Pixel16ToWide16 converts each sample.
  std::size_t (*effect16_to_wide_rgba_in_place)(std::uint16_t* pixels, std::size_t count);
  // Eight bits: R,G,B,A into A,R,G,B (to_effect), or back; `to` may be `from`.
  std::size_t (*rotate_bytes)(const std::uint8_t* from, std::size_t count, std::uint8_t* to,
                              bool to_effect);
};

extern const LayoutLanes kBaselineLayoutLanes;
extern const LayoutLanes kAvx2LayoutLanes;
extern const LayoutLanes kAvx512LayoutLanes;

// The table built for `set` (run it only where the processor offers it).
const LayoutLanes& LayoutLanesFor(InstructionSet set);

}  // namespace pantoglide
