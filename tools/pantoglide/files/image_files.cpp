// Frame files through OpenImageIO. Colour inside the effect is straight: PNG
// and TIFF store straight colour and pass it unchanged (alpha-0 colour too);
// EXR stores premultiplied colour, divided by alpha on read and multiplied
// on write.
#include "files/image_files.h"

#include <OpenImageIO/imageio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

#include "cli_error.h"
#include "files/checked_output_file.h"
#include "files/compression.h"
#include "files/held_temporary.h"
#include "files/path_names.h"
#include "options/option_parsing.h"
#include "pantoglide/pixel.h"

using namespace pantoglide;

namespace cli {

namespace {

// Rows converted at a time between a file and a frame: a few megabytes even
// for the widest frames, so reading and writing add no second frame.
constexpr int kRowsPerBand = 64;

constexpr int kMaxExtent = kLargestSide;  // the effect's largest layer (square)

// The EXR header attribute that names the colour space of the values.
constexpr const char* kExrColourSpace = "colorSpace";

// Attributes that describe the picture rather than its pixels, kept from
// input to output under OpenImageIO's names: EXR's chromaticities, capDate
// (DateTime), owner (Copyright), comments (ImageDescription), timeCode and
// keyCode, and TIFF's counterparts. No render date is added, so that a
// frame is the same file wherever and whenever it renders.
constexpr const char* kKeptAttributes[] = {
    "chromaticities", "DateTime",       "Copyright",     "ImageDescription", "Artist",
    "DocumentName",   "smpte:TimeCode", "smpte:KeyCode", "utcOffset",        "whiteLuminance",
    "adoptedNeutral", "xDensity",       "longitude",     "latitude",         "altitude"};

StraightPixel StraightOf(const RgbaFloat& p) {
  StraightPixel key{};
  const float values[4] = {p.red, p.green, p.blue, p.alpha};
  std::memcpy(key.bits, values, sizeof(values));
  return key;
}

// Premultiplied integer samples as straight ones and back, rounded so that
// the round trip gives every valid sample (colour <= alpha) back exactly:
// straight s = round(c x full / a), then c = (s x a + full / 2) / full.
template <typename T>
void Unpremultiply(std::vector<T>& samples, int channels, std::uint32_t full) {
  for (std::size_t at = 0; at + channels <= samples.size(); at += channels) {
    const std::uint32_t a = samples[at + channels - 1];
    if (a == 0) continue;  // nothing to divide by: the colour stays as stored
    for (int c = 0; c + 1 < channels; ++c) {
      const std::uint32_t s = (samples[at + c] * full + a / 2) / a;
      samples[at + c] = static_cast<T>(std::min(s, full));
    }
  }
}
template <typename T>
void Premultiply(std::vector<T>& samples, std::uint32_t full) {
  for (std::size_t at = 0; at + 4 <= samples.size(); at += 4) {
    const std::uint32_t a = samples[at + 3];
    if (a == 0) continue;  // the colour of alpha 0 goes back as it came
    for (int c = 0; c < 3; ++c) {
      samples[at + c] = static_cast<T>((samples[at + c] * a + full / 2) / full);
    }
  }
}

std::uint16_t Host8To16(std::uint32_t v) {
  return static_cast<std::uint16_t>((v * 32768u + 127u) / 255u);
}
std::uint8_t Host16To8(std::uint32_t h) {
  return static_cast<std::uint8_t>(std::min(255u, (h * 255u + 16384u) / 32768u));
}
template <typename T>
T FromUnit(float v, float max) {
  if (!(v > 0.0f)) return 0;  // NaN and negatives
  return static_cast<T>(std::min(max, std::floor(v * max + 0.5f)));
}

// A frame's 16-bit sample as the effect's 0 .. 32768 value it stands for,
// and back: a change of depth or a background is worked out on the
// effect's values, which every 16-bit frame the effect rendered holds
// exactly, so a frame gives the same bytes whichever way it travels.
std::uint32_t Effect16(std::uint16_t wide) { return Wide16ToPixel16(wide); }
std::uint16_t Wide16(std::uint32_t effect) { return Pixel16ToWide16(effect); }

// Frame libraries print their own complaints to stderr; the command says
// what went wrong in one line of its own instead. stderr belongs to the
// whole process while frames are read on several threads: the first
// reader to go quiet sets it aside and the last one puts it back (each
// keeping its own copy could leave /dev/null in its place for good, and
// every later message with it).
class QuietStderr {
 public:
  QuietStderr() {
    const std::lock_guard<std::mutex> lock(Shared().mutex);
    if (Shared().readers++ > 0) return;
    std::fflush(stderr);
    Shared().saved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDERR_FILENO);
      ::close(null);
    }
  }
  ~QuietStderr() {
    const std::lock_guard<std::mutex> lock(Shared().mutex);
    if (--Shared().readers > 0) return;
    std::fflush(stderr);
    if (Shared().saved >= 0) {
      ::dup2(Shared().saved, STDERR_FILENO);
      ::close(Shared().saved);
      Shared().saved = -1;
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  struct State {
    std::mutex mutex;
    int readers = 0;
    int saved = -1;
  };
  static State& Shared() {
    static State state;
    return state;
  }
};

// OpenImageIO takes what follows a '?' in a name for options of its own
// ("malformed filename"): a name with one gets the reader or writer of its
// extension, given the whole name as the file's.
std::unique_ptr<OIIO::ImageInput> OpenPicture(const std::string& path,
                                              const OIIO::ImageSpec* config = nullptr) {
  if (path.find('?') == std::string::npos) return OIIO::ImageInput::open(path, config);
  auto in = OIIO::ImageInput::create(Extension(path), false, config);
  OIIO::ImageSpec spec;
  if (!in || !(config ? in->open(path, spec, *config) : in->open(path, spec))) return nullptr;
  return in;
}
std::unique_ptr<OIIO::ImageOutput> PictureWriter(const std::string& path) {
  return OIIO::ImageOutput::create(path.find('?') == std::string::npos ? path : Extension(path));
}

// How a file stores its samples, by OpenImageIO's type of them; float for
// any other than 8, 16 and half.
SampleType SampleTypeOf(const OIIO::TypeDesc& format) {
  return format == OIIO::TypeDesc::UINT8    ? SampleType::kUint8
         : format == OIIO::TypeDesc::UINT16 ? SampleType::kUint16
         : format == OIIO::TypeDesc::HALF   ? SampleType::kHalf
                                            : SampleType::kFloat;
}

// A library message on one line, without its trailing blank.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ';';
  }
  while (!text.empty() && (text.back() == ';' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "unknown reason" : text;
}

}  // namespace

bool StraightPixel::operator==(const StraightPixel& other) const {
  return std::memcmp(bits, other.bits, sizeof(bits)) == 0;
}

std::size_t StraightPixelHash::operator()(const StraightPixel& pixel) const {
  std::size_t hash = 1469598103934665603u;
  for (std::uint32_t bits : pixel.bits) hash = (hash ^ bits) * 1099511628211u;
  return hash;
}

namespace {

// Every sample of `in` through `convert` into `out`, a row at a time (the
// samples of a row lie side by side).
template <typename From, typename To, typename Convert>
void ConvertSamples(const Frame& in, Frame& out, Convert convert) {
  const std::size_t samples = static_cast<std::size_t>(in.width()) * 4;
  for (int y = 0; y < in.height(); ++y) {
    const auto* from = reinterpret_cast<const From*>(in.Row(y));
    auto* to = reinterpret_cast<To*>(out.Row(y));
    for (std::size_t i = 0; i < samples; ++i) to[i] = convert(from[i]);
  }
}

}  // namespace

Frame ConvertDepth(const Frame& image, Depth depth) {
  if (image.depth() == depth) return image;
  Frame out(image.width(), image.height(), depth, false);  // every sample is written below
  if (image.width() == 0 || image.height() == 0) return out;
  // Each sample as Unit and FromUnit, Host8To16 and Host16To8 convert it.
  switch (depth) {
    case Depth::kFloat:
      if (image.depth() == Depth::k8) {
        ConvertSamples<std::uint8_t, float>(image, out, [](std::uint8_t v) { return v / 255.0f; });
      } else {
        ConvertSamples<std::uint16_t, float>(
            image, out, [](std::uint16_t v) { return static_cast<float>(Effect16(v)) / 32768.0f; });
      }
      break;
    case Depth::k16:
      if (image.depth() == Depth::k8) {
        ConvertSamples<std::uint8_t, std::uint16_t>(
            image, out, [](std::uint8_t v) { return Wide16(Host8To16(v)); });
      } else {
        ConvertSamples<float, std::uint16_t>(
            image, out, [](float v) { return Wide16(FromUnit<std::uint16_t>(v, 32768.0f)); });
      }
      break;
    case Depth::k8:
      if (image.depth() == Depth::k16) {
        ConvertSamples<std::uint16_t, std::uint8_t>(
            image, out, [](std::uint16_t v) { return Host16To8(Effect16(v)); });
      } else {
        ConvertSamples<float, std::uint8_t>(
            image, out, [](float v) { return FromUnit<std::uint8_t>(v, 255.0f); });
      }
      break;
  }
  return out;
}

// Keeps the samples of the picked channels, in their order.
template <typename T>
void KeepChannels(std::vector<T>& samples, int file_channels, const std::vector<int>& picked) {
  std::vector<T> kept;
  kept.reserve(samples.size() / file_channels * picked.size());
  for (std::size_t at = 0; at < samples.size(); at += file_channels) {
    for (int index : picked) kept.push_back(samples[at + index]);
  }
  samples.swap(kept);
}

namespace {

// Refuses what is no readable file, naming why.
void CheckReadable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    throw CliError(path + ": no such file" + AtPaddingHint(path));
  }
  if (S_ISDIR(info.st_mode)) throw CliError(path + ": is a directory, not an image");
  // A pipe or a device would be read for ever (/dev/zero) or wait for a
  // writer that never comes.
  if (!S_ISREG(info.st_mode)) {
    throw CliError(path +
                   ": not a regular file (a pipe or a device); pictures are read from files");
  }
  if (::access(path.c_str(), R_OK) != 0) throw CliError(path + ": cannot be read (permission)");
}

