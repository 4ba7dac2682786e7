// The host's main records: pixel worlds, parameter definitions, the interact
// callbacks and the in/out data blocks handed to EffectMain.
#pragma once

#include "host_interface/pf_basic_types.h"
#include "host_interface/pf_constants.h"

// A pixel buffer. The host calls it PF_LayerDef and PF_EffectWorld alike.
struct PF_LayerDef {
  void* reserved0;
  void* reserved1;
  PF_WorldFlags world_flags;
  void* data;  // first pixel of row 0; rows are rowbytes apart (may be negative)
  // Step between rows in bytes, not pixels, and signed: row y starts at data + y * rowbytes, so
  // with -4096 row 2 starts 8192 bytes before data. Form the product in a signed 64-bit type.
  A_long rowbytes;
  A_long width;
  A_long height;
  PF_UnionableRect extent_hint;
  void* platform_ref;
  A_long reserved_long1;
  void* reserved_long4;
  PF_RationalScale pix_aspect_ratio;
  void* reserved_long2;
  A_long origin_x;
  A_long origin_y;
  A_long reserved_long3;
  A_long dephault;
};
using PF_EffectWorld = PF_LayerDef;

// The valid pair bounds the value itself, the slider pair only the stretch the slider's track
// covers, so a valid value may lie off the track.
struct PF_SliderDef {
  PF_ParamValue value;
  A_char value_str[32];
  A_char value_desc[32];
  PF_ParamValue valid_min;
  PF_ParamValue valid_max;
  PF_ParamValue slider_min;
  PF_ParamValue slider_max;
  PF_ParamValue dephault;
};

// Same order as PF_SliderDef but in PF_Fixed, with two 2-byte fields added at the end: 92 bytes
// instead of 88.
struct PF_FixedSliderDef {
  PF_Fixed value;
  A_char value_str[32];
  A_char value_desc[32];
  PF_Fixed valid_min;
  PF_Fixed valid_max;
  PF_Fixed slider_min;
  PF_Fixed slider_max;
  PF_Fixed dephault;
  A_short precision;
  PF_ValueDisplayFlags display_flags;
};

// The two doubles at the front give the record its 8-byte alignment. Limits and default are single
// precision: a limit of 0.1 is rounded and does not compare equal to a double 0.1 in value.
struct PF_FloatSliderDef {
  PF_FpLong value;
  PF_FpLong phase;
  A_char value_desc[32];
  PF_FpShort valid_min;
  PF_FpShort valid_max;
  PF_FpShort slider_min;
  PF_FpShort slider_max;
  PF_FpShort dephault;
  PF_Precision precision;
  PF_ValueDisplayFlags display_flags;
  PF_FSliderFlags fs_flags;
  PF_FpShort curve_tolerance;
  PF_Boolean useExponent;
  PF_FpShort exponent;
};

struct PF_AngleDef {
  // One turn is 360 * 65536 = 23592960, and 450 degrees is kept as 29491200 rather than folded to
  // 90. The 32 bits run out just below 32768 degrees.
  PF_Fixed value;  // degrees in 16.16, not range-limited
  PF_Fixed dephault;
  PF_Fixed valid_min;
  PF_Fixed valid_max;
};

// The default is one byte while the value is four; the two reserved fields fill bytes 5 to 7, so
// the pointer starts at 8.
struct PF_CheckBoxDef {
  PF_ParamValue value;
  PF_Boolean dephault;
  A_char reserved;
  A_short reserved1;
  union {
    const A_char* nameptr;
  } u;
};

struct PF_ColorDef {
  PF_UnionablePixel value;
  PF_UnionablePixel dephault;
};

// The three reserved bytes push restrict_bounds to byte 11, directly before x_dephault at 12.
struct PF_PointDef {
  PF_Fixed x_value;
  PF_Fixed y_value;
  A_char reserved[3];
  PF_Boolean restrict_bounds;
  PF_Fixed x_dephault;
  PF_Fixed y_dephault;
};

struct PF_PopupDef {
  PF_ParamValue value;  // the chosen item, counting from 1
  // For "Red|Green|Blue" this is 3, and a value of 2 means Green; subtract 1 before indexing a
  // zero-based table.
  A_short num_choices;
  A_short dephault;
  union {
    const A_char* namesptr;  // items separated by '|'
  } u;
};

// Value and default are handles, so copying this record copies the references and not the data
// behind them.
struct PF_ArbitraryDef {
  A_short id;
  A_short pad;
  PF_Handle dephault;
  PF_Handle value;
  void* refconPV;
};

