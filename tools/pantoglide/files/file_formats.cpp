/*
 * Holds the rows of the format table as constant data and answers questions about them by walking
 * it in order. A path is matched to a row by comparing its extension with each row's list, and
 * whatever matches nothing gets the last row, so a lookup always yields a format. The remaining
 * functions turn the same rows into text: the outputs that take a compression, and a Markdown
 * table with one line per row. Nothing is changed after initialisation, so the references and
 * spans handed out stay valid while the program runs.
 */
#include "files/file_formats.h"

#include <array>

#include "files/compression.h"
#include "files/path_names.h"

namespace cli {

namespace {

// One bit per sample type, from its position in the enum: 8-bit is 1, 16-bit is 2, half is 4 and
// float is 8. EXR's `kHalf | kFloat` is therefore 12, and Holds(kUint16) tests 12 & 2, which is 0.
constexpr unsigned kEight = SampleBit(SampleType::kUint8);
constexpr unsigned kSixteen = SampleBit(SampleType::kUint16);
constexpr unsigned kHalf = SampleBit(SampleType::kHalf);
constexpr unsigned kFloat = SampleBit(SampleType::kFloat);

// These lists are named arrays because a row's span only points at its extensions and does not
// keep them alive. The entries have no dot and are compared exactly, so an upper-case one would
// break the lower-case rule of the table. The first entry of a list is the one shown when a single
// extension stands for the format, as "tif" does for TIFF.
constexpr const char* kPngExtensions[] = {"png"};
constexpr const char* kTiffExtensions[] = {"tif", "tiff"};
constexpr const char* kExrExtensions[] = {"exr"};
constexpr const char* kJpegExtensions[] = {"jpg", "jpeg"};
constexpr const char* kBmpExtensions[] = {"bmp"};
constexpr const char* kPnmExtensions[] = {"ppm", "pgm", "pnm", "pbm"};
constexpr const char* kHdrExtensions[] = {"hdr"};
constexpr const char* kGifExtensions[] = {"gif"};
constexpr const char* kMp4Extensions[] = {"mp4"};
constexpr const char* kMovExtensions[] = {"mov"};
constexpr const char* kOtherVideoExtensions[] = {"mkv", "avi", "webm", "m4v", "mxf", "nut"};

// The backquotes are Markdown, since the text lands in a table cell. A "|" in this or any other
// cell text would split the cell in two.
constexpr std::string_view kFlattened = "none: flattened over `--background`, with a note";

// Order matters at the end: the row without extensions must stay last, because FormatOf falls back
// to back(). The array size must grow with each new row; a size larger than the number of rows
// would add empty rows at the end, and the fallback would be one of those. A field left out takes
// the header's default, so PNG keeps no windows and its untagged values count as display colour.
// Designated initialisers must follow the order in which the struct declares its fields.
const std::array<FileFormat, 12> kFormats = {{
    {.name = "EXR",
     .extensions = kExrExtensions,
     .samples = kHalf | kFloat,
     .alpha = AlphaStorage::kPremultiplied,
     .windows = WindowStorage::kDataAndDisplay,
     .usual_space = UsualSpace::kLinear,
     .names_colour_space = true,
     .keeps_timecode = true,
     .frame_rate = FrameRateStorage::kRational,
     .keeps_chromaticities = true,
     .compressions = kExrCompressions,
     .alpha_read = "premultiplied; colour under alpha 0 kept",
     .alpha_written = "premultiplied; colour under alpha 0 kept",
     .kept_text = "data and display windows, RGBA or `--layer`, colour space, pixel aspect, "
                  "frame rate, chromaticities, time code"},
    {.name = "TIFF",
     .extensions = kTiffExtensions,
     .samples = kEight | kSixteen | kFloat,
     .alpha = AlphaStorage::kAsFileSays,
     .windows = WindowStorage::kDataAndDisplayAtOrigin,
     .usual_space = UsualSpace::kLinearWhenFloat,
     .keeps_colour_tag = false,
     .compressions = kTiffCompressions,
     .library_checks_writes = true,
     .alpha_read = "straight or premultiplied, as its ExtraSamples say",
     .alpha_written = "as the input was, labelled",
     .kept_text = "data window origin; display window when it starts at 0,0"},
    {.name = "PNG",
     .extensions = kPngExtensions,
     .samples = kEight | kSixteen,
     .alpha = AlphaStorage::kStraight,
     .frame_rate = FrameRateStorage::kText,
     .alpha_read = "straight (grey, grey+alpha, RGB, RGBA, palette)",
     .alpha_written = "straight",
     .kept_text = "a sequence's frame rate (a text chunk)"},
    {.name = "JPEG",
     .extensions = kJpegExtensions,
     .samples = kEight,
     .alpha = AlphaStorage::kNone,
     .keeps_colour_tag = false,
     .alpha_read = "none (full alpha)",
     .alpha_written = kFlattened,
     .kept_text = "—"},
    {.name = "BMP",
     .extensions = kBmpExtensions,
     .samples = kEight,
     // OpenImageIO writes a fourth byte that most viewers ignore, showing
     // the colour hidden under transparent pixels: BMP is flattened.
     .alpha = AlphaStorage::kNone,
     .tags_colour = false,
     .keeps_colour_tag = false,
     .alpha_read = "none (full alpha)",
     .alpha_written = kFlattened,
     .kept_text = "—"},
    {.name = "PPM, PGM",
     .extensions = kPnmExtensions,
     // OpenImageIO's writer scrambles 16-bit samples (and without being
     // told the depth, writes 8 bits of a 16-bit picture correctly).
     .samples = kEight,
     .alpha = AlphaStorage::kNone,
     .tags_colour = false,
     .keeps_colour_tag = false,
     .alpha_read = "none (full alpha)",
     .alpha_written = kFlattened,
     .kept_text = "—"},
    {.name = "Radiance HDR",
     .extensions = kHdrExtensions,
     .samples = kFloat,
     .alpha = AlphaStorage::kNone,
     .usual_space = UsualSpace::kLinear,
     .alpha_read = "none (full alpha)",
     .alpha_written = kFlattened,
     .kept_text = "—"},
    {.name = "GIF",
     .extensions = kGifExtensions,
     .written_as_video = true,
     .samples = kEight,
     .alpha = AlphaStorage::kNone,
     .video_codec = VideoCodec::kPaletteGif,
     .farm_frames = "tif",
     .alpha_read = "a picture: its first frame, transparency as alpha",
     .alpha_written = "none: flattened, one palette for the clip (a video)",
     .kept_text = "—"},
    {.name = "MPEG-4",
     .extensions = kMp4Extensions,
     .read_as_video = true,
     .written_as_video = true,
     .samples = kEight,
     .alpha = AlphaStorage::kNone,
     .keeps_timecode = true,
     .sound_codec = "aac",
     .video_codec = VideoCodec::kH264,
     .farm_frames = "tif",
     .alpha_read = "— (a video)",
     .alpha_written = "none: flattened, H.264 4:2:0, BT.709 (≥720 lines) or BT.601, tagged",
     .kept_text = "primaries, transfer, matrix, range; time code; sound (AAC)"},
    {.name = "QuickTime",
     .extensions = kMovExtensions,
     .read_as_video = true,
     .written_as_video = true,
     .samples = 0,  // ProRes: 10 bits
     .alpha = AlphaStorage::kByCodec,
     .keeps_timecode = true,
     .sound_codec = "pcm_s24le",
     .video_codec = VideoCodec::kProRes,
     .farm_frames = "tif",
     .alpha_read = "— (a video)",
     .alpha_written = "ProRes 4444 with straight alpha, or 422 flattened",
     .kept_text = "primaries, transfer, matrix, range; time code; sound (24-bit PCM)"},
    {.name = "other video",
     .extensions = kOtherVideoExtensions,
     .read_as_video = true,
     .alpha = AlphaStorage::kNone,
     .alpha_read = "— (a video, read through ffmpeg)",
     .alpha_written = "— (not written)",
     .kept_text = "—"},
    {.name = "other",
     .samples = kEight | kSixteen | kFloat,
     .alpha = AlphaStorage::kAsLibrarySays,
     .windows = WindowStorage::kAsLibrarySays,
     .frame_rate = FrameRateStorage::kRational,  // DPX and Cineon hold one
     .alpha_read = "as OpenImageIO reads it",
     .alpha_written = "where OpenImageIO's writer holds it; else flattened",
     .kept_text = "what OpenImageIO's writer holds"},
}};

std::string SamplesText(const FileFormat& format) {
  // An empty set has two meanings. A row written as video has a depth that no SampleType
  // describes, as QuickTime's 10 bits; a row that is not written at all gets a dash.
  if (format.samples == 0) return format.written_as_video ? "10 (ProRes)" : "—";
  std::string text;
  // The order here, not the order of the bits, decides how the text reads: TIFF gives "8, 16,
  // float".
  for (SampleType type :
       {SampleType::kUint8, SampleType::kUint16, SampleType::kHalf, SampleType::kFloat}) {
    if (format.Holds(type)) text += (text.empty() ? "" : ", ") + std::string(SampleTypeName(type));
  }
  return text;
}

std::string ExtensionsText(const FileFormat& format) {
  // Only the catch-all row has no extensions.
  if (format.extensions.empty()) return "any other OpenImageIO reads or writes";
  std::string text;
  for (const char* extension : format.extensions) {
    // Each separator also opens the next backquote and dot, so TIFF gives "`.tif`, `.tiff`".
    text += (text.empty() ? "`." : ", `.") + std::string(extension) + "`";
  }
  return text;
}

}  // namespace

const char* SampleTypeName(SampleType type) {
  switch (type) {
    case SampleType::kUint8:
      return "8";
    case SampleType::kUint16:
      return "16";
    case SampleType::kHalf:
      return "half";
    case SampleType::kFloat:
      return "float";
  }
  // Reached only by a value outside the enumerators. With no default case above, a compiler can
  // warn when a new sample type lacks a name.
  return "?";
}

std::span<const FileFormat> FileFormats() { return kFormats; }

const FileFormat& FormatOf(const std::string& path) {
  const std::string extension = Extension(path);
  for (const FileFormat& format : kFormats) {
    for (const char* known : format.extensions) {
      if (extension == known) return format;
    }
  }
  // No listed extension is empty, so an empty one ends up here too, as does any unknown one.
  return kFormats.back();
}

std::string FormatsTakingCompression() {
  std::string text;
  for (const FileFormat& format : kFormats) {
    if (format.compressions.empty()) continue;
    // A row with compressions needs at least one extension, since front() of an empty span is
    // undefined. EXR and TIFF give ".exr and .tif"; a third such row would add another " and ".
    text += (text.empty() ? "." : " and .") + std::string(format.extensions.front());
  }
  return text;
}

std::string FormatsTable() {
  std::string table =
      "| format | extensions | alpha read | alpha written | samples written | windows, layers, "
      "tags |\n|---|---|---|---|---|---|\n";
  for (const FileFormat& format : kFormats) {
    // Six cells, in the order of the six headings above; a new column needs its heading, its
    // "---|" and its cell together. The string_view fields are turned into strings because + does
    // not join them to a string directly.
    table += "| " + std::string(format.name) + " | " + ExtensionsText(format) + " | " +
             std::string(format.alpha_read) + " | " + std::string(format.alpha_written) + " | " +
             SamplesText(format) + " | " + std::string(format.kept_text) + " |\n";
  }
  return table;
}

}  // namespace cli