// Why a readable file did not open, when the system refused to open it
// (too many open files): the library only says it could not.
std::string WhyNotOpened(const std::string& path, const std::string& library_said) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return library_said;
  }
  return std::strerror(errno);
}

// Refuses a picture the host cannot take: empty, too large, a volume, or
// no picture's number of channels.
void CheckPictureSpec(const std::string& path, const OIIO::ImageSpec& spec) {
  if (spec.width <= 0 || spec.height <= 0) throw CliError(path + ": the image is empty");
  if (spec.width > kMaxExtent || spec.height > kMaxExtent) {
    throw CliError(path + ": " + std::to_string(spec.width) + "x" + std::to_string(spec.height) +
                   " is beyond the host's limit of " + std::to_string(kMaxExtent) +
                   " pixels on a side");
  }
  if (spec.depth != 1) throw CliError(path + ": volume images are not supported");
  if (spec.nchannels < 1 || spec.nchannels > 1024) {
    throw CliError(path + ": " + std::to_string(spec.nchannels) + " channels is not a picture");
  }
}

// The file's channels that are rendered, in R, G, B (A) order (or grey and
// alpha), and the names of the rest.
struct PickedChannels {
  std::vector<int> indices;
  std::string left_out;
  bool has_alpha = false;
  bool Reordered(int file_channels) const {
    return static_cast<int>(indices.size()) != file_channels;
  }
};

// More than four channels (depth, other layers), or a layer named: that
// layer's R, G, B (and A) are rendered and the rest said to be left out.
PickedChannels PickChannels(const std::string& path, const OIIO::ImageSpec& spec,
                            const std::string& layer) {
  const int file_channels = spec.nchannels;
  PickedChannels picked;
  if (file_channels > 4 || !layer.empty()) {
    const std::string prefix = layer.empty() ? "" : layer + ".";
    auto find = [&](const char* name) {
      for (int i = 0; i < file_channels; ++i) {
        if (spec.channelnames[i] == prefix + name) return i;
      }
      return -1;
    };
    const int r = find("R"), g = find("G"), b = find("B"), a = find("A");
    if (r < 0 || g < 0 || b < 0) {
      throw CliError(path + ": " + std::to_string(file_channels) + " channels and no " +
                     (layer.empty()
                          ? std::string("R, G and B among them; name a layer with --layer")
                          : "layer '" + layer + "' with R, G and B"));
    }
    picked.indices = {r, g, b};
    if (a >= 0) picked.indices.push_back(a);
    for (int i = 0; i < file_channels; ++i) {
      if (std::find(picked.indices.begin(), picked.indices.end(), i) != picked.indices.end()) {
        continue;
      }
      picked.left_out += (picked.left_out.empty() ? "" : ", ") + spec.channelnames[i];
    }
  } else {
    for (int i = 0; i < file_channels; ++i) picked.indices.push_back(i);
  }
  const int channels = static_cast<int>(picked.indices.size());
  picked.has_alpha = channels == 2 || channels == 4;
  if (layer.empty() && file_channels <= 4 && picked.has_alpha && spec.alpha_channel != -1 &&
      spec.alpha_channel != channels - 1) {
    throw CliError(path + ": the alpha channel is not the last one");
  }
  return picked;
}

