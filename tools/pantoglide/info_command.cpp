// `pantoglide info`: what the host learns from the module before rendering.
#include "info_command.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "cli_error.h"
#include "pantoglide/instruction_set.h"
#include "session.h"

namespace cli {

namespace {

// Indexed by bit number in FlagNames, so the position carries the meaning: entry 0 names 0x1 and
// entry 25, DEEP_COLOR_AWARE, names 0x2000000. Reserved bits hold a place too; leaving one out
// would shift the names after it.
const char* const kOutFlagNames[32] = {"KEEP_RESOURCE_OPEN",
                                       "WIDE_TIME_INPUT",
                                       "NON_PARAM_VARY",
                                       "RESERVED6",
                                       "SEQUENCE_DATA_NEEDS_FLATTENING",
                                       "I_DO_DIALOG",
                                       "USE_OUTPUT_EXTENT",
                                       "SEND_DO_DIALOG",
                                       "DISPLAY_ERROR_MESSAGE",
                                       "I_EXPAND_BUFFER",
                                       "PIX_INDEPENDENT",
                                       "I_WRITE_INPUT_BUFFER",
                                       "I_SHRINK_BUFFER",
                                       "WORKS_IN_PLACE",
                                       "RESERVED8",
                                       "CUSTOM_UI",
                                       "RESERVED7",
                                       "REFRESH_UI",
                                       "NOP_RENDER",
                                       "I_USE_SHUTTER_ANGLE",
                                       "I_USE_AUDIO",
                                       "I_AM_OBSOLETE",
                                       "FORCE_RERENDER",
                                       "PiPL_OVERRIDES_OUTDATA_OUTFLAGS",
                                       "I_HAVE_EXTERNAL_DEPENDENCIES",
                                       "DEEP_COLOR_AWARE",
                                       "SEND_UPDATE_PARAMS_UI",
                                       "AUDIO_FLOAT_ONLY",
                                       "AUDIO_IIR",
                                       "I_SYNTHESIZE_AUDIO",
                                       "AUDIO_EFFECT_TOO",
                                       "AUDIO_EFFECT_ONLY"};
// The same layout for the second flag word. Bits 9, 30 and 31 have placeholder texts, so a module
// that sets one still prints something, such as PF_OutFlag2_(bit 9).
const char* const kOutFlag2Names[32] = {"SUPPORTS_QUERY_DYNAMIC_FLAGS",
                                        "I_USE_3D_CAMERA",
                                        "I_USE_3D_LIGHTS",
                                        "PARAM_GROUP_START_COLLAPSED_FLAG",
                                        "I_AM_THREADSAFE",
                                        "CAN_COMBINE_WITH_DESTINATION",
                                        "DOESNT_NEED_EMPTY_PIXELS",
                                        "REVEALS_ZERO_ALPHA",
                                        "PRESERVES_FULLY_OPAQUE_PIXELS",
                                        "(bit 9)",
                                        "SUPPORTS_SMART_RENDER",
                                        "RESERVED9",
                                        "FLOAT_COLOR_AWARE",
                                        "I_USE_COLORSPACE_ENUMERATION",
                                        "I_AM_DEPRECATED",
                                        "PPRO_DO_NOT_CLONE_SEQUENCE_DATA_FOR_RENDER",
                                        "RESERVED10",
                                        "AUTOMATIC_WIDE_TIME_INPUT",
                                        "I_USE_TIMECODE",
                                        "DEPENDS_ON_UNREFERENCED_MASKS",
                                        "OUTPUT_IS_WATERMARKED",
                                        "I_MIX_GUID_DEPENDENCIES",
                                        "AE13_5_THREADSAFE",
                                        "SUPPORTS_GET_FLATTENED_SEQUENCE_DATA",
                                        "CUSTOM_UI_ASYNC_MANAGER",
                                        "SUPPORTS_GPU_RENDER_F32",
                                        "RESERVED12",
                                        "SUPPORTS_THREADED_RENDERING",
                                        "MUTABLE_RENDER_SEQUENCE_DATA_SLOWER",
                                        "SUPPORTS_DIRECTX_RENDERING",
                                        "(bit 30)",
                                        "(bit 31)"};

// Walks the bits from lowest to highest and joins the names of those that are set: 0x3 with
// kOutFlagNames gives "PF_OutFlag_KEEP_RESOURCE_OPEN, PF_OutFlag_WIDE_TIME_INPUT", and 0 gives
// "none". The table is taken as a reference to an array of 32, so one of another size does not
// compile.
std::string FlagNames(std::uint32_t flags, const char* const (&names)[32], const char* prefix) {
  std::string out;
  for (int bit = 0; bit < 32; ++bit) {
    // 1u rather than 1, as the shift goes up to bit 31, the sign bit of an int.
    if ((flags & (1u << bit)) == 0) continue;
    if (!out.empty()) out.append(", ");
    out.append(prefix).append(names[bit]);
  }
  return out.empty() ? "none" : out;
}

// Unpacks a version word: build in bits 0-8, stage in 9-10, the third number in 11-14, the minor
// in 15-18 and the major in two pieces. 0x90601 prints as "1.2.0, release, build 1 (0x90601)".
std::string Version(std::uint32_t v) {
  static const char* kStages[] = {"develop", "alpha", "beta", "release"};
  // The major's low three bits sit at 19-21 and its high four at 26-29, which lets it reach 127: a
  // major of 9 is 1 from the low piece plus 1 << 3 from the high one.
  const std::uint32_t major = ((v >> 19) & 7u) | (((v >> 26) & 15u) << 3);
  char text[96];
  std::snprintf(text, sizeof(text), "%u.%u.%u, %s, build %u (0x%X)", major, (v >> 15) & 15u,
                (v >> 11) & 15u, kStages[(v >> 9) & 3u], v & 511u, v);
  return text;
}

std::string Quoted(const std::string& text) {
  std::string out(1, '"');
  out.append(text).push_back('"');
  return out;
}

// Spells a four-character code from its highest byte down: 0x6E616D65 becomes "name". PrintPipl
// reads its words low byte first, so that key lies in the file as the bytes "eman".
std::string Code(std::uint32_t v) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  return s;
}

// Walks the file's records: a count at byte 6, then from byte 10 one record after another, with a
// 16-byte header (key at 4, data length at 12) and the data after it. A missing file gets a line
// of its own and does not change RunInfo's exit code.
void PrintPipl(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::printf("PiPL: none found at %s\n", path.c_str());
    return;
  }
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
  // Low byte first, whatever the machine's own order. A read that would pass the end gives 0, so a
  // file too short to hold a count lists no properties. The top byte is widened before its shift,
  // which could otherwise reach an int's sign bit.
  auto u32 = [&](std::size_t at) {
    return at + 4 > b.size() ? 0u
                             : b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                   static_cast<std::uint32_t>(b[at + 3]) << 24;
  };
  std::printf("PiPL (%s): %zu bytes, %u properties\n", path.c_str(), b.size(), u32(6));
  std::size_t at = 10;
  // The count comes from the file, so the loop also ends when no whole header is left.
  for (std::uint32_t i = 0; i < u32(6) && at + 16 <= b.size(); ++i) {
    const std::string key = Code(u32(at + 4));
    const std::uint32_t length = u32(at + 12);
    const std::size_t data = at + 16;
    // A length that runs past the file ends the listing, as the place of the next record cannot be
    // known.
    if (data + length > b.size()) {
      std::printf("  %s: truncated\n", key.c_str());
      return;
    }
    std::string value;
    // These texts begin with a length byte: 3, 'a', 'b', 'c' reads as "abc".
    if (key == "name" || key == "catg" || key == "eMNA" || key == "eURL") {
      value = Quoted(std::string(b.begin() + data + 1, b.begin() + data + 1 + b[data]));
    } else if (key == "8664") {
      value = Quoted(reinterpret_cast<const char*>(&b[data]));
    } else if (key == "kind") {
      value = Code(u32(data));
    } else if (key == "ePVR" || key == "eSVR") {
      // Two 16-bit numbers, low byte first: the bytes 13 0 28 0 print as 13.28.
      value = std::to_string(b[data] | b[data + 1] << 8) + "." +
              std::to_string(b[data + 2] | b[data + 3] << 8);
    } else if (key == "eVER") {
      value = Version(u32(data));
    } else if (key == "eGLO") {
      // Decoded with the same table as RunInfo's global setup section, so what the file declares
      // can be compared with what the module answers.
      value = FlagNames(u32(data), kOutFlagNames, "PF_OutFlag_");
    } else if (key == "eGL2") {
      value = FlagNames(u32(data), kOutFlag2Names, "PF_OutFlag2_");
    } else if (key == "eINF") {
      value = std::to_string(b[data] | b[data + 1] << 8);
    } else {
      value = std::to_string(u32(data));
    }
    std::printf("  %s  %s\n", key.c_str(), value.c_str());
    // Data is padded to a multiple of four bytes: a length of 5 moves on by 8, and a length of 8
    // also by 8.
    at = data + ((length + 3) & ~3u);
  }
}

