#include "files/input_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "cli_error.h"
#include "files/file_formats.h"
#include "files/frame.h"
#include "files/frame_pool.h"
#include "files/path_names.h"
#include "files/timecode.h"
#include "pantoglide/image_view.h"
#include "video/ffmpeg_process.h"
#include "video/video_pipe.h"

using namespace pantoglide;

namespace cli {

namespace {

// A picture that stays the same in every frame.
// What a picture file says of itself: its windows and tags, its colour
// space, and its frame rate, which the motion then follows.
void TakeFrameInfo(const FrameInfo& info, InputSource* input) {
  input->frame = info;
  input->colour_tag = info.colour_space;
  // Both parts must be positive, so 0/0 leaves own_rate as it was. 24000 and 1001 are passed on as
  // "24000/1001", a fraction and not a rounded decimal.
  if (info.frames_per_second[0] > 0 && info.frames_per_second[1] > 0) {
    input->own_rate = ParseFrameRate(std::to_string(info.frames_per_second[0]) + "/" +
                                     std::to_string(info.frames_per_second[1]));
  }
}

class StillInput : public InputSource {
 public:
  StillInput(const std::string& path, const Depth* depth, const std::string& layer) {
    LoadedImage loaded = ReadImage(path, depth, layer);
    left_out = loaded.left_out;
    sample_type = loaded.sample_type;
    first_clipped = loaded.clipped;
    premultiplied = loaded.premultiplied;
    TakeFrameInfo(loaded.frame, this);
    originals_ = loaded.originals;
    first_ = std::move(loaded.image);
  }
  std::shared_ptr<const Frame> FrameFor(std::int64_t) override {
    return std::make_shared<const Frame>(first_);
  }
  std::shared_ptr<const PremultipliedOriginals> OriginalsOf(std::int64_t) override {
    return originals_;
  }

 private:
  std::shared_ptr<const PremultipliedOriginals> originals_;
};

// plate.####.exr: the frames on disk, found by listing the folder once.
class SequenceInput : public InputSource {
 public:
  SequenceInput(const std::string& path, const FramePattern& pattern, const InputRequest& request)
      : path_(path),
        pattern_(pattern),
        offset_(request.offset),
        present_(FramesOnDisk(pattern)),
        layer_(request.layer),
        depth_requested_(request.depth != nullptr) {
    if (present_.empty()) throw CliError(path + ": no frames of this sequence were found");
    own_range = FrameRange{*present_.begin() - offset_, *present_.rbegin() - offset_};
    const LoadedImage loaded =
        ReadImage(FramePath(pattern_, *present_.begin()), request.depth, request.layer);
    left_out = loaded.left_out;
    first_ = loaded.image;
    depth_ = first_.depth();
    sample_type = loaded.sample_type;
    first_clipped = loaded.clipped;
    premultiplied = loaded.premultiplied;
    TakeFrameInfo(loaded.frame, this);
  }

  bool Footage() const override { return true; }