// The file's samples, a band of rows at a time, in its own precision.
struct SampleBand {
  std::vector<float> floats;
  std::vector<std::uint16_t> shorts;
  std::vector<std::uint8_t> bytes;
  std::size_t count = 0;

  SampleBand(Depth file_depth, std::size_t samples) : count(samples) {
    if (file_depth == Depth::k8) bytes.resize(count);
    if (file_depth == Depth::k16) shorts.resize(count);
    if (file_depth == Depth::kFloat) floats.resize(count);
  }
  void* data() {
    return !bytes.empty()    ? static_cast<void*>(bytes.data())
           : !shorts.empty() ? static_cast<void*>(shorts.data())
                             : static_cast<void*>(floats.data());
  }
  void Keep(int file_channels, const std::vector<int>& picked) {
    if (!bytes.empty()) KeepChannels(bytes, file_channels, picked);
    if (!shorts.empty()) KeepChannels(shorts, file_channels, picked);
    if (!floats.empty()) KeepChannels(floats, file_channels, picked);
  }
  // KeepChannels shrank the buffers; the next band needs them whole.
  void Restore() {
    if (!bytes.empty()) bytes.resize(count);
    if (!shorts.empty()) shorts.resize(count);
    if (!floats.empty()) floats.resize(count);
  }
};

// The picture's pixels, straight, as RGBA at the file's depth (float for
// a 16-bit file rendered in float), and the stored colour of premultiplied
// float pixels that dividing by alpha cannot give back.
struct StagedPixels {
  Frame image;
  std::shared_ptr<PremultipliedOriginals> originals;
};

// Rows [first, last) of the file's samples (`channels` a pixel, alpha
// last where `has_alpha`) into the staged frame as RGBA: grey fills red,
// green and blue, a picture without alpha is opaque, and premultiplied
// float colour becomes straight, its stored colour kept where dividing
// cannot give it back.
void StoreBand(const SampleBand& samples, bool has_alpha, int channels, Depth file_depth,
               bool sixteen_to_float, bool premultiplied, int width, int first, int last,
               StagedPixels* staged) {
  const std::vector<float>& floats = samples.floats;
  const std::vector<std::uint16_t>& shorts = samples.shorts;
  const std::vector<std::uint8_t>& bytes = samples.bytes;
  // The file's channels become RGBA; grey fills red, green and blue, and
  // a picture without alpha is opaque.
  auto channel = [&](int c) -> int { return channels <= 2 ? 0 : c; };
  const int alpha_index = has_alpha ? channels - 1 : -1;
  for (int y = first; y < last; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y - first) * width + x) * channels;
      if (file_depth == Depth::k8) {
        Rgba8& p = staged->image.At<Rgba8>(x, y);
        p.alpha = alpha_index < 0 ? 255 : bytes[at + alpha_index];
        p.red = bytes[at + channel(0)];
        p.green = bytes[at + channel(1)];
        p.blue = bytes[at + channel(2)];
      } else if (sixteen_to_float) {
        RgbaFloat& p = staged->image.At<RgbaFloat>(x, y);
        auto unit = [](std::uint16_t v) { return static_cast<float>(v) / 65535.0f; };
        p.alpha = alpha_index < 0 ? 1.0f : unit(shorts[at + alpha_index]);
        p.red = unit(shorts[at + channel(0)]);
        p.green = unit(shorts[at + channel(1)]);
        p.blue = unit(shorts[at + channel(2)]);
      } else if (file_depth == Depth::k16) {
        Rgba16& p = staged->image.At<Rgba16>(x, y);
        p.alpha = alpha_index < 0 ? kOpaque16 : shorts[at + alpha_index];
        p.red = shorts[at + channel(0)];
        p.green = shorts[at + channel(1)];
        p.blue = shorts[at + channel(2)];
      } else {
        RgbaFloat& p = staged->image.At<RgbaFloat>(x, y);
        p.alpha = alpha_index < 0 ? 1.0f : floats[at + alpha_index];
        p.red = floats[at + channel(0)];
        p.green = floats[at + channel(1)];
        p.blue = floats[at + channel(2)];
        if (premultiplied && p.alpha != 0.0f) {
          const float stored[3] = {p.red, p.green, p.blue};
          p.red /= p.alpha;
          p.green /= p.alpha;
          p.blue /= p.alpha;
          if (p.red * p.alpha != stored[0] || p.green * p.alpha != stored[1] ||
              p.blue * p.alpha != stored[2]) {
            if (!staged->originals) staged->originals = std::make_shared<PremultipliedOriginals>();
            staged->originals->colours.emplace(
                StraightOf(p), std::array<float, 3>{stored[0], stored[1], stored[2]});
          }
        }
      }
    }
  }
}

