// The worker pool: a list of open jobs that idle workers join.
#include "standalone_host/worker_pool.h"

namespace standalone_host {

WorkerPool::WorkerPool(int threads) {
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { Serve(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::Run(const std::function<void()>& work, int helpers) {
  std::list<Job>::iterator job;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job = jobs_.insert(jobs_.end(), Job{&work, workers_.empty() ? 0 : helpers});
  }
  if (helpers > 0 && !workers_.empty()) changed_.notify_all();
  work();
  // No helper may join once the caller is done; wait for those that did.
  std::unique_lock<std::mutex> lock(mutex_);
  job->open_slots = 0;
  changed_.wait(lock, [&] { return job->running == 0; });
  jobs_.erase(job);
}

void WorkerPool::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Job* open = nullptr;
    changed_.wait(lock, [&] {
      for (Job& job : jobs_) {
        if (job.open_slots > 0) {
          open = &job;
          return true;
        }
      }
      return stopping_;
    });
    if (open == nullptr) return;
    --open->open_slots;
    ++open->running;
    lock.unlock();
    (*open->work)();
    lock.lock();
    --open->running;
    changed_.notify_all();
  }
}

}  // namespace standalone_host