  // Every input frame the output range needs, there and of the layer's
  // size (read from its header), before anything renders.
  void Require(FrameRange output) {
    for (std::int64_t n = output.first; n <= output.last; ++n) {
      if (!present_.count(n + offset_)) {
        throw CliError(FramePath(pattern_, n + offset_) + ": missing (input frame " +
                       std::to_string(n + offset_) + ", for output frame " + std::to_string(n) +
                       ")");
      }
    }
    // Frames deeper than the first: the sequence renders and is written
    // at the deepest, so that none loses levels. Frames of other sizes (a
    // CG render's bounding box per frame): each is read into the box that
    // holds every frame's data window, which is then the layer.
    SampleType widest = sample_type;
    std::string deeper, other_size;  // the first frame of each kind
    PictureHeader deeper_header, other_header;
    std::int64_t left = frame.x, top = frame.y;
    std::int64_t right = left + first_.width(), bottom = top + first_.height();
    for (std::int64_t n = output.first; n <= output.last; ++n) {
      const std::string path = FramePath(pattern_, n + offset_);
      const PictureHeader header = ReadHeader(path);
      if ((header.width != first_.width() || header.height != first_.height()) &&
          other_size.empty()) {
        other_size = path;
        other_header = header;
      }
      left = std::min<std::int64_t>(left, header.x);
      top = std::min<std::int64_t>(top, header.y);
      right = std::max<std::int64_t>(right, std::int64_t{header.x} + header.width);
      bottom = std::max<std::int64_t>(bottom, std::int64_t{header.y} + header.height);
      const SampleType wider = Widest(widest, header.sample_type);
      if (wider != widest && deeper.empty()) {
        deeper = path;
        deeper_header = header;
      }
      widest = wider;
    }
    if (!deeper.empty()) {
      std::fprintf(Messages(),
                   "note: %s: its frames differ in depth (%s is %s-bit, the first %s-bit); the "
                   "sequence is read and written as %s-bit\n",
                   path_.c_str(), deeper.c_str(), SampleTypeName(deeper_header.sample_type),
                   SampleTypeName(sample_type), SampleTypeName(widest));
      sample_type = widest;
      // As a deeper file alone would: 16-bit, half and float render in float.
      if (!depth_requested_) depth_ = Depth::kFloat;
    }
    if (!other_size.empty()) {
      // Pictures without windows of their own (PNG, JPEG) must match: one
      // of another size is a wrong file more likely than a bounding box.
      const WindowStorage windows = FormatOf(path_).windows;
      if (windows != WindowStorage::kDataAndDisplay &&
          windows != WindowStorage::kDataAndDisplayAtOrigin) {
        CheckSize(other_size, other_header.width, other_header.height);
      }
      if (right - left > kLargestSide || bottom - top > kLargestSide) {
        throw CliError(path_ + ": its frames' data windows together span " +
                       std::to_string(right - left) + "x" + std::to_string(bottom - top) +
                       ", beyond what the host's layers hold");
      }
      box_ = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
              static_cast<int>(bottom - top)};
      std::fprintf(Messages(),
                   "note: %s: its frames' data windows differ in size (%s); each is read into "
                   "the %dx%d at %d,%d that holds them all, the layer\n",
                   path_.c_str(), other_size.c_str(), box_->width, box_->height, box_->x, box_->y);
    }
    if (deeper.empty() && other_size.empty()) return;
    LoadedImage first = ReadImage(FramePath(pattern_, *present_.begin()), &depth_, layer_);
    first_ = InBox(std::move(first.image), first.frame);
    if (box_) {
      frame.x = box_->x;
      frame.y = box_->y;
    }
  }

  // A frame read into the box of every frame's data window when they
  // differ in size; as it is otherwise.
  Frame InBox(Frame image, const FrameInfo& own) const {
    if (!box_) return image;
    return PlacedIn(image, own.x - box_->x, own.y - box_->y, box_->width, box_->height);
  }

  // The sample type that holds both: 8-bit frames among deeper ones take
  // the deeper type; 16-bit, half and float together take float.
  static SampleType Widest(SampleType a, SampleType b) {
    if (a == b || b == SampleType::kUint8) return a;
    if (a == SampleType::kUint8) return b;
    return SampleType::kFloat;
  }

  std::shared_ptr<const Frame> FrameFor(std::int64_t n) override {
    const std::string path = FramePath(pattern_, n + offset_);
    LoadedImage loaded = ReadImage(path, &depth_, layer_);
    Frame image = InBox(std::move(loaded.image), loaded.frame);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (loaded.originals) originals_[n] = loaded.originals;
      attributes_[n] = std::move(loaded.frame.kept);
      if (!box_) origins_[n] = {loaded.frame.x, loaded.frame.y};
    }
    CheckSize(path, image.width(), image.height());
    return std::make_shared<const Frame>(std::move(image));
  }

  void CheckSize(const std::string& path, int width, int height) const {
    if (width != first_.width() || height != first_.height()) {
      throw CliError(path + ": " + std::to_string(width) + "x" + std::to_string(height) +
                     ", but the sequence is " + std::to_string(first_.width()) + "x" +
                     std::to_string(first_.height()) +
                     "; the effect's layer keeps one size for the whole render");
    }
  }

