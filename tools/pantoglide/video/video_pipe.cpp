// ffmpeg through posix_spawn and a pipe of the planes its encoder codes.
#include "video/video_pipe.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "cli_error.h"
#include "files/file_formats.h"
#include "files/image_files.h"
#include "files/path_names.h"
#include "pantoglide/image_view.h"
#include "video/ffmpeg_process.h"

using namespace pantoglide;

namespace cli {

bool HaveFfmpeg() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/ffmpeg";
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool VideoPipe::KeepsAlpha(const std::string& path, const VideoSettings& settings) {
  return FormatOf(path).alpha == AlphaStorage::kByCodec && settings.prores == "4444";
}

bool VideoPipe::KeepsSound(const std::string& path) { return FormatOf(path).KeepsSound(); }

bool VideoPipe::KeepsTimecode(const std::string& path) { return FormatOf(path).keeps_timecode; }

void VideoPipe::CheckSize(const std::string& path, int width, int height) {
  // x264's largest picture, after an odd side gains its column or row.
  constexpr int kLargestH264Side = 16384;
  const FileFormat& format = FormatOf(path);
  const bool h264 =
      format.video_codec == VideoCodec::kH264 || format.video_codec == VideoCodec::kNone;
  if (h264 && (width + width % 2 > kLargestH264Side || height + height % 2 > kLargestH264Side)) {
    throw CliError(path + ": H.264 takes at most " + std::to_string(kLargestH264Side) +
                   " pixels a side, and the frames are " + std::to_string(width) + "x" +
                   std::to_string(height) + " (.mov, ProRes, takes them)");
  }
}

namespace {

using Args = std::vector<std::string>;

void Append(Args& args, const Args& more) { args.insert(args.end(), more.begin(), more.end()); }

// The sound of `settings.sound` for `frames` frames, cut from its decoded
// samples and encoded by the format's sound encoder.
Args SoundArgs(const std::string& path, const VideoSettings& settings, const FrameRate& rate,
               std::int64_t frames) {
  char start[32], length[32];
  std::snprintf(start, sizeof(start), "%.6f", settings.sound_start);
  std::snprintf(
      length, sizeof(length), "%.6f",
      static_cast<double>(frames) * static_cast<double>(rate.den) / static_cast<double>(rate.num));
  // Cut from the decoded sound rather than by seeking the input (-ss),
  // which starts some containers' sound (AVI's) half a second late; a
  // sound that starts after the first frame is led in with silence.
  Args args = {"-i",
               settings.sound,
               "-map",
               "0:v:0",
               "-map",
               "1:a",
               "-af",
               std::string("atrim=start=") + start + ":duration=" + length + ",asetpts=PTS-" +
                   start + "/TB,aresample=async=1:first_pts=0"};
  const std::string codec(FormatOf(path).sound_codec);
  Append(args, {"-c:a", codec});
  // A lossy sound at a rate that leaves nothing to hear; PCM has none.
  if (codec == "aac") Append(args, {"-b:a", "320k"});
  return args;
}

// HD and larger use the BT.709 matrix, as players assume; smaller, BT.601.
bool HasBt709Matrix(int height) { return height >= 720; }

// The colour tags of a frame `height` lines high.
struct VideoColour {
  std::string tag, transfer;
  Args tags;
};
VideoColour ColourFor(int height, const VideoSettings& settings) {
  VideoColour c;
  c.tag = HasBt709Matrix(height) ? "bt709" : "smpte170m";
  c.transfer = settings.transfer.empty() ? c.tag : settings.transfer;
  // The colours have Rec.709's primaries (sRGB's too) at every size: only
  // the matrix follows the size, as players expect.
  c.tags = {"-colorspace", c.tag,      "-color_primaries", "bt709",
            "-color_trc",  c.transfer, "-color_range",     "tv"};
  return c;
}

Args ProResArgs(const VideoColour& colour, const VideoSettings& settings) {
  const bool full = settings.prores == "4444";
  Args args = {"-c:v", "prores_ks", "-profile:v", full ? "4444" : "2"};
  if (!full) Append(args, {"-chroma_sample_location", "left"});
  Append(args, colour.tags);
  // ProRes carries its colour tags in each frame's header; this ffmpeg's
  // encoder leaves them unset unless the metadata filter writes them. Its
  // transfer list has no BT.601 entry (that curve is BT.709's) and names
  // neither sRGB's nor linear: those go by their ISO/IEC 23091-2 numbers.
  const std::string header_trc = settings.transfer.empty()             ? "bt709"
                                 : settings.transfer == "iec61966-2-1" ? "13"
                                 : settings.transfer == "linear"       ? "8"
                                                                       : settings.transfer;
  Append(args, {"-bsf:v", "prores_metadata=color_primaries=bt709:color_trc=" + header_trc +
                              ":colorspace=" + colour.tag});
  return args;
}

Args GifArgs(const VideoSettings& settings) {
  const std::string scale =
      settings.gif_width > 0 ? "scale=" + std::to_string(settings.gif_width) + ":-1:flags=lanczos,"
                             : "";
  return {"-vf", scale + "split[a][b];[a]palettegen[p];[b][p]paletteuse", "-loop", "0"};
}

Args H264Args(const std::string& path, int width, int height, const VideoColour& colour,
              const VideoSettings& settings) {
  // 4:2:0 needs even sizes: an odd width or height gains one column or
  // row, a copy of the picture's last one (a black one would show as a
  // seam, in loops most of all), and a note says so.
  if (width % 2 != 0 || height % 2 != 0) {
    std::fprintf(Messages(),
                 "note: %s: H.264 4:2:0 needs even sizes; %dx%d gains a copy of its last %s "
                 "(.mov keeps the size)\n",
                 path.c_str(), width, height,
                 width % 2 != 0 && height % 2 != 0 ? "column and row"
                 : width % 2 != 0                  ? "column"
                                                   : "row");
  }
  Args args = {"-c:v",
               "libx264",
               "-crf",
               std::to_string(settings.crf),
               "-preset",
               settings.preset,
               "-chroma_sample_location",
               "left"};
  Append(args, colour.tags);
  return args;
}

// The planes the format's encoder codes, made here; none for GIF, whose
// palette is made from the RGB frames.
std::optional<PlaneFormat> PlanesOf(VideoCodec codec, bool alpha, int height,
                                    const VideoSettings& settings) {
  PlaneFormat planes;
  planes.bt709 = HasBt709Matrix(height);
  switch (codec) {
    case VideoCodec::kPaletteGif:
      return std::nullopt;
    case VideoCodec::kProRes:
      planes.bits = 10;
      planes.chroma = settings.prores == "4444" ? ChromaPlanes::k444 : ChromaPlanes::k422;
      // 4444 keeps alpha where the render can have any; without it (an
      // opaque input), 4444 stays 4:4:4 and gains no alpha plane the input
      // never had.
      planes.alpha = alpha;
      return planes;
    case VideoCodec::kH264:
    case VideoCodec::kNone:
      return planes;
  }
  return planes;
}

}  // namespace

VideoPipe::VideoPipe(const std::string& path, int width, int height, const FrameRate& rate,
                     Depth depth, const VideoSettings& settings, std::int64_t frames, int threads)
    : path_(path),
      width_(width),
      height_(height),
      alpha_(KeepsAlpha(path, settings) && !settings.opaque),
      eight_bit_(depth == Depth::k8),
      background_(settings.background),
      replace_(settings.replace) {
  if (!HaveFfmpeg()) throw CliError(path + ": writing video needs ffmpeg (apt-get install ffmpeg)");
  CheckSize(path, width, height);
  const VideoCodec codec = FormatOf(path).video_codec;
  const std::optional<PlaneFormat> planes = PlanesOf(codec, alpha_, height, settings);
  if (planes) {
    planes_ = std::make_unique<VideoPlanes>(*planes, width, height);
    band_threads_ = std::make_unique<BandThreads>(std::max(1, threads));
  }
  held_ = std::make_unique<HeldTemporary>(path);
  temporary_ = held_->path();

  // ffmpeg takes the planes as its encoder codes them, or RGBA (8 bits
  // for an 8-bit render, 16 otherwise) for the GIF's palette.
  const int piped_width = planes_ ? planes_->width() : width;
  const int piped_height = planes_ ? planes_->height() : height;
  const std::string size = std::to_string(piped_width) + "x" + std::to_string(piped_height);
  const std::string fps = std::to_string(rate.num) + "/" + std::to_string(rate.den);
  const std::string piped = planes ? planes->FfmpegName() : eight_bit_ ? "rgba" : "rgba64le";
  Args args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt",
               piped,    "-s",           size,        "-r",    fps,  "-i", "-"};
  if (!settings.sound.empty() && KeepsSound(path) && frames > 0) {
    Append(args, SoundArgs(path, settings, rate, frames));
  }
  const VideoColour colour = ColourFor(height, settings);
  switch (codec) {
    case VideoCodec::kProRes:
      Append(args, ProResArgs(colour, settings));
      break;
    case VideoCodec::kPaletteGif:
      Append(args, GifArgs(settings));
      break;
    case VideoCodec::kH264:
    case VideoCodec::kNone:
      Append(args, H264Args(path, width, height, colour, settings));
      break;
  }
  if (planes_) Append(args, {"-pix_fmt", piped});
  if (!settings.timecode.empty() && KeepsTimecode(path)) {
    Append(args, {"-timecode", settings.timecode});
  }
  args.push_back(temporary_);

