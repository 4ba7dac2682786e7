// Who the effect is, written once: the PiPL resource, the registration call,
// global setup and the about text all read these values.
#pragma once

#include <array>
#include <cstddef>

#include "host_interface/pf_constants.h"
#include "host_interface/pf_entry.h"

namespace effect_identity {

inline constexpr char kDisplayName[] = "ZQ Pantoglide";
inline constexpr char kMatchName[] = "ZQ_Pantoglide";  // stored in projects: never change it
inline constexpr char kCategory[] = "ZQ Effects";      // the maker's label in the host's menu
inline constexpr char kMakerDomain[] = "zq-effects.com";
inline constexpr char kEntryPoint[] = "EffectMain";  // the function EffectMain exports
// The module's file name without its extension (.aex on Windows, .so on
// Linux). The build reads it, and the entry point and version, from here.
inline constexpr char kModuleName[] = "ZQ_Pantoglide";
inline constexpr char kSupportUrl[] = "";
inline constexpr A_long kKind = FourCharCode("eFKT");  // an After Effects effect

// Raise the bug-fix version for fixes, the sub-version for new behaviour that
// old projects do not notice, the version for changes they would.
inline constexpr A_u_long kVersionMajor = 1;
inline constexpr A_u_long kVersionMinor = 0;
inline constexpr A_u_long kVersionBugFix = 0;
inline constexpr A_u_long kVersionStage = PF_Stage_RELEASE;
inline constexpr A_u_long kVersionBuild = 1;
inline constexpr A_u_long kVersion =
    PF_VERSION(kVersionMajor, kVersionMinor, kVersionBugFix, kVersionStage, kVersionBuild);

// The effect's output changes with time on its own whenever Speed is not 0;
// the dynamic-flags query keeps NON_PARAM_VARY in step with Speed.
inline constexpr PF_OutFlags kOutFlags = PF_OutFlag_NON_PARAM_VARY;
inline constexpr PF_OutFlags2 kOutFlags2 =
    PF_OutFlag2_SUPPORTS_QUERY_DYNAMIC_FLAGS | PF_OutFlag2_SUPPORTS_SMART_RENDER |
    PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_SUPPORTS_THREADED_RENDERING;

inline constexpr A_short kSpecVersionMajor = PF_AE_PLUG_IN_VERSION;
inline constexpr A_short kSpecVersionMinor = PF_AE_PLUG_IN_SUBVERS;
inline constexpr A_short kPiplVersionMajor = 2;
inline constexpr A_short kPiplVersionMinor = 0;
inline constexpr A_long kPiplReservedInfo = 0;
inline constexpr A_long kRegistrationReservedInfo = AE_RESERVED_INFO;

// Joins string literals at compile time into one zero-terminated array.
template <std::size_t... N>
constexpr std::array<char, (... + (N - 1)) + 1> JoinStrings(const char (&... parts)[N]) {
  std::array<char, (... + (N - 1)) + 1> joined{};
  std::size_t at = 0;
  auto append = [&](const char* part, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; ++i) joined[at++] = part[i];
  };
  (append(parts, N), ...);
  return joined;
}

// Formatted by the host's sprintf with the version's first three parts. The
// carriage return ends the first line of the host's about box.
inline constexpr auto kAboutFormat =
    JoinStrings(kDisplayName, " v%d.%d.%d - ", kMakerDomain, "\r",
                "Offset by distance and direction, with a speed and tiled edges.");

static_assert(kVersion == 0x80601, "version 1.0.0, release, build 1");
static_assert(sizeof(kCategory) - 1 <= 31 && sizeof(kDisplayName) - 1 <= 31);

}  // namespace effect_identity
