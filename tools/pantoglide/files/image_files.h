// Reading and writing image files for the command: conversions between the
// file's depth and the render's, straight alpha throughout, and outputs that
// appear whole or not at all.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/file_formats.h"
#include "files/frame.h"
#include "files/path_names.h"

namespace cli {

// The render depth that holds a sample type: 8, 16, or float for half too.
Depth DepthFor(SampleType type);
// The sample type that holds a render depth: 8, 16 or float.
SampleType SampleTypeFor(Depth depth);

// Premultiplied float pixels that no straight value brings back exactly
// (colour above alpha: fl(fl(c / a) x a) can miss c by a unit in the last
// place): the stored colour, by the straight pixel the effect sees. Writing
// a pixel that is one of these straight pixels writes the stored colour, so
// whole-pixel moves return every pixel exactly.
struct StraightPixel {
  std::uint32_t bits[4];  // red, green, blue, alpha as float bits
  bool operator==(const StraightPixel& other) const;
};
struct StraightPixelHash {
  std::size_t operator()(const StraightPixel& pixel) const;
};
// A frame of noise can hold millions: they live in one pool, so that they
// are freed at once (one by one, that took most of a second after a
// frame, and after Ctrl-C too).
struct PremultipliedOriginals {
  std::pmr::monotonic_buffer_resource pool;
  std::pmr::unordered_map<StraightPixel, std::array<float, 3>, StraightPixelHash> colours{&pool};
};

// Attributes by name, each an OpenImageIO ParamValue (held opaquely, so
// that only the file code needs OpenImageIO's headers).
using KeptAttributes = std::vector<std::pair<std::string, std::shared_ptr<const void>>>;

// Where a file's pixels sit in its frame, and what else a reader relies on:
// the data window's origin, the display window, and the colour space, pixel
// aspect and frame rate when the file names them.
struct FrameInfo {
  int x = 0, y = 0;
  int full_x = 0, full_y = 0, full_width = 0, full_height = 0;  // width 0: none given
  std::string colour_space;
  float pixel_aspect = 0.0f;          // 0: not given
  int frames_per_second[2] = {0, 0};  // a rational; 0/0: not given
  // The file's descriptive attributes, kept as they are: chromaticities,
  // capture date, owner, comments, time and key codes, and the like.
  KeptAttributes kept;
  // How the file's pixels are compressed, in OpenImageIO's words ("dwab",
  // "zip"), and its format's extension family ("exr", "tif"); a writer of
  // the same format keeps the compression.
  std::string compression, compression_format;
  bool has_alpha = true;  // false: the file has no alpha channel
};

// The SMPTE timecode among the attributes, as "01:00:00:10" ("01:00:00;10"
// for drop-frame); empty when there is none.
std::string TimecodeOf(const KeptAttributes& attributes);
// The attributes that carry a timecode given as TimecodeOf gives it
// (nothing when it is none).
KeptAttributes TimecodeAttributes(const std::string& timecode);
// The chromaticities among the attributes (red, green, blue, white x,y)
// when they are not Rec.709's, which every format without a place for them
// implies; nothing otherwise.
std::optional<std::array<float, 8>> OtherChromaticities(const KeptAttributes& attributes);

struct LoadedImage {
  Frame image;                                  // at the render depth, straight alpha, RGBA
  Depth file_depth;                             // the depth the file suggests for the render
  SampleType sample_type = SampleType::kUint8;  // as the file stores it
  std::int64_t clipped = 0;    // values outside 0..1 that an 8- or 16-bit render clipped
  bool premultiplied = false;  // the file stored premultiplied colour (made straight here)
  FrameInfo frame;
  std::string left_out;  // the channels not rendered, named, or empty
  std::shared_ptr<const PremultipliedOriginals> originals;  // null when none are needed
};

// Reads a PNG, TIFF, EXR or any format OpenImageIO reads. With no depth
// given, the render depth follows the file: 8 → 8; 16, half and float →
// float, which holds every 16-bit level.
// With more than four channels, or a `layer` named, the layer's R, G, B
// (and A) channels are rendered.
LoadedImage ReadImage(const std::string& path, const Depth* depth, const std::string& layer = "");

// Converts a frame at one depth to another, with the command's rounding:
// each sample as the effect's own conversions between its depths give it
// (16-bit samples by the effect's 0 .. 32768 value they stand for).
Frame ConvertDepth(const Frame& image, Depth depth);

// The colour a format without alpha shows where the picture is transparent.
using Background = std::array<std::uint8_t, 3>;

// Writes the image at its own depth, through a temporary file renamed into
// place, so that a failure or an interruption leaves no partial output. A
// format without alpha (JPEG, BMP, ...) gets the picture flattened over the
// background, never the hidden colour of transparent pixels.
//
// Samples are stored as `sample_type` (by default the render depth's own): a
// float render of a 16-bit file goes back to all 65,536 levels, and one of a
// half-float file back to half. EXR is written premultiplied, TIFF
// premultiplied when `premultiplied` says its input was, the rest straight;
// each labelled as written.
struct OutputStyle {
  Background background{0, 0, 0};
  std::optional<SampleType> sample_type;
  bool premultiplied = false;
  // The input's frame, with the data window moved to where the output's
  // pixels sit; kept by formats that hold windows (EXR, TIFF).
  std::optional<FrameInfo> frame;
  std::shared_ptr<const PremultipliedOriginals> originals;
  // Whether a file that appeared at the path while the render ran (another
  // render's) is replaced; when it is not, the write fails naming it,
  // unless `keep_other` says that file is as good (--resume).
  bool replace = true;
  bool keep_other = false;
  // The input had no alpha and the render cannot make a pixel see-through
  // (every Tiling fills what the move uncovers): a frame with no
  // see-through pixel is stored without alpha, as its input was.
  bool opaque_input = false;
  // PNG stored without compression or filters: the same pixels, made in a
  // fraction of the time, for a frame shown at once.
  bool uncompressed = false;
};
void WriteImage(const std::string& path, const Frame& image, const OutputStyle& style = {});
// The bytes WriteImage would write to `path`, made in memory (the preview's
// frames); nothing is written.
std::string EncodeImage(const std::string& path, const Frame& image, const OutputStyle& style = {});

// Whether the path's format holds alpha.
bool FormatKeepsAlpha(const std::string& path);
// Whether it holds the frame's display window (TIFF only one at 0,0).
bool FormatHoldsDisplayWindow(const std::string& path, const FrameInfo& frame);

// How many channel values of a float image lie outside 0..1 (none for 8-
// and 16-bit images): what 8- and 16-bit samples would clip.
std::int64_t ValuesOutsideUnit(const Frame& image);

// A picture's size (its data window), sample type and windows from its
// header alone; throws a CliError naming the file when the header cannot be
// read.
struct PictureHeader {
  int width = 0, height = 0;
  SampleType sample_type = SampleType::kUint8;
  int x = 0, y = 0;  // the data window's origin
  int full_x = 0, full_y = 0, full_width = 0, full_height = 0;
};
PictureHeader ReadHeader(const std::string& path);

// Whether the file opens as an image and every pixel of it reads back: a
// frame cut short (a full disk, a crash) does not.
bool ReadsWhole(const std::string& path);

// The image over an opaque background, at its own depth.
Frame Flatten(const Frame& image, const Background& background);
// One 8-bit pixel over the background, as Flatten puts it.
Rgba8 Over(const Rgba8& pixel, const Background& background);
RgbaFloat Over(const RgbaFloat& pixel, const Background& background);

// Row y of a 16-bit or float image as a file's 16-bit RGBA samples (width
// × 4 of them), over the background when one is given: the samples that
// Flatten and ConvertDepth to 16 bits give, in one pass.
void FileRow16(const Frame& image, int y, const Background* background, std::uint16_t* out);

// True when some pixel of the frame is not fully opaque.
bool SeeThrough(const Frame& frame);

// Throws a CliError naming --compression when the output takes none or
// another (compression.h lists them).
void CheckCompression(const std::string& path, const std::string& compression);

// Throws when the format of the path cannot hold the sample type (PNG and
// float, for example).
void CheckWritable(const std::string& path, SampleType type);

}  // namespace cli