StagedPixels ReadPixels(const std::string& path, OIIO::ImageInput& in, const OIIO::ImageSpec& spec,
                        const PickedChannels& picked, Depth file_depth, bool sixteen_to_float,
                        bool premultiplied, const std::string& layer) {
  const int file_channels = spec.nchannels;
  const int channels = static_cast<int>(picked.indices.size());
  // Read in the file's own precision, then convert once.
  const OIIO::TypeDesc read_type = file_depth == Depth::k8    ? OIIO::TypeDesc::UINT8
                                   : file_depth == Depth::k16 ? OIIO::TypeDesc::UINT16
                                                              : OIIO::TypeDesc::FLOAT;
  // A band of rows at a time, in the file's own precision, converted into
  // the frame as it comes: no second copy of the picture. Tiled files are
  // read whole.
  const int band =
      spec.tile_width > 0 ? spec.height : std::max(1, std::min(spec.height, kRowsPerBand));
  SampleBand samples(file_depth, static_cast<std::size_t>(spec.width) * band * file_channels);

  StagedPixels staged{Frame(spec.width, spec.height, sixteen_to_float ? Depth::kFloat : file_depth),
                      nullptr};
  for (int first = 0; first < spec.height; first += band) {
    const int last = std::min(spec.height, first + band);
    // Some readers report damaged pixel data only through their error state,
    // and return success with zeros where the data was missing.
    const bool read = spec.tile_width > 0
                          ? in.read_image(0, 0, 0, file_channels, read_type, samples.data())
                          : in.read_scanlines(0, 0, spec.y + first, spec.y + last, 0, 0,
                                              file_channels, read_type, samples.data());
    if (!read || in.has_error() || OIIO::has_error()) {
      std::string why = in.geterror();
      if (why.empty()) why = OIIO::geterror();
      throw CliError(path + ": the image data is corrupt or truncated (" + OneLine(why) + ")");
    }
    if (picked.Reordered(file_channels) || !layer.empty()) {
      samples.Keep(file_channels, picked.indices);
    }
    if (premultiplied && file_depth == Depth::k8) Unpremultiply(samples.bytes, channels, 255u);
    if (premultiplied && file_depth == Depth::k16) Unpremultiply(samples.shorts, channels, 65535u);
    StoreBand(samples, picked.has_alpha, channels, file_depth, sixteen_to_float, premultiplied,
              spec.width, first, last, &staged);
    samples.Restore();
  }
  return staged;
}

// Where the pixels sit in the file's frame, and what the file says of them.
FrameInfo FrameInfoOf(const std::string& path, const OIIO::ImageSpec& spec, bool has_alpha) {
  FrameInfo frame;
  frame.x = spec.x;
  frame.y = spec.y;
  if (spec.full_width > 0 && spec.full_height > 0 &&
      (spec.full_x != spec.x || spec.full_y != spec.y || spec.full_width != spec.width ||
       spec.full_height != spec.height)) {
    frame.full_x = spec.full_x;
    frame.full_y = spec.full_y;
    frame.full_width = spec.full_width;
    frame.full_height = spec.full_height;
  }
  // OpenImageIO says every EXR is linear; the space we wrote is in its
  // colorSpace attribute.
  frame.colour_space = spec.get_string_attribute("oiio:ColorSpace");
  const FileFormat& format = FormatOf(path);
  if (format.names_colour_space) {
    frame.colour_space = spec.get_string_attribute(kExrColourSpace, frame.colour_space);
  }
  frame.has_alpha = has_alpha;
  if (!format.compressions.empty()) {
    frame.compression = spec.get_string_attribute("compression");
    frame.compression_format = format.name;
    // DWA's level is a header entry of its own; "dwaa:200" writes it again.
    const float level = spec.get_float_attribute("openexr:dwaCompressionLevel", 0.0f);
    if (frame.compression.starts_with("dwa") && level > 0.0f &&
        frame.compression.find(':') == std::string::npos) {
      char text[32];
      std::snprintf(text, sizeof(text), ":%g", static_cast<double>(level));
      frame.compression += text;
    }
  }
  frame.pixel_aspect = spec.get_float_attribute("PixelAspectRatio", 0.0f);
  if (const OIIO::ParamValue* fps = spec.find_attribute("FramesPerSecond", OIIO::TypeRational)) {
    frame.frames_per_second[0] = static_cast<const int*>(fps->data())[0];
    frame.frames_per_second[1] = static_cast<const int*>(fps->data())[1];
  } else if (const OIIO::ParamValue* text =
                 spec.find_attribute("FramesPerSecond", OIIO::TypeString)) {
    // A text entry "N/D", as PNG keeps it; anything else is no rate.
    int num = 0, den = 0;
    char rest = 0;
    if (std::sscanf(text->get_string().c_str(), "%d/%d%c", &num, &den, &rest) == 2 && num > 0 &&
        den > 0) {
      frame.frames_per_second[0] = num;
      frame.frames_per_second[1] = den;
    }
  }
  for (const char* name : kKeptAttributes) {
    if (const OIIO::ParamValue* value = spec.find_attribute(name)) {
      frame.kept.emplace_back(name, std::make_shared<const OIIO::ParamValue>(*value));
    }
  }
  // A photo's DateTime is when it was last edited; the moment it was taken
  // is its EXIF DateTimeOriginal, which is what EXR's capDate means.
  const std::string taken = spec.get_string_attribute("Exif:DateTimeOriginal");
  if (!taken.empty()) {
    std::erase_if(frame.kept, [](const auto& kept) { return kept.first == "DateTime"; });
    frame.kept.emplace_back("DateTime",
                            std::make_shared<const OIIO::ParamValue>("DateTime", taken));
  }
  return frame;
}

}  // namespace

LoadedImage ReadImage(const std::string& path, const Depth* depth, const std::string& layer) {
  CheckReadable(path);
  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);  // keep straight colour as stored
  const QuietStderr quiet;
  auto in = OpenPicture(path, &config);
  if (!in) {
    const std::string said = OneLine(OIIO::geterror());
    throw CliError(path + ": not a readable image (" + WhyNotOpened(path, said) + ")");
  }
  const OIIO::ImageSpec spec = in->spec();
  CheckPictureSpec(path, spec);
  const PickedChannels picked = PickChannels(path, spec, layer);

  const SampleType sample_type = SampleTypeOf(spec.format);
  const Depth file_depth = DepthFor(sample_type);
  // 16-bit files render in float by default: the host's own 16-bit pixels
  // hold 32,769 levels, and every one of the file's 65,536 must come back.
  const Depth render_depth = depth ? *depth : file_depth == Depth::k16 ? Depth::kFloat : file_depth;
  // A 16-bit file rendered in float goes straight to v / 65535, so that all
  // 65,536 levels survive.
  const bool sixteen_to_float = file_depth == Depth::k16 && render_depth == Depth::kFloat;

  // EXR is premultiplied by convention; a TIFF says which it is. Colour
  // becomes straight here, as the effect works on straight pixels.
  const AlphaStorage storage = FormatOf(path).alpha;
  const bool premultiplied =
      picked.has_alpha && (storage == AlphaStorage::kPremultiplied ||
                           (storage == AlphaStorage::kAsFileSays &&
                            spec.get_int_attribute("oiio:UnassociatedAlpha", 0) == 0));

  StagedPixels staged =
      ReadPixels(path, *in, spec, picked, file_depth, sixteen_to_float, premultiplied, layer);
  in->close();
  // An 8- or 16-bit render cannot hold float values outside 0..1.
  const std::int64_t clipped = render_depth != Depth::kFloat ? ValuesOutsideUnit(staged.image) : 0;
  LoadedImage loaded{staged.image.depth() == render_depth
                         ? std::move(staged.image)
                         : ConvertDepth(staged.image, render_depth),
                     file_depth,
                     sample_type,
                     clipped,
                     premultiplied,
                     FrameInfoOf(path, spec, picked.has_alpha),
                     picked.left_out,
                     nullptr};
  // Only a float render keeps the straight pixels they are keyed by.
  if (render_depth == Depth::kFloat) loaded.originals = std::move(staged.originals);
  return loaded;
}

