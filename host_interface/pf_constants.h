// Selectors, error codes, flags and format codes of the host's effect
// interface. Values are the host's; only those the effect or a host needs.
#pragma once

#include "host_interface/pf_basic_types.h"

// Commands sent to EffectMain. The numbering never changes.
enum : PF_Cmd {
  PF_Cmd_ABOUT = 0,
  PF_Cmd_GLOBAL_SETUP = 1,
  PF_Cmd_UNUSED_0 = 2,
  PF_Cmd_GLOBAL_SETDOWN = 3,
  PF_Cmd_PARAMS_SETUP = 4,
  PF_Cmd_SEQUENCE_SETUP = 5,
  PF_Cmd_SEQUENCE_RESETUP = 6,
  PF_Cmd_SEQUENCE_FLATTEN = 7,
  PF_Cmd_SEQUENCE_SETDOWN = 8,
  PF_Cmd_DO_DIALOG = 9,
  PF_Cmd_FRAME_SETUP = 10,
  PF_Cmd_RENDER = 11,
  PF_Cmd_FRAME_SETDOWN = 12,
  PF_Cmd_USER_CHANGED_PARAM = 13,
  PF_Cmd_UPDATE_PARAMS_UI = 14,
  PF_Cmd_EVENT = 15,
  PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
  PF_Cmd_COMPLETELY_GENERAL = 17,
  PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
  PF_Cmd_AUDIO_RENDER = 19,
  PF_Cmd_AUDIO_SETUP = 20,
  PF_Cmd_AUDIO_SETDOWN = 21,
  PF_Cmd_ARBITRARY_CALLBACK = 22,
  PF_Cmd_SMART_PRE_RENDER = 23,
  PF_Cmd_SMART_RENDER = 24,
  PF_Cmd_RESERVED1 = 25,
  PF_Cmd_NUM_CMDS = 34,
};

enum : PF_Err {
  PF_Err_NONE = 0,
  PF_Err_OUT_OF_MEMORY = 4,
  PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
  PF_Err_INVALID_INDEX = 513,
  PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
  PF_Err_INVALID_CALLBACK = 515,
  PF_Err_BAD_CALLBACK_PARAM = 516,
  PF_Interrupt_CANCEL = 517,
  PF_Err_CANNOT_PARSE_KEYFRAME_TEXT = 518,
};

enum : A_Err {
  A_Err_NONE = 0,
  A_Err_GENERIC = 1,
  A_Err_MISSING_SUITE = 13,
};

enum : PF_ParamType {
  PF_Param_RESERVED = -1,
  PF_Param_LAYER = 0,
  PF_Param_ANGLE = 3,
  PF_Param_CHECKBOX = 4,
  PF_Param_COLOR = 5,
  PF_Param_POINT = 6,
  PF_Param_POPUP = 7,
  PF_Param_NO_DATA = 9,
  PF_Param_FLOAT_SLIDER = 10,
};

// out_flags bits. Bit 31 is built in an unsigned type (see the platform rules).
enum : PF_OutFlags {
  PF_OutFlag_NONE = 0,
  PF_OutFlag_KEEP_RESOURCE_OPEN = 1 << 0,
  PF_OutFlag_WIDE_TIME_INPUT = 1 << 1,
  PF_OutFlag_NON_PARAM_VARY = 1 << 2,
  PF_OutFlag_PIX_INDEPENDENT = 1 << 10,
  PF_OutFlag_DEEP_COLOR_AWARE = 1 << 25,
};
inline constexpr PF_OutFlags PF_OutFlag_AUDIO_EFFECT_ONLY = static_cast<PF_OutFlags>(0x80000000u);

enum : PF_OutFlags2 {
  PF_OutFlag2_NONE = 0,
  PF_OutFlag2_SUPPORTS_QUERY_DYNAMIC_FLAGS = 1 << 0,
  PF_OutFlag2_SUPPORTS_SMART_RENDER = 1 << 10,
  PF_OutFlag2_FLOAT_COLOR_AWARE = 1 << 12,
  PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1 << 27,
};

enum : A_long {
  PF_Stage_DEVELOP = 0,
  PF_Stage_ALPHA = 1,
  PF_Stage_BETA = 2,
  PF_Stage_RELEASE = 3,
};

// Pixel formats pack their four characters with the first in the lowest byte.
enum : PF_PixelFormat {
  PF_PixelFormat_ARGB32 = 0x62677261,
  PF_PixelFormat_ARGB64 = 0x36316561,
  PF_PixelFormat_ARGB128 = 0x32336561,
  PF_PixelFormat_INVALID = 0x66646162,
};

enum : PF_WorldFlags {
  PF_WorldFlag_DEEP = 1,
  PF_WorldFlag_WRITEABLE = 2,
};

inline constexpr A_long PF_MAX_CHAN8 = 255;
inline constexpr A_long PF_HALF_CHAN8 = 128;
inline constexpr A_long PF_MAX_CHAN16 = 32768;
inline constexpr A_long PF_HALF_CHAN16 = 16384;

enum : PF_ValueDisplayFlags { PF_ValueDisplayFlag_NONE = 0 };
enum : PF_Precision { PF_Precision_INTEGER = 0, PF_Precision_TENTHS = 1 };
enum : PF_ChannelMask { PF_ChannelMask_ARGB = 15 };
enum : PF_Field { PF_Field_FRAME = 0 };

inline constexpr PF_ParamIndex PF_ParamIndex_APPEND = -1;
inline constexpr A_long PF_MAX_EFFECT_MSG_LEN = 255;
inline constexpr A_long PF_MAX_WORLD_WIDTH = 30000;
inline constexpr A_long PF_MAX_WORLD_HEIGHT = 30000;

// Version of the effect interface this module is written against.
inline constexpr A_long PF_AE_PLUG_IN_VERSION = 13;
inline constexpr A_long PF_AE_PLUG_IN_SUBVERS = 29;

// The host's packed version word: build bits 0-8, stage 9-10, bug fix 11-14,
// sub-version 15-18, version low bits 19-21 and high bits 26-29.
constexpr A_u_long PF_VERSION(A_u_long version, A_u_long subversion, A_u_long bugfix,
                              A_u_long stage, A_u_long build) {
  return ((version >> 3 & 0xFu) << 26) | ((version & 0x7u) << 19) | ((subversion & 0xFu) << 15) |
         ((bugfix & 0xFu) << 11) | ((stage & 0x3u) << 9) | (build & 0x1FFu);
}
static_assert(PF_VERSION(1, 0, 0, PF_Stage_DEVELOP, 1) == 0x00080001u);
static_assert(PF_VERSION(1, 2, 3, PF_Stage_RELEASE, 4) == 0x00091E04u);
static_assert(PF_VERSION(8, 0, 0, 0, 0) == 0x04000000u);
static_assert(PF_VERSION(127, 15, 15, 3, 511) == 0x3C3FFFFFu);
static_assert(PF_VERSION(1, 28, 0, 0, 0) == PF_VERSION(1, 12, 0, 0, 0));

// A four-character code as the host's multi-character literals hold it: the
// first character in the most significant byte.
constexpr A_long FourCharCode(const char (&code)[5]) {
  return static_cast<A_long>((static_cast<A_u_long>(static_cast<unsigned char>(code[0])) << 24) |
                             (static_cast<A_u_long>(static_cast<unsigned char>(code[1])) << 16) |
                             (static_cast<A_u_long>(static_cast<unsigned char>(code[2])) << 8) |
                             static_cast<A_u_long>(static_cast<unsigned char>(code[3])));
}
static_assert(FourCharCode("eFKT") == 0x65464B54);