struct PF_PathDef {
  PF_PathID path_id;
  A_long reserved0;
  A_long dephault;
};

struct PF_ButtonDef {
  PF_ParamValue value;
  union {
    const A_char* namesptr;
  } u;
};

// Coordinates are doubles here and PF_Fixed in PF_PointDef, so code written for one cannot read
// the other through a cast.
struct PF_Point3DDef {
  PF_FpLong x_value;
  PF_FpLong y_value;
  PF_FpLong z_value;
  PF_FpLong x_dephault;
  PF_FpLong y_dephault;
  PF_FpLong z_dephault;
  char reserved[16];
};

// The members overlap and the union does not record which one is live: read the one that
// param_type in the enclosing PF_ParamDef selects. PF_LayerDef, at 120 bytes, is the largest and
// so sets the size of a parameter of any type.
union PF_ParamDefUnion {
  PF_LayerDef ld;
  PF_SliderDef sd;
  PF_FixedSliderDef fd;
  PF_AngleDef ad;
  PF_CheckBoxDef bd;
  PF_ColorDef cd;
  PF_PointDef td;
  PF_PopupDef pd;
  PF_FloatSliderDef fs_d;
  PF_ArbitraryDef arb_d;
  PF_PathDef path_d;
  PF_ButtonDef button_d;
  PF_Point3DDef point3d_d;
};

struct PF_ParamDef {
  // One 4-byte slot with two readings; writing either member overwrites the other.
  union {
    A_long id;
    PF_ChangeFlags change_flags;
  } uu;
  PF_ParamUIFlags ui_flags;
  A_short ui_width;
  A_short ui_height;
  PF_ParamType param_type;
  // Room for 31 characters and the terminating zero.
  A_char name[32];
  PF_ParamFlags flags;
  // Fills bytes 52 to 55, so that the union, which needs 8-byte alignment, starts at 56.
  A_long unused;
  PF_ParamDefUnion u;
};
using PF_ParamDefPtr = PF_ParamDef*;
using PF_ParamList = PF_ParamDef**;

// Only pointers to these two types are used, so declarations are enough and their layouts stay out
// of this header.
struct PF_CustomUIInfo;
struct _PF_LayerAudio;
using PF_LayerAudio = _PF_LayerAudio*;
using PF_SndSamplePtr = void*;

// Held by value at the start of PF_InData, not behind a pointer. Each callback takes that block's
// effect_ref first and reports failure through its PF_Err. Nine callbacks and thirteen reserved
// pointers make 22 * 8 = 176 bytes, so dropping the reserved ones would shift all of PF_InData
// after it.
struct PF_InteractCallbacks {
  // Fills the caller's record with the parameter as it stands at what_time / time_scale seconds. A
  // successful checkout has to be matched by checkin_param on the same record.
  PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                           A_long time_step, A_u_long time_scale, PF_ParamDef* param);
  PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
  PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
  PF_Err (*abort)(PF_ProgPtr effect_ref);
  PF_Err (*progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
  PF_Err (*register_ui)(PF_ProgPtr effect_ref, PF_CustomUIInfo* cust_info);
  // Gives out an opaque audio reference through the last argument; get_audio_data reads from it,
  // and checkin_layer_audio ends its use.
  PF_Err (*checkout_layer_audio)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long start_time,
                                 A_long duration, A_u_long time_scale, PF_UFixed rate,
                                 A_long bytes_per_sample, A_long num_channels, A_long fmt_signed,
                                 PF_LayerAudio* audio);
  PF_Err (*checkin_layer_audio)(PF_ProgPtr effect_ref, PF_LayerAudio audio);
  PF_Err (*get_audio_data)(PF_ProgPtr effect_ref, PF_LayerAudio audio, PF_SndSamplePtr* data0,
                           A_long* num_samples0, PF_UFixed* rate0, A_long* bytes_per_sample0,
                           A_long* num_channels0, A_long* fmt_signed0);
  void* reserved_str[3];
  void* reserved[10];
};

struct _PF_UtilCallbacks;
// Declared rather than included: pf_suites.h defines it and itself includes this header, and a
// pointer member needs no more.
struct SPBasicSuite;