std::string TimecodeOf(const KeptAttributes& attributes) {
  for (const auto& [name, value] : attributes) {
    if (name != "smpte:TimeCode") continue;
    const auto* timecode = static_cast<const OIIO::ParamValue*>(value.get());
    if (timecode->type() != OIIO::TypeTimeCode) return "";
    // SMPTE 12M packing: binary-coded decimal digits, bit 6 drop-frame.
    const std::uint32_t bits = static_cast<const std::uint32_t*>(timecode->data())[0];
    auto digits = [&](int tens_at, std::uint32_t tens_mask, int units_at) {
      const std::uint32_t tens = (bits >> tens_at) & tens_mask, units = (bits >> units_at) & 15u;
      return std::string{static_cast<char>('0' + tens), static_cast<char>('0' + units)};
    };
    const bool drop = (bits >> 6) & 1u;
    return digits(28, 3u, 24) + ":" + digits(20, 7u, 16) + ":" + digits(12, 7u, 8) +
           (drop ? ";" : ":") + digits(4, 3u, 0);
  }
  return "";
}

KeptAttributes TimecodeAttributes(const std::string& timecode) {
  // "HH:MM:SS:FF": the digits' places.
  constexpr std::size_t kDigitAt[8] = {0, 1, 3, 4, 6, 7, 9, 10};
  int digits[8];
  if (timecode.size() != 11) return {};
  for (int i = 0; i < 8; ++i) {
    const char c = timecode[kDigitAt[i]];
    if (c < '0' || c > '9') return {};
    digits[i] = c - '0';
  }
  // SMPTE 12M packing: hours, minutes, seconds and frames as
  // binary-coded decimal, bit 6 drop-frame; no user bits.
  const std::uint32_t bits[2] = {
      static_cast<std::uint32_t>(digits[0]) << 28 | static_cast<std::uint32_t>(digits[1]) << 24 |
          static_cast<std::uint32_t>(digits[2]) << 20 |
          static_cast<std::uint32_t>(digits[3]) << 16 |
          static_cast<std::uint32_t>(digits[4]) << 12 | static_cast<std::uint32_t>(digits[5]) << 8 |
          static_cast<std::uint32_t>(digits[6]) << 4 | static_cast<std::uint32_t>(digits[7]) |
          (timecode[8] == ';' ? 1u << 6 : 0u),
      0u};
  KeptAttributes attributes;
  attributes.emplace_back("smpte:TimeCode", std::make_shared<const OIIO::ParamValue>(
                                                "smpte:TimeCode", OIIO::TypeTimeCode, 1, bits));
  return attributes;
}

std::optional<std::array<float, 8>> OtherChromaticities(const KeptAttributes& attributes) {
  constexpr float kRec709[8] = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f};
  for (const auto& [name, value] : attributes) {
    if (name != "chromaticities") continue;
    const auto* chromaticities = static_cast<const OIIO::ParamValue*>(value.get());
    if (chromaticities->type() != OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8)) return std::nullopt;
    std::array<float, 8> xy{};
    std::memcpy(xy.data(), chromaticities->data(), sizeof(float) * 8);
    for (int i = 0; i < 8; ++i) {
      if (!(std::fabs(xy[i] - kRec709[i]) <= 1e-4f)) return xy;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

void CheckCompression(const std::string& path, const std::string& compression) {
  if (compression.empty()) return;
  const FileFormat& format = FormatOf(path);
  if (format.compressions.empty()) {
    throw CliError("--compression: only " + FormatsTakingCompression() + " outputs take one; " +
                   path + " does not");
  }
  const bool exr = format.compressions.data() == std::data(kExrCompressions);
  const std::size_t colon = compression.find(':');
  const std::string name = compression.substr(0, colon);
  bool known = false;
  for (const char* n : format.compressions) known = known || name == n;
  bool level_ok = colon == std::string::npos;
  if (!level_ok && exr && (name == "zip" || name == "dwaa" || name == "dwab")) {
    const std::string level = compression.substr(colon + 1);
    level_ok = !level.empty() && level.size() <= 4 &&
               level.find_first_not_of("0123456789") == std::string::npos;
  }
  if (!known || !level_ok) {
    throw CliError(
        "--compression: '" + compression + "' is not one of " +
        (exr ? "EXR's: " + ListedCompressions(kExrCompressions) + " (zip and dwa with :LEVEL)"
             : "TIFF's: " + ListedCompressions(kTiffCompressions)));
  }
}

bool SeeThrough(const Frame& frame) {
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      switch (frame.depth()) {
        case Depth::k8:
          if (frame.At<Rgba8>(x, y).alpha != 255) return true;
          break;
        case Depth::k16:
          if (frame.At<Rgba16>(x, y).alpha != kOpaque16) return true;
          break;
        case Depth::kFloat:
          if (!(frame.At<RgbaFloat>(x, y).alpha >= 1.0f)) return true;
          break;
      }
    }
  }
  return false;
}

Depth DepthFor(SampleType type) {
  return type == SampleType::kUint8    ? Depth::k8
         : type == SampleType::kUint16 ? Depth::k16
                                       : Depth::kFloat;
}

SampleType SampleTypeFor(Depth depth) {
  return depth == Depth::k8    ? SampleType::kUint8
         : depth == Depth::k16 ? SampleType::kUint16
                               : SampleType::kFloat;
}

void CheckWritable(const std::string& path, SampleType type) {
  const Depth depth = DepthFor(type);
  const std::string ext = Extension(path);
  if (ext.empty()) throw CliError(path + ": give the output a file extension (.png, .tif, .exr)");
  if (!OIIO::is_imageio_format_name(ext) && !PictureWriter(path)) {
    throw CliError(path + ": unknown image format ." + ext);
  }
  if (depth == Depth::kFloat && !FormatOf(path).Holds(SampleType::kFloat)) {
    throw CliError(path + ": ." + ext +
                   " cannot hold float samples; write .tif or .exr, or use --output-type 8 or 16");
  }
}