  ffmpeg_ = StartFfmpeg(std::move(args), PipeTo::kItsInput);
}

VideoPipe::~VideoPipe() {
  if (ffmpeg_.fd >= 0 || ffmpeg_.pid > 0) Abandon();
}

void VideoPipe::Write(const Frame& frame) {
  // Formats without alpha show the picture over the background.
  const Background* background = alpha_ ? nullptr : &background_;
  if (planes_) {
    packed8_.resize(planes_->FrameBytes());
    std::atomic<bool> see_through{false};
    const auto pack = [&](int band) {
      if (planes_->Pack(frame, background, band, packed8_.data())) see_through.store(true);
    };
    if (!band_threads_->TryRun(planes_->Bands(), pack)) {
      for (int band = 0; band < planes_->Bands(); ++band) pack(band);
    }
    saw_see_through_ = saw_see_through_ || see_through.load();
    Send(packed8_.data(), packed8_.size());
    return;
  }
  // The GIF's RGBA: an 8-bit render goes as it is; deeper ones at 16 bits.
  const std::size_t samples = static_cast<std::size_t>(width_) * height_ * 4;
  if (eight_bit_) {
    // Flattened, checked for see-through pixels and packed in one pass.
    packed8_.resize(samples);
    bool see_through = false;
    for (int y = 0; y < height_; ++y) {
      const auto* row = reinterpret_cast<const Rgba8*>(frame.Row(y));
      auto* out =
          reinterpret_cast<Rgba8*>(packed8_.data() + static_cast<std::size_t>(y) * width_ * 4);
      for (int x = 0; x < width_; ++x) {
        Rgba8 p = row[x];
        if (p.alpha != 255) {
          see_through = true;
          if (!alpha_) p = Over(p, background_);
        }
        out[x] = p;
      }
    }
    saw_see_through_ = saw_see_through_ || see_through;
    Send(packed8_.data(), samples);
    return;
  }
  // 16-bit and float frames are flattened, widened and packed in one
  // pass; an 8-bit frame (rare here) is flattened and widened first.
  const bool eight = frame.depth() == Depth::k8;
  const Frame widened =
      eight ? ConvertDepth(alpha_ ? frame : Flatten(frame, background_), Depth::k16) : Frame();
  const Frame& deep = eight ? widened : frame;
  packed16_.resize(samples);
  for (int y = 0; y < height_; ++y) {
    FileRow16(deep, y, eight ? nullptr : background,
              &packed16_[static_cast<std::size_t>(y) * width_ * 4]);
  }
  saw_see_through_ = saw_see_through_ || SeeThrough(frame);
  Send(reinterpret_cast<const std::uint8_t*>(packed16_.data()), samples * sizeof(std::uint16_t));
}