// Filled by the host for each command. The global, sequence and frame handles also appear in
// PF_OutData, which is where an effect returns the ones it has allocated.
struct PF_InData {
  PF_InteractCallbacks inter;
  _PF_UtilCallbacks* utils;
  PF_ProgPtr effect_ref;
  PF_Quality quality;
  PF_SpecVersion version;
  A_long serial_num;
  A_long appl_id;
  A_long num_params;
  A_long reserved;
  A_long what_cpu;
  A_long what_fpu;
  // Times count units of 1 / time_scale seconds: 45 with a time_scale of 30 is 1.5 seconds.
  A_long current_time;
  A_long time_step;
  A_long total_time;
  A_long local_time_step;
  A_u_long time_scale;
  PF_Field field;
  PF_Fixed shutter_angle;
  A_long width;
  A_long height;
  PF_Rect extent_hint;
  A_long output_origin_x;
  A_long output_origin_y;
  // At half resolution this is 1/2: a distance given in full-size pixels must be scaled by it
  // before it is applied to the buffers.
  PF_RationalScale downsample_x;
  PF_RationalScale downsample_y;
  PF_RationalScale pixel_aspect_ratio;
  PF_InFlags in_flags;
  PF_Handle global_data;
  PF_Handle sequence_data;
  PF_Handle frame_data;
  A_long start_sampL;
  A_long dur_sampL;
  A_long total_sampL;
  PF_SoundWorld src_snd;
  SPBasicSuite* pica_basicP;
  A_long pre_effect_source_origin_x;
  A_long pre_effect_source_origin_y;
  PF_Fixed shutter_phase;
};

struct PF_OutData {
  A_u_long my_version;
  A_char name[32];
  PF_Handle global_data;
  A_long num_params;
  PF_Handle sequence_data;
  A_long flat_sdata_size;
  PF_Handle frame_data;
  A_long width;
  A_long height;
  PF_Point origin;
  PF_OutFlags out_flags;
  // Holds 255 characters and the terminating zero; start_sampL follows directly at byte 356.
  A_char return_msg[256];
  A_long start_sampL;
  A_long dur_sampL;
  PF_SoundWorld dest_snd;
  PF_OutFlags2 out_flags2;
};