bool FormatHoldsDisplayWindow(const std::string& path, const FrameInfo& frame) {
  switch (FormatOf(path).windows) {
    case WindowStorage::kNone:
      return false;
    case WindowStorage::kDataAndDisplay:
      return true;
    case WindowStorage::kDataAndDisplayAtOrigin:
      // TIFF keeps a display window that starts at 0,0 (its full width and
      // height), not one elsewhere.
      return frame.full_x == 0 && frame.full_y == 0;
    case WindowStorage::kAsLibrarySays:
      break;
  }
  auto out = PictureWriter(path);
  return out && out->supports("displaywindow");
}

std::int64_t ValuesOutsideUnit(const Frame& image) {
  std::int64_t outside = 0;
  if (image.depth() != Depth::kFloat) return 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const RgbaFloat& p = image.At<RgbaFloat>(x, y);
      for (float v : {p.red, p.green, p.blue, p.alpha}) outside += !(v >= 0.0f && v <= 1.0f);
    }
  }
  return outside;
}

PictureHeader ReadHeader(const std::string& path) {
  CheckReadable(path);
  const QuietStderr quiet;  // libpng's own line for a damaged header
  auto in = OpenPicture(path);
  if (!in) {
    const std::string said = OneLine(OIIO::geterror());
    throw CliError(path + ": cannot read (" + WhyNotOpened(path, said) + ")");
  }
  const OIIO::ImageSpec& spec = in->spec();
  return {spec.width,  spec.height, SampleTypeOf(spec.format), spec.x,          spec.y,
          spec.full_x, spec.full_y, spec.full_width,           spec.full_height};
}

bool ReadsWhole(const std::string& path) {
  const QuietStderr quiet;
  auto in = OpenPicture(path);
  if (!in) {
    OIIO::geterror();  // said nothing to anyone; not left for the next reader
    return false;
  }
  const OIIO::ImageSpec spec = in->spec();
  bool ok = spec.width > 0 && spec.height > 0;
  if (spec.tile_width > 0) {
    std::vector<std::byte> pixels(spec.image_bytes());
    ok = ok && in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeUnknown, pixels.data());
  } else {
    std::vector<std::byte> band(spec.scanline_bytes() * kRowsPerBand);
    for (int first = 0; ok && first < spec.height; first += kRowsPerBand) {
      const int last = std::min(spec.height, first + kRowsPerBand);
      ok = in->read_scanlines(0, 0, spec.y + first, spec.y + last, 0, 0, spec.nchannels,
                              OIIO::TypeUnknown, band.data());
    }
  }
  ok = ok && !in->has_error();
  in->geterror();
  OIIO::geterror();
  return ok;
}

bool FormatKeepsAlpha(const std::string& path) {
  switch (FormatOf(path).alpha) {
    case AlphaStorage::kNone:
    case AlphaStorage::kByCodec:  // videos: the video pipe knows
      return false;
    case AlphaStorage::kStraight:
    case AlphaStorage::kAsFileSays:
    case AlphaStorage::kPremultiplied:
      return true;
    case AlphaStorage::kAsLibrarySays:
      break;
  }
  auto out = PictureWriter(path);
  return out && out->supports("alpha");
}

namespace {

// A deep pixel over an opaque background, worked out on the effect's values.
Rgba16 Over(const Rgba16& p, const Background& background) {
  const std::uint32_t a = Effect16(p.alpha);
  auto over = [&](std::uint16_t c, std::uint32_t b8) {
    const std::uint32_t b = Host8To16(b8);
    return Wide16((Effect16(c) * a + b * (32768u - a) + 16384u) / 32768u);
  };
  return {over(p.red, background[0]), over(p.green, background[1]), over(p.blue, background[2]),
          kOpaque16};
}
}  // namespace

RgbaFloat Over(const RgbaFloat& p, const Background& background) {
  auto over = [&](float c, std::uint8_t b) { return c * p.alpha + b / 255.0f * (1.0f - p.alpha); };
  return {over(p.red, background[0]), over(p.green, background[1]), over(p.blue, background[2]),
          1.0f};
}

Rgba8 Over(const Rgba8& p, const Background& background) {
  const std::uint32_t a = p.alpha;
  if (a == 255) return p;  // (c × 255 + 127) / 255 is c: opaque pixels stay as they are
  auto over = [&](std::uint32_t c, std::uint32_t b) {
    return static_cast<std::uint8_t>((c * a + b * (255u - a) + 127u) / 255u);
  };
  return {over(p.red, background[0]), over(p.green, background[1]), over(p.blue, background[2]),
          255};
}

Frame Flatten(const Frame& image, const Background& background) {
  Frame out(image.width(), image.height(), image.depth(), false);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.depth() == Depth::k8) {
        out.At<Rgba8>(x, y) = Over(image.At<Rgba8>(x, y), background);
      } else if (image.depth() == Depth::k16) {
        out.At<Rgba16>(x, y) = Over(image.At<Rgba16>(x, y), background);
      } else {
        out.At<RgbaFloat>(x, y) = Over(image.At<RgbaFloat>(x, y), background);
      }
    }
  }
  return out;
}

void FileRow16(const Frame& image, int y, const Background* background, std::uint16_t* out) {
  for (int x = 0; x < image.width(); ++x, out += 4) {
    if (image.depth() == Depth::k16) {
      Rgba16 p = image.At<Rgba16>(x, y);
      if (background != nullptr) p = Over(p, *background);
      out[0] = p.red, out[1] = p.green, out[2] = p.blue, out[3] = p.alpha;
    } else {
      RgbaFloat p = image.At<RgbaFloat>(x, y);
      if (background != nullptr) p = Over(p, *background);
      auto sample = [](float v) { return Wide16(FromUnit<std::uint16_t>(v, 32768.0f)); };
      out[0] = sample(p.red), out[1] = sample(p.green);
      out[2] = sample(p.blue), out[3] = sample(p.alpha);
    }
  }
}

