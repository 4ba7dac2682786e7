// ffmpeg and ffprobe started without a shell, so that no file name can
// change the command, and in a process group of their own, so that Ctrl-C
// at the terminal reaches only pantoglide, which then stops them itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace cli {

struct FfmpegProcess {
  pid_t pid = -1;
  int fd = -1;        // our end of the pipe
  int messages = -1;  // a file in memory holding what it printed to stderr
};

// Which of ffmpeg's streams the pipe is: its input, for frames to encode,
// or its output, for decoded frames.
enum class PipeTo { kItsInput, kItsOutput };

// `args` starts with the program ("ffmpeg", "ffprobe"). Its messages are
// kept for FfmpegSaid (a decoder's complaints about damaged data are not
// the command's output), or dropped when `quiet`. Throws when it cannot
// start.
FfmpegProcess StartFfmpeg(std::vector<std::string> args, PipeTo pipe_to, bool quiet = false);

// What ffmpeg printed so far, as lines without their line breaks.
std::vector<std::string> FfmpegSaid(const FfmpegProcess& process);

// "; ffmpeg said: LAST LINE" when it said anything, for an error message.
std::string FfmpegLastWords(const FfmpegProcess& process);

// One note line for what a finished ffmpeg said about `what`, or nothing.
void NoteFfmpegSaid(const FfmpegProcess& process, const std::string& what);

// Runs the program to its end, quietly, and gives back what it printed and
// its wait status.
std::string CaptureFfmpeg(std::vector<std::string> args, int* status);

// Closes the pipe, kills ffmpeg and waits for it: nothing of its work is
// wanted any more.
void KillFfmpeg(FfmpegProcess* process);

}  // namespace cli
