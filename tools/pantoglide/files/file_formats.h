// What each file format the command reads and writes holds: one table that
// reading, writing, the checks before a render and `pantoglide formats`
// (which the manual's table is) all read. A new format, or a new fact about
// one, is one row or one field here.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace cli {

// How a file stores each sample.
enum class SampleType { kUint8, kUint16, kHalf, kFloat };
// "8", "16", "half" or "float".
const char* SampleTypeName(SampleType type);

// A set of sample types.
constexpr unsigned SampleBit(SampleType type) { return 1u << static_cast<unsigned>(type); }
inline constexpr unsigned kIntegerSamples =
    SampleBit(SampleType::kUint8) | SampleBit(SampleType::kUint16);

// How a format stores alpha.
enum class AlphaStorage {
  kStraight,       // colour as it is, alpha-0 colour too
  kAsFileSays,     // straight or premultiplied, as the file labels itself
  kPremultiplied,  // colour times alpha (colour under alpha 0 kept)
  kNone,           // flattened over the background
  kByCodec,        // a video codec's choice (ProRes 4444 has it, 422 not)
  kAsLibrarySays,  // whatever OpenImageIO's writer of the format supports
};

// Which of a frame's windows a format holds.
enum class WindowStorage {
  kNone,
  kDataAndDisplay,          // both, anywhere
  kDataAndDisplayAtOrigin,  // the data window's origin; a display window at 0,0 only
  kAsLibrarySays,
};

// Where a picture format keeps a sequence's frame rate.
enum class FrameRateStorage {
  kNone,
  kRational,  // OpenImageIO's FramesPerSecond (EXR's framesPerSecond)
  kText,      // a text entry FramesPerSecond = "N/D" (PNG's tEXt chunks)
};

// The colour space a format's untagged values are taken to be in.
enum class UsualSpace { kDisplay, kLinear, kLinearWhenFloat };

// How a format written as video is encoded.
enum class VideoCodec {
  kNone,
  kH264,        // 4:2:0, even sizes, --crf and --preset
  kProRes,      // 4444 with alpha or 422, --prores
  kPaletteGif,  // one palette for the clip, --gif-width
};

struct FileFormat {
  std::string_view name = {};                    // "TIFF"
  std::span<const char* const> extensions = {};  // lower case, the usual one first
  bool read_as_video = false;                    // decoded through ffmpeg, frame by frame
  bool written_as_video = false;                 // encoded through ffmpeg
  unsigned samples = 0;                          // the sample types it writes (SampleBit)
  AlphaStorage alpha = AlphaStorage::kAsLibrarySays;
  WindowStorage windows = WindowStorage::kNone;
  UsualSpace usual_space = UsualSpace::kDisplay;
  bool tags_colour = true;          // false: the file names no colour space (OpenImageIO guesses)
  bool names_colour_space = false;  // holds the space's name as written (EXR's colorSpace)
  // Its writer records a colour space other than its usual one (PNG's
  // Rec709): false where such values read back as the usual space.
  bool keeps_colour_tag = true;
  bool keeps_timecode = false;
  FrameRateStorage frame_rate = FrameRateStorage::kNone;
  bool keeps_chromaticities = false;
  std::string_view sound_codec = {};  // ffmpeg's encoder for the sound it keeps; empty: none
  VideoCodec video_codec = VideoCodec::kNone;
  // The lossless picture format (its extension) a farm renders a video's
  // frames into before one task encodes them.
  std::string_view farm_frames = {};
  // The compressions it takes by OpenImageIO's names (none: it takes no
  // --compression); its own library checks every write it makes.
  std::span<const char* const> compressions = {};
  bool library_checks_writes = false;
  // For the manual's table: what is read and written, in words.
  std::string_view alpha_read = {}, alpha_written = {}, kept_text = {};

  bool Holds(SampleType type) const { return (samples & SampleBit(type)) != 0; }
  bool KeepsSound() const { return !sound_codec.empty(); }
};

// Every row, the formats OpenImageIO handles without a row of their own last.
std::span<const FileFormat> FileFormats();

// The format a path names by its extension (any case); the last row for
// extensions without one.
const FileFormat& FormatOf(const std::string& path);

// The outputs that take --compression, as ".exr and .tif".
std::string FormatsTakingCompression();

// The table as `pantoglide formats` prints it, in Markdown.
std::string FormatsTable();

}  // namespace cli
