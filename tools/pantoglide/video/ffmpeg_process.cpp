#include "video/ffmpeg_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli_error.h"

extern char** environ;

namespace cli {

FfmpegProcess StartFfmpeg(std::vector<std::string> args, PipeTo pipe_to, bool quiet) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    throw CliError("cannot start " + args[0] + ": no pipe (" + std::strerror(errno) + ")");
  }
  // Frames cross the pipe by the megabyte: a larger buffer than the 64 KiB a
  // pipe starts with wakes each side a sixteenth as often. Where the system
  // refuses (a lower limit for pipes), the default serves.
#if defined(F_SETPIPE_SZ)
  ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
#endif
  // fds[0] reads, fds[1] writes: ffmpeg gets one end, we keep the other.
  const bool into_ffmpeg = pipe_to == PipeTo::kItsInput;
  const int theirs = into_ffmpeg ? fds[0] : fds[1];
  const int ours = into_ffmpeg ? fds[1] : fds[0];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, theirs, into_ffmpeg ? STDIN_FILENO : STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, ours);
  const int messages = quiet ? -1 : ::memfd_create("ffmpeg-messages", MFD_CLOEXEC);
  if (messages >= 0) {
    posix_spawn_file_actions_adddup2(&actions, messages, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  FfmpegProcess process;
  // ffmpeg runs without transparent huge pages: x264 asks for them, and the
  // kernel's clearing of each new 2 MiB page cost the encoder more (a
  // quarter of a 4K delivery's time, and that time varied twofold from run
  // to run) than the pages saved it. The setting passes to the program
  // started; this process's own is put back.
  const int had_huge_pages_off = ::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0);
  if (had_huge_pages_off == 0) ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
  const int spawned =
      posix_spawnp(&process.pid, argv[0], &actions, &attributes, argv.data(), environ);
  if (had_huge_pages_off == 0) ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(theirs);
  if (spawned != 0) {
    ::close(ours);
    if (messages >= 0) ::close(messages);
    throw CliError("cannot start " + args[0]);
  }
  process.fd = ours;
  process.messages = messages;
  return process;
}

std::vector<std::string> FfmpegSaid(const FfmpegProcess& process) {
  std::vector<std::string> lines;
  if (process.messages < 0) return lines;
  std::string text;
  char buffer[4096];
  off_t at = 0;
  // The child's stderr shares this descriptor's file offset, so a plain read would move the place
  // where it writes next; pread leaves that alone.
  for (ssize_t n; (n = ::pread(process.messages, buffer, sizeof(buffer), at)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    // Stops soon after 1 MiB, so the last line returned may then not be the last one printed.
    if (n < 0 || text.size() > (1u << 20)) break;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    // Either break character ends a line and empty lines are skipped: "a\r\nb" gives "a" and "b".
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string FfmpegLastWords(const FfmpegProcess& process) {
  const std::vector<std::string> said = FfmpegSaid(process);
  return said.empty() ? "" : "; ffmpeg said: " + said.back();
}

void NoteFfmpegSaid(const FfmpegProcess& process, const std::string& what) {
  const std::vector<std::string> said = FfmpegSaid(process);
  if (said.empty()) return;
  std::fprintf(Messages(),
               "note: %s: ffmpeg reported %zu problem%s with damaged data and went on; "
               "the first: %s\n",
               what.c_str(), said.size(), said.size() == 1 ? "" : "s", said.front().c_str());
}

std::string CaptureFfmpeg(std::vector<std::string> args, int* status) {
  FfmpegProcess process = StartFfmpeg(std::move(args), PipeTo::kItsOutput, true);
  std::string out;
  char buffer[4096];
  for (;;) {
    // Counting a long video's frames takes ffprobe seconds: Ctrl-C is
    // looked for between its lines, and at least every quarter second.
    if (Interrupted().load()) {
      KillFfmpeg(&process);
      throw Interruption();
    }
    // Ctrl-C itself interrupts the poll (-1, EINTR): looked for again
    // before a read, which would wait for ffprobe's whole count.
    pollfd ready{process.fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, 250);
    if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
    const ssize_t n = ::read(process.fd, buffer, sizeof(buffer));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(process.fd);
  ::waitpid(process.pid, status, 0);
  return out;
}

void KillFfmpeg(FfmpegProcess* process) {
  // Killed before its pipe closes: a closed pipe first would have it report
  // "Broken pipe" on our terminal for work that was simply not wanted.
  if (process->pid > 0) {
    ::kill(process->pid, SIGKILL);
    int status = 0;
    ::waitpid(process->pid, &status, 0);
  }
  // The resets let a second call do nothing. A caller that has already waited sets pid to -1
  // itself, which skips the kill above.
  process->pid = -1;
  if (process->fd >= 0) ::close(process->fd);
  process->fd = -1;
  if (process->messages >= 0) ::close(process->messages);
  process->messages = -1;
}

}  // namespace cli