 private:
  std::string path_;
  FramePattern pattern_;
  std::int64_t offset_;
  std::set<std::int64_t> present_;
  std::string layer_;
  bool depth_requested_;
  // Where every frame's data window lies, when they differ in size.
  struct Box {
    int x, y, width, height;
  };
  std::optional<Box> box_;
  std::mutex mutex_;
  std::map<std::int64_t, std::shared_ptr<const PremultipliedOriginals>> originals_;
  std::map<std::int64_t, KeptAttributes> attributes_;
  std::map<std::int64_t, std::array<int, 2>> origins_;

 public:
  std::shared_ptr<const PremultipliedOriginals> OriginalsOf(std::int64_t n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = originals_.find(n);
    if (found == originals_.end()) return nullptr;
    auto originals = found->second;
    originals_.erase(found);
    return originals;
  }
  std::optional<KeptAttributes> AttributesOf(std::int64_t n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = attributes_.find(n);
    if (found == attributes_.end()) return std::nullopt;
    KeptAttributes attributes = std::move(found->second);
    attributes_.erase(found);
    return attributes;
  }
  std::optional<std::array<int, 2>> OriginOf(std::int64_t n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = origins_.find(n);
    if (found == origins_.end()) return std::nullopt;
    const std::array<int, 2> origin = found->second;
    origins_.erase(found);
    return origin;
  }
  Depth depth_ = Depth::k8;
};

// A whole number ffprobe printed; -1 when it printed none ("N/A", "").
std::int64_t WholeNumber(const std::map<std::string, std::string>& fields, const char* key) {
  const auto found = fields.find(key);
  // The digits-only test also refuses signs and spaces. At most 12 digits pass, so the value stays
  // below 10^12 and std::stoll cannot overflow.
  if (found == fields.end() || found->second.empty() ||
      found->second.find_first_not_of("0123456789") != std::string::npos ||
      found->second.size() > 12) {
    return -1;
  }
  return std::stoll(found->second);
}

// What an ffmpeg pixel format's descriptor says of its samples: the
// deepest component's bits and whether it carries alpha (a palette's
// entries may). Read from ffprobe's own table, never guessed from the
// name: "nv12" is 8-bit, "gray14le" 14.
struct PixelFormatFacts {
  int bits = 8;
  bool alpha = false;
};
PixelFormatFacts PixelFormatOf(const std::string& name) {
  PixelFormatFacts facts;
  if (name.empty()) return facts;
  int status = 0;
  const std::string table =
      CaptureFfmpeg({"ffprobe", "-v", "error", "-show_pixel_formats", "-of", "compact"}, &status);
  // pixel_format|name=NAME|...|flags:alpha=1|component|index=1|bit_depth=10
  // component|index=2|bit_depth=10 ...
  const std::size_t start = table.find("pixel_format|name=" + name + "|");
  if (start == std::string::npos) return facts;
  std::size_t end = table.find("\npixel_format|", start + 1);
  if (end == std::string::npos) end = table.size();
  const std::string entry = table.substr(start, end - start);
  facts.alpha = entry.find("flags:alpha=1") != std::string::npos;
  int deepest = 0;
  for (std::size_t at = entry.find("bit_depth="); at != std::string::npos;
       at = entry.find("bit_depth=", at + 1)) {
    deepest = std::max(deepest, std::atoi(entry.c_str() + at + 10));
  }
  if (deepest > 0) facts.bits = deepest;
  return facts;
}

// key=value lines, as ffprobe prints them.
std::map<std::string, std::string> Fields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  while (start < text.size()) {
    // The last line may lack a newline: find then returns npos, min brings it back to the text's
    // end, and the loop stops after that line.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    const std::size_t equals = line.find('=');
    // Splits at the first equals sign, so a value may hold more of them. Lines without one are
    // dropped, and a repeated key keeps its last value.
    if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    start = end + 1;
  }
  return fields;
}

