// Frames piped to ffmpeg, started without a shell so that no file name can
// change the command.
#pragma once

#include <sys/types.h>

#include <string>

#include "option_parsing.h"
#include "standalone_host/image.h"

namespace cli {

// Whether an ffmpeg program is on the PATH.
bool HaveFfmpeg();

class VideoPipe {
 public:
  // Starts ffmpeg writing to a temporary file beside `path`. ".mov" keeps
  // alpha (ProRes 4444); ".mp4" and ".gif" are flattened over black.
  VideoPipe(const std::string& path, int width, int height, const FrameRate& rate);
  ~VideoPipe();
  VideoPipe(const VideoPipe&) = delete;
  VideoPipe& operator=(const VideoPipe&) = delete;

  void Write(const standalone_host::Image& frame);
  // Waits for ffmpeg and moves the video into place; throws on failure.
  void Finish();
  // Stops ffmpeg and removes the temporary file.
  void Abandon();

  static bool KeepsAlpha(const std::string& path);

 private:
  std::string path_, temporary_;
  int width_, height_;
  bool alpha_;
  pid_t pid_ = -1;
  int fd_ = -1;
};

}  // namespace cli
