// ffmpeg through posix_spawn and a pipe of raw RGBA frames.
#include "video_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli_error.h"
#include "image_files.h"
#include "path_names.h"

// Encodes video by running ffmpeg as a child process and feeding it raw frames on its standard
// input. The constructor builds the command and spawns the child, Write sends one frame at a time,
// and then either Finish or Abandon ends the run. ffmpeg writes to a temporary file, which takes
// the final name only after a clean exit. The pipe's write end and the child's pid are the shared
// state: -1 in both means nothing is running, and the destructor relies on that.
extern char** environ;

namespace cli {

bool HaveFfmpeg() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    // A missing colon gives npos, cut here to the string's length so that the last entry is tried
    // too. For "/usr/bin:/bin", end is 8, then 13; start becomes 14 and the loop stops.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/ffmpeg";
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool VideoPipe::KeepsAlpha(const std::string& path) { return Extension(path) == "mov"; }

VideoPipe::VideoPipe(const std::string& path, int width, int height, const FrameRate& rate)
    : path_(path), width_(width), height_(height), alpha_(KeepsAlpha(path)) {
  if (!HaveFfmpeg()) throw CliError(path + ": writing video needs ffmpeg (apt-get install ffmpeg)");
  temporary_ = TemporaryBeside(path);

  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string fps = std::to_string(rate.num) + "/" + std::to_string(rate.den);
  // Raw video has no header, so pixel format, size and rate must stand before "-i" to describe the
  // input. Each Write must therefore send exactly width * height * 8 bytes.
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error",    "-y",
                                   "-f",     "rawvideo",     "-pix_fmt",  "rgba64le", "-s",
                                   size,     "-r",           fps,         "-i",       "-"};
  const std::string ext = Extension(path);
  if (ext == "mov") {
    args.insert(args.end(),
                {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le"});
  } else if (ext == "gif") {
    args.insert(args.end(), {"-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse", "-loop", "0"});
  } else {
    // yuv420p halves the chroma both ways and needs even sides, so an odd side gains one pixel:
    // 1921 becomes 1922.
    args.insert(args.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-pix_fmt",
                             "yuv420p", "-crf", "16"});
  }
  // No output format is given, so ffmpeg picks the container from this name's extension.
  args.push_back(temporary_);

  int fds[2];
  if (::pipe(fds) != 0) throw CliError("cannot start ffmpeg: no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  // If the child kept the write end, it would never see end of input on its own stdin, and Finish
  // would wait forever.
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  // ffmpeg gets a process group of its own, so that Ctrl-C at the terminal
  // reaches only this command, which then stops ffmpeg itself.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&pid_, "ffmpeg", &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (spawned != 0) {
    ::close(fds[1]);
    throw CliError("cannot start ffmpeg");
  }
  fd_ = fds[1];
}

VideoPipe::~VideoPipe() {
  // After Finish both are -1, so only an unfinished video is thrown away.
  if (fd_ >= 0 || pid_ > 0) Abandon();
}

void VideoPipe::Write(const standalone_host::Image& frame) {
  // 16 bits a channel keeps 16-bit and float renders' precision for ProRes.
  const standalone_host::Image wide = ConvertDepth(frame, standalone_host::Depth::k16);
  std::vector<std::uint16_t> rgba(static_cast<std::size_t>(width_) * height_ * 4);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const PF_Pixel16& p = wide.At<PF_Pixel16>(x, y);
      const std::size_t at = (static_cast<std::size_t>(y) * width_ + x) * 4;
      if (alpha_) {
        rgba[at] = HostToFile16(p.red), rgba[at + 1] = HostToFile16(p.green);
        rgba[at + 2] = HostToFile16(p.blue), rgba[at + 3] = HostToFile16(p.alpha);
      } else {  // over black
        // Full alpha is 32768, so red 16384 at alpha 16384 gives 8192. The product of two 16-bit
        // values still fits in 32 unsigned bits.
        const std::uint32_t a = p.alpha;
        rgba[at] = HostToFile16(p.red * a / 32768u),
        rgba[at + 1] = HostToFile16(p.green * a / 32768u);
        rgba[at + 2] = HostToFile16(p.blue * a / 32768u), rgba[at + 3] = 65535;
      }
    }
  }
  const auto* bytes = reinterpret_cast<const char*>(rgba.data());
  std::size_t left = rgba.size() * sizeof(std::uint16_t);
  while (left > 0) {
    const ssize_t n = ::write(fd_, bytes, left);
    if (n < 0 && errno == EINTR) continue;  // Ctrl-C; the caller stops between frames
    if (n <= 0) throw CliError(path_ + ": ffmpeg stopped taking frames");
    // A pipe may take only part of a frame, so the rest is sent from where it stopped.
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
}

void VideoPipe::Finish() {
  ::close(fd_);
  // Closing the pipe tells ffmpeg that the input has ended, so it must come before the wait.
  fd_ = -1;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::remove(temporary_.c_str());
    throw CliError(path_ + ": ffmpeg could not write the video");
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    std::remove(temporary_.c_str());
    throw CliError(path_ + ": cannot move the finished video into place");
  }
}

void VideoPipe::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (pid_ > 0) {
    // Nothing of a video that is given up is wanted: no trailer, no message.
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  std::remove(temporary_.c_str());
}

}  // namespace cli