void VideoPipe::Send(const std::uint8_t* bytes, std::size_t left) {
  while (left > 0) {
    const ssize_t n = ::write(ffmpeg_.fd, bytes, left);
    if (n < 0 && errno == EINTR) continue;  // Ctrl-C; the caller stops between frames
    if (n <= 0) {
      // It has ended (a full disk, say): its last words say why.
      int status = 0;
      ::waitpid(ffmpeg_.pid, &status, 0);
      ffmpeg_.pid = -1;
      throw CliError(path_ + ": ffmpeg stopped taking frames" + FfmpegLastWords(ffmpeg_));
    }
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
}

void VideoPipe::Finish() {
  ::close(ffmpeg_.fd);
  ffmpeg_.fd = -1;
  int status = 0;
  ::waitpid(ffmpeg_.pid, &status, 0);
  ffmpeg_.pid = -1;
  const std::string last_words = FfmpegLastWords(ffmpeg_);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    KillFfmpeg(&ffmpeg_);  // closes what is left: its messages
    std::remove(temporary_.c_str());
    throw CliError(path_ + ": ffmpeg could not write the video" + last_words);
  }
  // The encode finished: what ffmpeg said was about damaged input (a
  // sound's last frame, say), worth one note rather than its own lines.
  NoteFfmpegSaid(ffmpeg_, path_);
  KillFfmpeg(&ffmpeg_);
  const Placed placed = MoveIntoPlace(temporary_, path_, replace_);
  if (placed != Placed::kPlaced) std::remove(temporary_.c_str());
  if (placed == Placed::kAlreadyThere) {
    throw CliError(path_ +
                   ": appeared while this render ran (another render's?); it is not replaced "
                   "(use --force to replace it)");
  }
  if (placed == Placed::kFailed)
    throw CliError(path_ + ": cannot move the finished video into place");
}

void VideoPipe::Abandon() {
  // Nothing of a video that is given up is wanted: no trailer, no message.
  KillFfmpeg(&ffmpeg_);
  std::remove(temporary_.c_str());
}

}  // namespace cli
