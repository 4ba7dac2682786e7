// A problem with what the user asked for: one clear message, exit status 2.
#pragma once

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

class CliError : public std::runtime_error {
 public:
  explicit CliError(const std::string& message) : std::runtime_error(message) {}
};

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
  } catch (const CliError& e) {
    std::fprintf(stderr, "pantoglide: %s\n", e.what());
    return kExitBadInput;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr,
                 "pantoglide: not enough memory (the system, or a limit such as ulimit -v, "
                 "refused more)\n");
    return kExitBadInput;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pantoglide: %s\n", e.what());
    return kExitRenderFailed;
  }
}
