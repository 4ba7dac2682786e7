// A problem with what the user asked for: one clear message, exit status 2.
#pragma once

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