namespace {

// What the input's frame says of the picture, as the output's header says
// it: windows where the format holds them, the colour space, the pixel
// aspect, the frame rate and the kept attributes.
void DescribeFrame(const FrameInfo& frame, const std::string& path, OIIO::ImageOutput& out,
                   OIIO::ImageSpec* spec) {
  const FileFormat& format = FormatOf(path);
  if (out.supports("origin")) {
    spec->x = frame.x;
    spec->y = frame.y;
  }
  if (frame.full_width > 0 && FormatHoldsDisplayWindow(path, frame)) {
    spec->full_x = frame.full_x;
    spec->full_y = frame.full_y;
    spec->full_width = frame.full_width;
    spec->full_height = frame.full_height;
  }
  if (!frame.colour_space.empty()) {
    spec->attribute("oiio:ColorSpace", frame.colour_space);
    // OpenImageIO keeps no colour space in an EXR's header: a string
    // attribute of our own carries it, which oiiotool --info shows too.
    if (format.names_colour_space) spec->attribute(kExrColourSpace, frame.colour_space);
  }
  if (frame.pixel_aspect > 0.0f) spec->attribute("PixelAspectRatio", frame.pixel_aspect);
  if (!frame.compression.empty()) spec->attribute("compression", frame.compression);
  if (frame.frames_per_second[1] != 0) {
    if (format.frame_rate == FrameRateStorage::kRational) {
      spec->attribute("FramesPerSecond", OIIO::TypeRational, frame.frames_per_second);
    } else if (format.frame_rate == FrameRateStorage::kText) {
      spec->attribute("FramesPerSecond", std::to_string(frame.frames_per_second[0]) + "/" +
                                             std::to_string(frame.frames_per_second[1]));
    }
  }
  for (const auto& [name, value] : frame.kept) {
    const auto* kept = static_cast<const OIIO::ParamValue*>(value.get());
    spec->attribute(name, kept->type(), kept->data());
  }
}

// A float sample as a 16-bit file's: round(v x 65535), clamped.
std::uint16_t FloatTo16(float v) {
  return static_cast<std::uint16_t>(v > 0.0f ? std::min(65535.0f, std::floor(v * 65535.0f + 0.5f))
                                             : 0.0f);
}

// Rows of a frame as a file's RGBA samples, a band at a time: 8-bit and
// 16-bit frames as they are, float ones as floats (premultiplied where the
// file is, with the stored colour of pixels dividing by alpha cannot give
// back) or as 16-bit samples.
class FileRows {
 public:
  FileRows(const Frame& image, bool float_to_sixteen, bool premultiply,
           const PremultipliedOriginals* originals, int band)
      : image_(image),
        float_to_sixteen_(float_to_sixteen),
        premultiply_(premultiply),
        originals_(originals) {
    const std::size_t count = static_cast<std::size_t>(image.width()) * band * 4;
    if (eight()) bytes_.resize(count);
    if (sixteen()) shorts_.resize(count);
    if (!eight() && !sixteen()) floats_.resize(count);
  }
  // What the samples are handed over as; the file stores its own type.
  OIIO::TypeDesc type() const {
    return eight()     ? OIIO::TypeDesc::UINT8
           : sixteen() ? OIIO::TypeDesc::UINT16
                       : OIIO::TypeDesc::FLOAT;
  }
  // Rows [first, last) packed, the samples of row first at the start.
  const void* Pack(int first, int last) {
    for (int y = first; y < last; ++y) PackRow(y, static_cast<std::size_t>(y - first));
    if (premultiply_ && eight()) Premultiply(bytes_, 255u);
    if (premultiply_ && sixteen()) Premultiply(shorts_, 65535u);
    return eight()     ? static_cast<const void*>(bytes_.data())
           : sixteen() ? static_cast<const void*>(shorts_.data())
                       : static_cast<const void*>(floats_.data());
  }

 private:
  bool eight() const { return image_.depth() == Depth::k8; }
  bool sixteen() const { return image_.depth() == Depth::k16 || float_to_sixteen_; }

  void PackRow(int y, std::size_t row) {
    const int width = image_.width();
    const std::size_t first = row * static_cast<std::size_t>(width) * 4;
    if (eight()) {
      std::memcpy(&bytes_[first], image_.Row(y), static_cast<std::size_t>(width) * 4);
      return;
    }
    if (!float_to_sixteen_ && sixteen()) {
      std::memcpy(&shorts_[first], image_.Row(y), static_cast<std::size_t>(width) * 8);
      return;
    }
    for (int x = 0; x < width; ++x) {
      const std::size_t at = first + static_cast<std::size_t>(x) * 4;
      const RgbaFloat& p = image_.At<RgbaFloat>(x, y);
      if (float_to_sixteen_) {
        shorts_[at] = FloatTo16(p.red);
        shorts_[at + 1] = FloatTo16(p.green);
        shorts_[at + 2] = FloatTo16(p.blue);
        shorts_[at + 3] = FloatTo16(p.alpha);
        continue;
      }
      // Colour under alpha 0 (glows, additive light) is kept as it came.
      const float scale = premultiply_ && p.alpha != 0.0f ? p.alpha : 1.0f;
      floats_[at] = p.red * scale;
      floats_[at + 1] = p.green * scale;
      floats_[at + 2] = p.blue * scale;
      floats_[at + 3] = p.alpha;
      if (premultiply_ && originals_ != nullptr) {
        const auto found = originals_->colours.find(StraightOf(p));
        if (found != originals_->colours.end()) {
          floats_[at] = found->second[0];
          floats_[at + 1] = found->second[1];
          floats_[at + 2] = found->second[2];
        }
      }
    }
  }