// A video decoded by ffmpeg into raw frames, read in order. Frames a little
// behind the newest stay at hand for workers that ask slightly out of order.
class VideoInput : public InputSource {
 public:
  VideoInput(const std::string& path, const InputRequest& request)
      : path_(path), offset_(request.offset) {
    if (!HaveFfmpeg())
      throw CliError(path + ": reading video needs ffmpeg (apt-get install ffmpeg)");
    int status = 0;
    const auto probe =
        Fields(CaptureFfmpeg({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                              "stream=width,height,pix_fmt,r_frame_rate,nb_frames,color_transfer:"
                              "stream_tags=timecode:format_tags=timecode",
                              "-of", "default=noprint_wrappers=1", path},
                             &status));
    if (status != 0 || !probe.count("width")) {
      throw CliError(path + ": not a video ffmpeg can read");
    }
    width_ = static_cast<int>(std::min<std::int64_t>(WholeNumber(probe, "width"), INT32_MAX));
    height_ = static_cast<int>(std::min<std::int64_t>(WholeNumber(probe, "height"), INT32_MAX));
    if (width_ <= 0 || height_ <= 0 || width_ > kLargestSide || height_ > kLargestSide) {
      throw CliError(path + ": " + probe.at("width") + "x" + probe.at("height") +
                     " is beyond what the host's layers hold");
    }
    own_rate = probe.count("r_frame_rate") ? ParseFrameRate(probe.at("r_frame_rate")) : FrameRate{};
    if (HasSound(path)) sound = path;
    video = true;
    // Its timecode is its first frame's; each frame's own is counted on.
    if (probe.count("TAG:timecode")) {
      timecode_ = probe.at("TAG:timecode");
      frame.kept = TimecodeAttributes(TimecodeAfter(timecode_, 0, *own_rate));
    }
    if (probe.count("color_transfer") && probe.at("color_transfer") != "unknown") {
      colour_tag = probe.at("color_transfer");
    }
    std::int64_t count = -1;
    if (WholeNumber(probe, "nb_frames") >= 0) {
      count = WholeNumber(probe, "nb_frames");
    } else {
      // Containers without a frame count: count by decoding.
      const auto counted = Fields(CaptureFfmpeg(
          {"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
           "stream=nb_read_frames", "-of", "default=noprint_wrappers=1", path},
          &status));
      count = WholeNumber(counted, "nb_read_frames");
    }
    if (count <= 0)
      throw CliError(path + ": has no video frames ffmpeg can count (damaged or cut short?)");
    count_ = count;
    own_range = FrameRange{-offset_, count_ - 1 - offset_};
    // Sources of more than 8 bits a channel decode at 16.
    const PixelFormatFacts pixels =
        PixelFormatOf(probe.count("pix_fmt") ? probe.at("pix_fmt") : "");
    deep_ = pixels.bits > 8;
    // A video without an alpha channel is opaque, as a picture without one
    // is: where nothing can become see-through the output stays RGB.
    frame.has_alpha = pixels.alpha;
    // As with 16-bit files, deep video renders in float by default, which
    // holds every level.
    depth_ = request.depth ? *request.depth : deep_ ? Depth::kFloat : Depth::k8;
    sample_type = deep_ ? SampleType::kUint16 : SampleType::kUint8;
    recent_ = reach_ = static_cast<std::int64_t>(FramesInBuffer());
    Start();
    first_ = *FrameFor(-offset_ + 0);
  }
  ~VideoInput() override { Stop(); }

  bool Footage() const override { return true; }

  void Require(FrameRange output) const {
    // Testing the two ends is enough, because a video's frames run from 0 to count_ - 1 without
    // gaps. With 100 frames and an offset of 10, output 89 needs frame 99 and passes; output 90 is
    // refused.
    for (std::int64_t n : {output.first, output.last}) {
      if (n + offset_ < 0 || n + offset_ >= count_) {
        throw CliError(path_ + ": has frames 0 to " + std::to_string(count_ - 1) +
                       "; output frame " + std::to_string(n) + " needs input frame " +
                       std::to_string(n + offset_));
      }
    }
  }

  std::shared_ptr<const Frame> FrameFor(std::int64_t n) override {
    const std::int64_t wanted = n + offset_;
    std::lock_guard<std::mutex> lock(mutex_);
    if (wanted >= count_ || wanted < 0) NotAtHand(wanted);
    while (next_ <= wanted) {
      kept_[next_] = KeptFrame{Kept(ReadOne()), false};
      ++next_;
      LetGo();
    }
    const auto found = kept_.find(wanted);
    if (found == kept_.end()) NotAtHand(wanted);
    found->second.asked = true;
    return found->second.frame;
  }

