// The progress line a render shows on a terminal.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "cli_error.h"

namespace cli {

// One line on a terminal: frames done, frames per second and time left.
class Progress {
 public:
  explicit Progress(std::int64_t total)
      : total_(total),
        shown_(::isatty(STDERR_FILENO) != 0),
        start_(std::chrono::steady_clock::now()) {}
  void Step() {
    const std::int64_t done = ++done_;
    if (!shown_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    const double left = fps > 0 ? static_cast<double>(total_ - done) / fps : 0.0;
    const int width = 30;
    const int filled = static_cast<int>(width * done / std::max<std::int64_t>(total_, 1));
    // Cleared to the end of the line: a shorter line leaves nothing behind.
    std::fprintf(Messages(), "\r[%s%s] %lld/%lld  %.1f fps  %s left\033[K",
                 std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(),
                 static_cast<long long>(done), static_cast<long long>(total_), fps,
                 Duration(left).c_str());
    if (done == total_) std::fprintf(Messages(), "\n");
  }
  // Ends a progress line that stopped short, so the next message has a line
  // of its own.
  void EndLine() {
    if (shown_ && done_ > 0 && done_ < total_) std::fprintf(Messages(), "\n");
  }

 private:
  // "42 s", "3 min 05 s" or "2 h 01 min".
  static std::string Duration(double seconds) {
    const auto s = static_cast<long long>(seconds + 0.5);
    char text[48];
    if (s < 60) {
      std::snprintf(text, sizeof(text), "%lld s", s);
    } else if (s < 3600) {
      std::snprintf(text, sizeof(text), "%lld min %02lld s", s / 60, s % 60);
    } else {
      std::snprintf(text, sizeof(text), "%lld h %02lld min", s / 3600, s / 60 % 60);
    }
    return text;
  }

  std::int64_t total_;
  std::atomic<std::int64_t> done_{0};
  bool shown_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
};

}  // namespace cli