  const Frame& image_;
  const bool float_to_sixteen_;
  const bool premultiply_;
  const PremultipliedOriginals* originals_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint16_t> shorts_;
  std::vector<float> floats_;
};

// The file written whole or not at all: into a temporary beside `path` (so
// the rename stays on one disk), its rows from `rows` a band at a time, then
// renamed into place. Every byte goes through a file that checks its
// writes: some writers (PNG's) carry on past a full disk and report
// success. TIFF is the exception: libtiff checks each of its own writes,
// and through a proxy it cannot read back the directory it links EXIF data
// from (the file comes out unreadable).
// Opens `name` through `out` and writes the rows a band at a time, until a
// write fails or `stopped` says so, then closes it; whether every write
// succeeded. `library_error` gets the system's reason for a write or close
// the library itself saw fail (libtiff says only "Write error at scanline
// 64"): errno, cleared before each.
template <typename Stopped>
bool WriteBands(OIIO::ImageOutput& out, const std::string& name, const OIIO::ImageSpec& spec,
                FileRows& rows, int band, Stopped stopped, int* library_error) {
  const OIIO::TypeDesc type = rows.type();
  bool ok = out.open(name, spec);
  for (int first = 0; ok && first < spec.height && !stopped(); first += band) {
    const int last = std::min(spec.height, first + band);
    const void* samples = rows.Pack(first, last);
    errno = 0;
    ok = out.write_scanlines(spec.y + first, spec.y + last, spec.z, type, samples,
                             4 * static_cast<OIIO::stride_t>(type.size()));
    if (!ok) *library_error = errno;
  }
  errno = 0;
  ok = out.close() && ok;
  if (!ok && *library_error == 0) *library_error = errno;
  return ok;
}

void WriteWhole(const std::string& path, OIIO::ImageOutput& out, OIIO::ImageSpec spec,
                FileRows& rows, int band, const OutputStyle& style) {
  // libpng prints its own line for what the message below says.
  const QuietStderr quiet;
  const HeldTemporary held(path);
  const std::string& temporary = held.path();
  const bool library_checks_writes = FormatOf(path).library_checks_writes;
  if (!library_checks_writes && !out.supports("ioproxy")) {
    throw CliError(path + ": ." + Extension(path) +
                   " cannot be written with its writes checked; write .png, .tif or .exr");
  }
  std::optional<CheckedOutputFile> file;
  OIIO::Filesystem::IOProxy* proxy = nullptr;
  if (!library_checks_writes) {
    proxy = &file.emplace(temporary);
    spec.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxy);
  }
  int library_error = 0;
  const bool ok = WriteBands(
      out, temporary, spec, rows, band, [&] { return file && file->Failed(); }, &library_error);
  const std::string lost = file ? file->Finish() : std::string();
  if (!ok || !lost.empty()) {
    std::remove(temporary.c_str());
    const std::string reason = !lost.empty()        ? lost
                               : library_error != 0 ? std::strerror(library_error)
                                                    : OneLine(out.geterror());
    throw CliError(path + ": cannot write (" + reason + ")");
  }
  const Placed placed = MoveIntoPlace(temporary, path, style.replace);
  if (placed != Placed::kPlaced) std::remove(temporary.c_str());
  if (placed == Placed::kAlreadyThere && !style.keep_other) {
    throw CliError(path +
                   ": appeared while this render ran (another render's?); it is not replaced "
                   "(use --force to replace it)");
  }
  if (placed == Placed::kFailed)
    throw CliError(path + ": cannot move the finished file into place");
}

// The file's bytes made in memory, as WriteWhole would write them.
std::string EncodeWhole(const std::string& path, OIIO::ImageOutput& out, OIIO::ImageSpec spec,
                        FileRows& rows, int band) {
  OIIO::Filesystem::IOVecOutput memory;
  OIIO::Filesystem::IOProxy* proxy = &memory;
  spec.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxy);
  int library_error = 0;
  if (!WriteBands(
          out, path, spec, rows, band, [] { return false; }, &library_error)) {
    throw CliError(path + ": cannot make the picture (" + OneLine(out.geterror()) + ")");
  }
  return std::string(memory.buffer().begin(), memory.buffer().end());
}

// WriteImage's work up to the writing itself, which `write` does with the
// writer, the file's spec, its rows and their band.
template <typename Write>
auto WriteWith(const std::string& path, const Frame& rendered, const OutputStyle& style,
               Write write) {
  const SampleType sample_type =
      style.sample_type ? *style.sample_type : SampleTypeFor(rendered.depth());
  CheckWritable(path, sample_type);
  auto out = PictureWriter(path);
  if (!out) throw CliError(path + ": cannot write this format (" + OneLine(OIIO::geterror()) + ")");
  // An opaque frame of an input without alpha stays without it.
  const bool keeps_alpha = FormatKeepsAlpha(path) && !(style.opaque_input && !SeeThrough(rendered));
  const bool flattens = !FormatKeepsAlpha(path);
  // A float render stored as 16 bits goes straight to round(v x 65535);
  // every other change of depth goes through the host's conversions.
  const bool float_to_sixteen =
      rendered.depth() == Depth::kFloat && sample_type == SampleType::kUint16;
  const Frame converted = float_to_sixteen || rendered.depth() == DepthFor(sample_type)
                              ? Frame()
                              : ConvertDepth(rendered, DepthFor(sample_type));
  const Frame& original = converted.width() > 0 ? converted : rendered;
  const Frame flattened = flattens ? Flatten(original, style.background) : Frame();
  const Frame& image = flattens ? flattened : original;
  // EXR is written premultiplied; a TIFF the way its input was; the rest
  // straight, and each labelled so.
  const FileFormat& format = FormatOf(path);
  const bool premultiply =
      keeps_alpha && (format.alpha == AlphaStorage::kPremultiplied ||
                      (format.alpha == AlphaStorage::kAsFileSays && style.premultiplied));
  const int band = std::max(1, std::min(image.height(), kRowsPerBand));
  FileRows rows(image, float_to_sixteen, premultiply, style.originals.get(), band);

  // Without alpha the file has three channels, read from the four handed
  // over; the file stores the sample type (OpenImageIO turns float into half).
  const OIIO::TypeDesc stored =
      sample_type == SampleType::kHalf ? OIIO::TypeDesc::HALF : rows.type();
  OIIO::ImageSpec spec(image.width(), image.height(), keeps_alpha ? 4 : 3, stored);
  if (keeps_alpha) spec.alpha_channel = 3;
  if (!premultiply) spec.attribute("oiio:UnassociatedAlpha", 1);
  if (style.frame) DescribeFrame(*style.frame, path, *out, &spec);
  // TIFF and EXR writers stamp the time of writing as the picture's date
  // unless given one; an empty date writes none, so that a frame is the
  // same file whenever it renders.
  if (spec.find_attribute("DateTime") == nullptr) spec.attribute("DateTime", "");
  if (style.uncompressed) {
    spec.attribute("png:compressionLevel", 0);
    spec.attribute("png:filter", 8);  // PNG_FILTER_NONE
  }
  return write(*out, std::move(spec), rows, band);
}

}  // namespace

void WriteImage(const std::string& path, const Frame& rendered, const OutputStyle& style) {
  WriteWith(path, rendered, style,
            [&](OIIO::ImageOutput& out, OIIO::ImageSpec spec, FileRows& rows, int band) {
              WriteWhole(path, out, std::move(spec), rows, band, style);
            });
}

std::string EncodeImage(const std::string& path, const Frame& rendered, const OutputStyle& style) {
  return WriteWith(path, rendered, style,
                   [&](OIIO::ImageOutput& out, OIIO::ImageSpec spec, FileRows& rows, int band) {
                     return EncodeWhole(path, out, std::move(spec), rows, band);
                   });
}

}  // namespace cli