  bool AtHand(std::int64_t n) override {
    const std::int64_t wanted = n + offset_;
    std::lock_guard<std::mutex> lock(mutex_);
    return wanted >= next_ || kept_.contains(wanted);
  }

  std::optional<KeptAttributes> AttributesOf(std::int64_t n) override {
    if (timecode_.empty()) return std::nullopt;
    return TimecodeAttributes(TimecodeAfter(timecode_, n + offset_, *own_rate));
  }

  void ExpectFramesInFlight(int frames, int reach) override {
    std::lock_guard<std::mutex> lock(mutex_);
    recent_ = std::max<std::int64_t>(frames + 1, static_cast<std::int64_t>(FramesInBuffer()));
    reach_ = std::max<std::int64_t>(reach + 1, recent_);
  }

 private:
  // Decoded frames kept for frames rendered side by side: at most this many
  // bytes of them, beyond the frames in flight.
  static constexpr std::size_t kBufferBytes = std::size_t{64} << 20;
  // Decoded frames' memory kept for the next ones.
  static constexpr std::size_t kKeptMemory = 4;

  std::size_t FramesInBuffer() const {
    // An 8-bit 1920x1080 frame takes 8,294,400 bytes, so 8 fit in the 64 MiB; in float it takes
    // four times that and 2 fit. Larger frames, of which fewer would fit, still get the minimum of
    // 2.
    const std::size_t frame_bytes = static_cast<std::size_t>(width_) * height_ *
                                    (depth_ == Depth::k8    ? 4
                                     : depth_ == Depth::k16 ? 8
                                                            : 16);
    return std::max<std::size_t>(2, kBufferBytes / std::max<std::size_t>(frame_bytes, 1));
  }

  void Start() {
    // Maps the same first video stream that the probe described. Raw video carries no headers or
    // frame marks, so ReadOne relies on this pixel format and the probed size to tell where each
    // frame ends.
    std::vector<std::string> args = {"ffmpeg", "-v",       "error",    "-nostdin",
                                     "-i",     path_,      "-map",     "0:v:0",
                                     "-f",     "rawvideo", "-pix_fmt", deep_ ? "rgba64le" : "rgba",
                                     "-"};
    ffmpeg_ = StartFfmpeg(std::move(args), PipeTo::kItsOutput);
  }

  void Stop() {
    NoteFfmpegSaid(ffmpeg_, path_);
    KillFfmpeg(&ffmpeg_);
  }

  // Frames asked for stay while they are among the newest (a frame may be
  // asked for again); the others until no render can still ask for them.
  void LetGo() {
    std::erase_if(kept_, [&](const auto& entry) {
      const std::int64_t behind = next_ - entry.first;
      return behind > reach_ || (entry.second.asked && behind > recent_);
    });
  }

  [[noreturn]] void NotAtHand(std::int64_t wanted) const {
    throw CliError(path_ + ": frame " + std::to_string(wanted) + " is not at hand");
  }

  // A decoded frame shared with the renders; its memory serves a later
  // frame once none of them holds it.
  std::shared_ptr<const Frame> Kept(Frame&& decoded) {
    std::shared_ptr<FramePool> memory = decoded_memory_;
    return std::shared_ptr<const Frame>(new Frame(std::move(decoded)), [memory](const Frame* done) {
      memory->Give(std::move(*const_cast<Frame*>(done)));
      delete done;
    });
  }

  // Bytes of the next frame from ffmpeg into `to`.
  void ReadBytes(void* to, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(to);
    std::size_t have = 0;
    while (have < size) {
      const ssize_t n = ::read(ffmpeg_.fd, bytes + have, size - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        throw CliError(path_ + ": the video ended early or could not be decoded" +
                       FfmpegLastWords(ffmpeg_));
      }
      have += static_cast<std::size_t>(n);
    }
  }

