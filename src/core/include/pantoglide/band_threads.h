// Threads kept for rendering frame after frame: started once, they wait
// between frames instead of being started again for each one (and for each
// blur sample). A program that renders many frames (the frei0r filter, the
// Python module) keeps one and hands it to the render; nothing in the core
// keeps one of its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pantoglide {

class BandThreads {
 public:
  // `threads` counts the calling thread: 0 takes one per processor. Threads
  // the system refuses are done without; their bands go to the others.
  explicit BandThreads(int threads = 0);
  ~BandThreads();
  BandThreads(const BandThreads&) = delete;
  BandThreads& operator=(const BandThreads&) = delete;

  // The threads a run uses, the calling one included.
  int count() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls work(band) once for each band 0 .. bands - 1, on the kept threads
  // and the calling one, and returns when all are done; `work` must not
  // throw. False, with nothing called, while another run is under way (the
  // caller then renders on threads of its own).
  bool TryRun(int bands, const std::function<void(int band)>& work);

 private:
  void Serve();

  std::mutex run_;  // one run at a time
  std::mutex mutex_;
  std::condition_variable start_, done_;
  const std::function<void(int)>* work_ = nullptr;
  int bands_ = 0;
  std::atomic<int> next_{0};
  int working_ = 0;  // kept threads still in the current run
  std::uint64_t run_number_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace pantoglide
