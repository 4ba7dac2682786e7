// A problem with what the user asked for: one clear message, exit status 2.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

class CliError : public std::runtime_error {
 public:
  explicit CliError(const std::string& message) : std::runtime_error(message) {}
};

// Where the command's own messages go: the standard error it started
// with. While frames are read, descriptor 2 points elsewhere to keep the
// picture libraries' own complaints off the terminal (files/image_files.cpp);
// the command's notes and progress, printed meanwhile from other threads,
// must not be silenced with them. Taken once, at the start.
inline std::FILE* Messages() {
  static std::FILE* const messages = [] {
    const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (file == nullptr) return stderr;
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
  }();
  return messages;
}

// A step that stopped because Ctrl-C, SIGTERM or SIGHUP asked it to.
class Interruption : public std::runtime_error {
 public:
  Interruption() : std::runtime_error("interrupted") {}
};

namespace cli {
// Set by Ctrl-C (or SIGTERM, or SIGHUP when the terminal closes) once
// CatchInterrupts has run: long jobs stop between frames, and a step
// that waits on another program (ffprobe counting frames) throws an
// Interruption.
std::atomic<bool>& Interrupted();
}  // namespace cli

// Exit statuses of the command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRenderFailed = 1;
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitInterrupted = 130;

// Runs a command, turning what it throws into one line on stderr and the
// exit status: bad input and too little memory for what was asked 2,
// anything else 1.
template <typename Run>
int ReportingErrors(Run run) {
  try {
    return run();
  } catch (const Interruption&) {
    std::fprintf(Messages(), "pantoglide: interrupted; nothing written\n");
    return kExitInterrupted;
  } catch (const CliError& e) {
    std::fprintf(Messages(), "pantoglide: %s\n", e.what());
    return kExitBadInput;
  } catch (const std::bad_alloc&) {
    std::fprintf(Messages(),
                 "pantoglide: not enough memory (the system, or a limit such as ulimit -v, "
                 "refused more)\n");
    return kExitBadInput;
  } catch (const std::exception& e) {
    std::fprintf(Messages(), "pantoglide: %s\n", e.what());
    return kExitRenderFailed;
  }
}