  // RGBA straight from ffmpeg: 8-bit and 16-bit samples read into the frame
  // itself as they come, deep samples to float (v / 65535) for a float render.
  Frame ReadOne() {
    const bool deep_to_float = deep_ && depth_ == Depth::kFloat;
    const std::size_t pixels = static_cast<std::size_t>(width_) * height_;
    // Every sample is written below.
    Frame staged = decoded_memory_->Take(width_, height_,
                                         deep_to_float ? Depth::kFloat
                                         : deep_       ? Depth::k16
                                                       : Depth::k8);
    if (deep_to_float) {
      Bytes bytes(pixels * 4 * sizeof(std::uint16_t));
      ReadBytes(bytes.data(), bytes.size());
      auto* out = reinterpret_cast<RgbaFloat*>(staged.Row(0));
      for (std::size_t i = 0; i < pixels; ++i) {
        std::uint16_t rgba[4];
        std::memcpy(rgba, bytes.data() + 8 * i, sizeof(rgba));
        auto unit = [&](int c) { return static_cast<float>(rgba[c]) / 65535.0f; };
        out[i] = {unit(0), unit(1), unit(2), unit(3)};
      }
    } else {
      // ffmpeg's rgba and rgba64le are the frame's own layout.
      ReadBytes(staged.Row(0), staged.bytes().size());
    }
    if (staged.depth() == depth_) return staged;
    return ConvertDepth(staged, depth_);
  }

  std::string path_;
  std::int64_t offset_;
  std::string timecode_;  // the first frame's, as ffprobe gives it
  int width_ = 0, height_ = 0;
  std::int64_t count_ = 0;
  bool deep_ = false;
  Depth depth_ = Depth::k8;
  FfmpegProcess ffmpeg_;
  std::mutex mutex_;
  std::int64_t next_ = 0;
  // Decoded frames by number, and whether a render has asked for them.
  struct KeptFrame {
    std::shared_ptr<const Frame> frame;
    bool asked;
  };
  std::map<std::int64_t, KeptFrame> kept_;
  std::int64_t recent_ = 2;  // frames asked for: how many of the newest stay
  std::int64_t reach_ = 2;   // how far behind the newest a render may still ask
  // The memory of frames no longer kept nor rendered.
  std::shared_ptr<FramePool> decoded_memory_ = std::make_shared<FramePool>(kKeptMemory);
};

}  // namespace

bool HasSound(const std::string& path) {
  int status = 0;
  const std::string audio = CaptureFfmpeg({"ffprobe", "-v", "error", "-select_streams", "a",
                                           "-show_entries", "stream=index", "-of", "csv=p=0", path},
                                          &status);
  // With no audio stream ffprobe succeeds but prints nothing, so both tests are needed. A failed
  // probe counts as silent rather than stopping the render.
  return status == 0 && !audio.empty();
}

bool IsVideoInput(const std::string& path) { return FormatOf(path).read_as_video; }

std::unique_ptr<InputSource> OpenInput(const InputRequest& request) {
  if (IsVideoInput(request.path)) {
    // Tested first so that a mistyped name is reported as missing, not as a video ffmpeg cannot
    // read.
    if (!Exists(request.path)) throw CliError(request.path + ": no such file");
    return std::make_unique<VideoInput>(request.path, request);
  }
  // A file that exists is that file, whatever its name holds ("photo #1.jpg");
  // only a name that is no file is read as a sequence's pattern.
  std::error_code error;
  // The error_code overload returns false instead of throwing when the path cannot be examined,
  // and the name is then tried as a pattern.
  if (!std::filesystem::is_regular_file(request.path, error)) {
    if (const std::optional<FramePattern> pattern = FindFramePattern(request.path)) {
      return std::make_unique<SequenceInput>(request.path, *pattern, request);
    }
  }
  // Also reached by a name that is neither a file nor a pattern, which is left to ReadImage.
  return std::make_unique<StillInput>(request.path, request.depth, request.layer);
}

void RequireFrames(InputSource& input, FrameRange output) {
  // A still matches neither cast and passes for any range, as its one picture serves every frame.
  if (auto* sequence = dynamic_cast<SequenceInput*>(&input)) sequence->Require(output);
  if (auto* video = dynamic_cast<VideoInput*>(&input)) video->Require(output);
}

}  // namespace cli
