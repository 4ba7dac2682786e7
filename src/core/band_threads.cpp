/*
 * Keeps a set of threads that share out the numbered bands of one run at a time. TryRun publishes
 * the work under the mutex and wakes the workers, then takes bands itself from the same counter
 * and waits until every worker has checked in.
 */
#include "pantoglide/band_threads.h"

#include <algorithm>
#include <exception>

namespace pantoglide {

BandThreads::BandThreads(int threads) {
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  try {
    // The thread calling TryRun works too, so a count of 4 starts 3 workers.
    workers_.reserve(static_cast<std::size_t>(threads - 1));
    for (int i = 1; i < threads; ++i) workers_.emplace_back(&BandThreads::Serve, this);
  } catch (const std::exception&) {
    // Fewer threads: those that started serve.
  }
}

BandThreads::~BandThreads() {
  {
    // Set under the mutex, so a worker between testing its condition and sleeping cannot miss the
    // wake-up.
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool BandThreads::TryRun(int bands, const std::function<void(int band)>& work) {
  const std::unique_lock<std::mutex> run(run_, std::try_to_lock);
  if (!run.owns_lock()) return false;
  if (bands <= 0) return true;
  if (workers_.empty() || bands == 1) {
    for (int band = 0; band < bands; ++band) work(band);
    return true;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    work_ = &work;
    bands_ = bands;
    next_.store(0);
    working_ = static_cast<int>(workers_.size());
    ++run_number_;
  }
  start_.notify_all();
  for (int band; (band = next_.fetch_add(1)) < bands;) work(band);
  // Every kept thread has seen this run before the next can start.
  std::unique_lock<std::mutex> lock(mutex_);
  // Workers hold a reference to the caller's function, so it must outlive their last use of it. A
  // worker that got no band still counts down.
  done_.wait(lock, [&] { return working_ == 0; });
  work_ = nullptr;
  return true;
}

void BandThreads::Serve() {
  std::uint64_t served = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The run number, not the wake-up itself, tells a worker there is new work, so spurious
    // wake-ups do nothing.
    start_.wait(lock, [&] { return stopping_ || run_number_ != served; });
    if (stopping_) return;
    served = run_number_;
    const std::function<void(int)>& work = *work_;
    const int bands = bands_;
    lock.unlock();
    for (int band; (band = next_.fetch_add(1)) < bands;) work(band);
    lock.lock();
    if (--working_ == 0) done_.notify_one();
  }
}

}  // namespace pantoglide
