// Worker threads started once per host and shared by every iteration, so a
// frame does not pay for starting threads. Several frames may use the pool
// at once.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace standalone_host {

class WorkerPool {
 public:
  explicit WorkerPool(int threads);  // threads - 1 workers; the caller is one more
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `work` on the calling thread and on up to `helpers` idle workers,
  // and returns when every run of it has returned. `work` must share its
  // work out itself (for example by taking rows from an atomic counter), so
  // that it is complete however many helpers join.
  void Run(const std::function<void()>& work, int helpers);

 private:
  struct Job {
    const std::function<void()>* work;
    int open_slots;
    int running = 0;
  };
  void Serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Job> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace standalone_host