// Stops the build when a field is not at the given byte offset, naming record and field in the
// message. The host reads these records by offset, so a shifted field would otherwise show up only
// as wrong values at run time. The macro stays defined because the smart-render and suite headers
// use it too.
#define ZQ_PIN(record, field, offset) \
  static_assert(offsetof(record, field) == (offset), #record "." #field " is misplaced")

// The size presumes 8-byte pointers, so a 32-bit build stops here. Padding follows world_flags, up
// to data at 24, and extent_hint, whose 16 bytes end at 60 while platform_ref needs 64.
static_assert(sizeof(PF_LayerDef) == 120 && alignof(PF_LayerDef) == 8);
ZQ_PIN(PF_LayerDef, reserved0, 0);
ZQ_PIN(PF_LayerDef, reserved1, 8);
ZQ_PIN(PF_LayerDef, world_flags, 16);
ZQ_PIN(PF_LayerDef, data, 24);
ZQ_PIN(PF_LayerDef, rowbytes, 32);
ZQ_PIN(PF_LayerDef, width, 36);
ZQ_PIN(PF_LayerDef, height, 40);
ZQ_PIN(PF_LayerDef, extent_hint, 44);
ZQ_PIN(PF_LayerDef, platform_ref, 64);
ZQ_PIN(PF_LayerDef, reserved_long1, 72);
ZQ_PIN(PF_LayerDef, reserved_long4, 80);
ZQ_PIN(PF_LayerDef, pix_aspect_ratio, 88);
ZQ_PIN(PF_LayerDef, reserved_long2, 96);
ZQ_PIN(PF_LayerDef, origin_x, 104);
ZQ_PIN(PF_LayerDef, origin_y, 108);
ZQ_PIN(PF_LayerDef, reserved_long3, 112);
ZQ_PIN(PF_LayerDef, dephault, 116);

// The pins at 68 and 84 leave 16 bytes between them, exactly valid_min and the three 4-byte fields
// after it.
static_assert(sizeof(PF_SliderDef) == 88 && alignof(PF_SliderDef) == 4);
ZQ_PIN(PF_SliderDef, value_str, 4);
ZQ_PIN(PF_SliderDef, value_desc, 36);
ZQ_PIN(PF_SliderDef, valid_min, 68);
ZQ_PIN(PF_SliderDef, dephault, 84);
static_assert(sizeof(PF_FixedSliderDef) == 92 && alignof(PF_FixedSliderDef) == 4);
ZQ_PIN(PF_FixedSliderDef, dephault, 84);
ZQ_PIN(PF_FixedSliderDef, precision, 88);
ZQ_PIN(PF_FixedSliderDef, display_flags, 90);

static_assert(sizeof(PF_FloatSliderDef) == 88 && alignof(PF_FloatSliderDef) == 8);
ZQ_PIN(PF_FloatSliderDef, value, 0);
ZQ_PIN(PF_FloatSliderDef, phase, 8);
ZQ_PIN(PF_FloatSliderDef, value_desc, 16);
ZQ_PIN(PF_FloatSliderDef, valid_min, 48);
ZQ_PIN(PF_FloatSliderDef, valid_max, 52);
ZQ_PIN(PF_FloatSliderDef, slider_min, 56);
ZQ_PIN(PF_FloatSliderDef, slider_max, 60);
ZQ_PIN(PF_FloatSliderDef, dephault, 64);
ZQ_PIN(PF_FloatSliderDef, precision, 68);
ZQ_PIN(PF_FloatSliderDef, display_flags, 70);
ZQ_PIN(PF_FloatSliderDef, fs_flags, 72);
ZQ_PIN(PF_FloatSliderDef, curve_tolerance, 76);
ZQ_PIN(PF_FloatSliderDef, useExponent, 80);
ZQ_PIN(PF_FloatSliderDef, exponent, 84);

static_assert(sizeof(PF_AngleDef) == 16 && alignof(PF_AngleDef) == 4);
ZQ_PIN(PF_AngleDef, dephault, 4);
ZQ_PIN(PF_AngleDef, valid_min, 8);
ZQ_PIN(PF_AngleDef, valid_max, 12);
static_assert(sizeof(PF_CheckBoxDef) == 16 && alignof(PF_CheckBoxDef) == 8);
ZQ_PIN(PF_CheckBoxDef, dephault, 4);
ZQ_PIN(PF_CheckBoxDef, u, 8);
// Two 4-byte pixels with an alignment of 1, so the compiler adds no padding around them.
static_assert(sizeof(PF_ColorDef) == 8 && alignof(PF_ColorDef) == 1);
static_assert(sizeof(PF_PointDef) == 20 && alignof(PF_PointDef) == 4);
ZQ_PIN(PF_PointDef, restrict_bounds, 11);
ZQ_PIN(PF_PointDef, x_dephault, 12);
ZQ_PIN(PF_PointDef, y_dephault, 16);
static_assert(sizeof(PF_PopupDef) == 16 && alignof(PF_PopupDef) == 8);
ZQ_PIN(PF_PopupDef, num_choices, 4);
ZQ_PIN(PF_PopupDef, dephault, 6);
ZQ_PIN(PF_PopupDef, u, 8);
static_assert(sizeof(PF_ArbitraryDef) == 32 && alignof(PF_ArbitraryDef) == 8);
ZQ_PIN(PF_ArbitraryDef, dephault, 8);
ZQ_PIN(PF_ArbitraryDef, value, 16);
ZQ_PIN(PF_ArbitraryDef, refconPV, 24);
// Three 4-byte fields fill the 12 bytes, which leaves no room for padding.
static_assert(sizeof(PF_PathDef) == 12 && alignof(PF_PathDef) == 4);
static_assert(sizeof(PF_ButtonDef) == 16 && alignof(PF_ButtonDef) == 8);
ZQ_PIN(PF_ButtonDef, u, 8);
static_assert(sizeof(PF_Point3DDef) == 64 && alignof(PF_Point3DDef) == 8);
ZQ_PIN(PF_Point3DDef, reserved, 48);

static_assert(sizeof(PF_ParamDefUnion) == 120 && alignof(PF_ParamDefUnion) == 8);
// 56 bytes of common fields and the 120-byte union.
static_assert(sizeof(PF_ParamDef) == 176 && alignof(PF_ParamDef) == 8);
ZQ_PIN(PF_ParamDef, uu, 0);
ZQ_PIN(PF_ParamDef, ui_flags, 4);
ZQ_PIN(PF_ParamDef, ui_width, 8);
ZQ_PIN(PF_ParamDef, ui_height, 10);
ZQ_PIN(PF_ParamDef, param_type, 12);
ZQ_PIN(PF_ParamDef, name, 16);
ZQ_PIN(PF_ParamDef, flags, 48);
ZQ_PIN(PF_ParamDef, unused, 52);
ZQ_PIN(PF_ParamDef, u, 56);

static_assert(sizeof(PF_InteractCallbacks) == 176 && alignof(PF_InteractCallbacks) == 8);
ZQ_PIN(PF_InteractCallbacks, checkout_param, 0);
ZQ_PIN(PF_InteractCallbacks, checkin_param, 8);
ZQ_PIN(PF_InteractCallbacks, add_param, 16);
ZQ_PIN(PF_InteractCallbacks, abort, 24);
ZQ_PIN(PF_InteractCallbacks, progress, 32);
ZQ_PIN(PF_InteractCallbacks, register_ui, 40);
ZQ_PIN(PF_InteractCallbacks, checkout_layer_audio, 48);
ZQ_PIN(PF_InteractCallbacks, checkin_layer_audio, 56);
ZQ_PIN(PF_InteractCallbacks, get_audio_data, 64);
ZQ_PIN(PF_InteractCallbacks, reserved_str, 72);
ZQ_PIN(PF_InteractCallbacks, reserved, 96);

// The callback table takes the first 176 bytes. The last field ends at 404, and the 8-byte
// alignment rounds the size up to 408.
static_assert(sizeof(PF_InData) == 408 && alignof(PF_InData) == 8);
ZQ_PIN(PF_InData, inter, 0);
ZQ_PIN(PF_InData, utils, 176);
ZQ_PIN(PF_InData, effect_ref, 184);
ZQ_PIN(PF_InData, quality, 192);
ZQ_PIN(PF_InData, version, 196);
ZQ_PIN(PF_InData, serial_num, 200);
ZQ_PIN(PF_InData, appl_id, 204);
ZQ_PIN(PF_InData, num_params, 208);
ZQ_PIN(PF_InData, reserved, 212);
ZQ_PIN(PF_InData, what_cpu, 216);
ZQ_PIN(PF_InData, what_fpu, 220);
ZQ_PIN(PF_InData, current_time, 224);
ZQ_PIN(PF_InData, time_step, 228);
ZQ_PIN(PF_InData, total_time, 232);
ZQ_PIN(PF_InData, local_time_step, 236);
ZQ_PIN(PF_InData, time_scale, 240);
ZQ_PIN(PF_InData, field, 244);
ZQ_PIN(PF_InData, shutter_angle, 248);
ZQ_PIN(PF_InData, width, 252);
ZQ_PIN(PF_InData, height, 256);
ZQ_PIN(PF_InData, extent_hint, 260);
ZQ_PIN(PF_InData, output_origin_x, 276);
ZQ_PIN(PF_InData, output_origin_y, 280);
ZQ_PIN(PF_InData, downsample_x, 284);
ZQ_PIN(PF_InData, downsample_y, 292);
ZQ_PIN(PF_InData, pixel_aspect_ratio, 300);
ZQ_PIN(PF_InData, in_flags, 308);
ZQ_PIN(PF_InData, global_data, 312);
ZQ_PIN(PF_InData, sequence_data, 320);
ZQ_PIN(PF_InData, frame_data, 328);
ZQ_PIN(PF_InData, start_sampL, 336);
ZQ_PIN(PF_InData, dur_sampL, 340);
ZQ_PIN(PF_InData, total_sampL, 344);
// The field before ends at 348; the sound record is aligned up to 352 and takes 32 bytes, to 384.
ZQ_PIN(PF_InData, src_snd, 352);
ZQ_PIN(PF_InData, pica_basicP, 384);
ZQ_PIN(PF_InData, pre_effect_source_origin_x, 392);
ZQ_PIN(PF_InData, pre_effect_source_origin_y, 396);
ZQ_PIN(PF_InData, shutter_phase, 400);

// Equal in size to PF_InData but laid out differently: global_data is at 40 here and at 312 there.
// The size check alone would not tell the two apart, so the pins matter.
static_assert(sizeof(PF_OutData) == 408 && alignof(PF_OutData) == 8);
ZQ_PIN(PF_OutData, my_version, 0);
ZQ_PIN(PF_OutData, name, 4);
// The name ends at 36, and the handle moves up to the next multiple of 8.
ZQ_PIN(PF_OutData, global_data, 40);
ZQ_PIN(PF_OutData, num_params, 48);
ZQ_PIN(PF_OutData, sequence_data, 56);
ZQ_PIN(PF_OutData, flat_sdata_size, 64);
ZQ_PIN(PF_OutData, frame_data, 72);
ZQ_PIN(PF_OutData, width, 80);
ZQ_PIN(PF_OutData, height, 84);
ZQ_PIN(PF_OutData, origin, 88);
ZQ_PIN(PF_OutData, out_flags, 96);
ZQ_PIN(PF_OutData, return_msg, 100);
ZQ_PIN(PF_OutData, start_sampL, 356);
ZQ_PIN(PF_OutData, dur_sampL, 360);
ZQ_PIN(PF_OutData, dest_snd, 368);
ZQ_PIN(PF_OutData, out_flags2, 400);
