// Frames piped to ffmpeg, started without a shell so that no file name can
// change the command.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "files/frame.h"
#include "files/held_temporary.h"
#include "options/option_parsing.h"
#include "pantoglide/band_threads.h"
#include "video/ffmpeg_process.h"
#include "video/video_planes.h"

namespace cli {

// Whether an ffmpeg program is on the PATH.
bool HaveFfmpeg();

// How a video is encoded; the defaults suit a delivery master.
struct VideoSettings {
  int crf = 16;                                     // .mp4: x264 quality, 0 (lossless) .. 51
  std::string preset = "medium";                    // .mp4: x264 speed against size
  std::string prores = "4444";                      // .mov: "4444" keeps alpha, "422" has none
  int gif_width = 0;                                // .gif: scaled to this width; 0 keeps the size
  std::array<std::uint8_t, 3> background{0, 0, 0};  // what formats without alpha show
  // Sound to keep: the audio streams of this file from `sound_start` seconds,
  // cut to the video's length (.mp4 as AAC, .mov as 24-bit PCM).
  std::string sound;
  double sound_start = 0.0;
  // The transfer tag (ffmpeg's name); empty: BT.709's, as Rec.709 video is.
  std::string transfer;
  // The first frame's SMPTE timecode ("01:00:00:10"), written as the
  // video's timecode track (.mov, .mp4); empty: none.
  std::string timecode;
  // Whether no frame of the render can be see-through (an input without
  // alpha, and every Tiling fills what the move uncovers): a codec that
  // keeps alpha then gets none, as the input had none.
  bool opaque = false;
  // Whether a file that appeared at the output while the render ran is
  // replaced; when it is not, Finish fails naming it.
  bool replace = true;
};

class VideoPipe {
 public:
  // Starts ffmpeg writing to a temporary file beside `path`. ".mov" with
  // ProRes 4444 keeps alpha; the others are flattened over the background.
  // The settings are checked already, by the options' rows.
  // MP4 and MOV frames go to ffmpeg as the planes their encoder codes
  // (video_planes.h), GIF frames as RGBA at 8 bits when `depth` is 8, at 16
  // otherwise. MP4 and MOV use the BT.709 matrix at 720 lines and more
  // (BT.601 below) and are tagged with their primaries, transfer, matrix,
  // range and chroma siting.
  // Each frame's planes are made on `threads` threads, the writing one
  // among them.
  VideoPipe(const std::string& path, int width, int height, const FrameRate& rate, Depth depth,
            const VideoSettings& settings = {}, std::int64_t frames = 0, int threads = 1);
  ~VideoPipe();
  VideoPipe(const VideoPipe&) = delete;
  VideoPipe& operator=(const VideoPipe&) = delete;

  void Write(const Frame& frame);
  // Whether a frame written so far had see-through pixels (which a format
  // without alpha shows over the background).
  bool SawSeeThrough() const { return saw_see_through_; }
  // Waits for ffmpeg and moves the video into place; throws on failure.
  void Finish();
  // Stops ffmpeg and removes the temporary file.
  void Abandon();

  static bool KeepsAlpha(const std::string& path, const VideoSettings& settings = {});
  // Whether the format carries sound (.mp4 and .mov; .gif has none).
  static bool KeepsSound(const std::string& path);
  // Whether the format has a timecode track.
  static bool KeepsTimecode(const std::string& path);
  // Throws, naming the limit, when the format's encoder takes no picture
  // of this size (H.264: 16384 pixels a side).
  static void CheckSize(const std::string& path, int width, int height);

 private:
  void Send(const std::uint8_t* bytes, std::size_t size);

  std::unique_ptr<HeldTemporary> held_;  // the video until it is moved into place
  std::string path_, temporary_;
  int width_, height_;
  bool alpha_;
  bool eight_bit_;
  std::array<std::uint8_t, 3> background_;
  bool replace_ = true;
  bool saw_see_through_ = false;
  std::unique_ptr<VideoPlanes> planes_;  // none for GIF
  std::unique_ptr<pantoglide::BandThreads> band_threads_;
  // The samples of a frame as they go down the pipe, kept from frame to
  // frame so that no frame faults in new pages.
  std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>> packed8_;
  std::vector<std::uint16_t, DefaultInitAllocator<std::uint16_t>> packed16_;
  FfmpegProcess ffmpeg_;
};

}  // namespace cli