const char* TypeName(PF_ParamType type) {
  switch (type) {
    case PF_Param_FLOAT_SLIDER:
      return "float slider";
    case PF_Param_ANGLE:
      return "angle";
    case PF_Param_POPUP:
      return "popup";
    case PF_Param_LAYER:
      return "layer";
    default:
      return "other";
  }
}

}  // namespace

// The version comes from the module's answer to global setup, so a setup that fails throws instead
// of printing the zero `out` started with.
int RunVersion(const std::string& module_path) {
  const std::string path = module_path.empty() ? DefaultModulePath() : module_path;
  Session session = OpenSession(path, 1);
  PF_OutData out{};
  if (const PF_Err err = session.host->Command(PF_Cmd_GLOBAL_SETUP, &out); err != PF_Err_NONE) {
    throw CliError(path + ": global setup failed with error " + std::to_string(err));
  }
  std::printf("pantoglide: ZQ Pantoglide %s\nmodule: %s\n", Version(out.my_version).c_str(),
              path.c_str());
  return kExitOk;
}

// The sections up to the parameters come from the loaded module through one session, while the
// PiPL section is read from a file on disk. Each command gets its own zeroed PF_OutData, so
// nothing from global setup shows up in the about text.
int RunInfo(const std::string& module_path) {
  const std::string path = module_path.empty() ? DefaultModulePath() : module_path;
  Session session = OpenSession(path, 1);
  // Borrowed from `session`, which has to outlive the last use of `host` below.
  const standalone_host::StandaloneHost& host = *session.host;

  standalone_host::Registration r;
  host.Register(&r);
  std::printf("Module: %s\n\nRegistration\n", path.c_str());
  std::printf("  name \"%s\", match name \"%s\", category \"%s\"\n", r.name.c_str(),
              r.match_name.c_str(), r.category.c_str());
  std::printf(
      "  entry point \"%s\", kind %s, interface %d.%d, reserved info %d, support URL \"%s\"\n",
      r.entry_point.c_str(), Code(static_cast<std::uint32_t>(r.kind)).c_str(), r.api_version,
      r.api_subversion, r.reserved_info, r.support_url.c_str());

  PF_OutData out{};
  host.Command(PF_Cmd_GLOBAL_SETUP, &out);
  std::printf("\nGlobal setup\n  version %s\n", Version(out.my_version).c_str());
  std::printf(
      "  out_flags 0x%X: %s\n", static_cast<unsigned>(out.out_flags),
      FlagNames(static_cast<std::uint32_t>(out.out_flags), kOutFlagNames, "PF_OutFlag_").c_str());
  std::printf("  out_flags2 0x%X: %s\n", static_cast<unsigned>(out.out_flags2),
              FlagNames(static_cast<std::uint32_t>(out.out_flags2), kOutFlag2Names, "PF_OutFlag2_")
                  .c_str());

  PF_OutData about{};
  host.Command(PF_Cmd_ABOUT, &about);
  std::string text;
  // The message breaks its lines with carriage returns. Printed as they are, they would send a
  // terminal back over the same line; a newline and two spaces keep the text indented under its
  // heading.
  for (const char* c = about.return_msg; *c != '\0'; ++c) {
    if (*c == '\r') {
      text.append("\n  ");
    } else {
      text.push_back(*c);
    }
  }
  std::printf("\nAbout\n  %s\n", text.c_str());

  std::printf("\nParameters\n");
  const std::vector<PF_ParamDef>& defs = host.param_defs();
  // Starts at 1: in this host API parameter 0 is the layer the effect is applied to, not a
  // control.
  for (std::size_t i = 1; i < defs.size(); ++i) {
    const PF_ParamDef& d = defs[i];
    std::printf("  %zu  %-10s %-13s id %d", i, d.name, TypeName(d.param_type), d.uu.id);
    // param_type tells which member of the union `d.u` holds the values, so a member is read only
    // once the type is known. Other types print just the common part.
    if (d.param_type == PF_Param_FLOAT_SLIDER) {
      std::printf("  valid %g..%g, slider %g..%g, default %g, %d decimal(s)", d.u.fs_d.valid_min,
                  d.u.fs_d.valid_max, d.u.fs_d.slider_min, d.u.fs_d.slider_max, d.u.fs_d.dephault,
                  d.u.fs_d.precision);
    } else if (d.param_type == PF_Param_ANGLE) {
      std::printf("  default %g degrees", DegreesFromFixed(d.u.ad.dephault));
    } else if (d.param_type == PF_Param_POPUP) {
      // The pointer can be null, which %s must not be given.
      std::printf("  choices \"%s\", default %d", d.u.pd.u.namesptr ? d.u.pd.u.namesptr : "",
                  d.u.pd.dephault);
    }
    std::printf("\n");
  }
  std::string offered;
  // Sets the processor lacks are left out, and the comma goes in front of a name once the list has
  // one.
  for (pantoglide::InstructionSet set : pantoglide::AllInstructionSets()) {
    if (!pantoglide::ProcessorOffers(set)) continue;
    offered += std::string(offered.empty() ? "" : ", ") + pantoglide::InstructionSetName(set);
  }
  std::printf("\nInstruction sets\n  in use %s; this processor offers %s (%s chooses one)\n",
              pantoglide::InstructionSetName(pantoglide::InstructionSetInUse()), offered.c_str(),
              pantoglide::kInstructionSetVariable);
  std::printf("\n");
  // The file is looked for beside the module under the same name, with the last extension swapped:
  // build/glide.so leads to build/glide.pipl.
  const std::size_t dot = path.find_last_of('.');
  PrintPipl((dot == std::string::npos ? path : path.substr(0, dot)) + ".pipl");
  return kExitOk;
}

}  // namespace cli
