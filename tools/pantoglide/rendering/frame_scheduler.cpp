/*
 * Worker threads, the caller among them, take frame numbers under one mutex and release it while
 * they render or deliver. Unordered, a thread delivers its own frame; ordered, it parks the frame
 * in a map, which one thread at a time empties from the front. A window from the earliest
 * undelivered frame holds back new starts, and an interrupt or exception ends the loops.
 */
#include "rendering/frame_scheduler.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "session.h"

namespace cli {

FrameList::FrameList(std::int64_t first, std::int64_t last, std::set<std::int64_t> skipped)
    : first_(first), last_(last), skipped_(std::move(skipped)) {
  // Numbers outside the range go first, since the count subtracts the set's size: 1 to 5 without
  // {3, 9} keeps {3} and counts 4.
  std::erase_if(skipped_, [&](std::int64_t n) { return n < first_ || n > last_; });
  count_ = last_ < first_ ? 0 : last_ - first_ + 1 - static_cast<std::int64_t>(skipped_.size());
}

std::int64_t FrameList::After(std::int64_t n) const {
  ++n;
  while (n <= last_ && skipped_.count(n) > 0) ++n;
  return n;
}

std::int64_t FrameList::front() const { return After(first_ - 1); }

std::int64_t FrameList::back() const {
  std::int64_t n = last_;
  while (n > first_ && skipped_.count(n) > 0) --n;
  return n;
}

bool ForEachFrame(const FrameList& frames, int jobs, bool ordered,
                  const std::function<Frame(std::int64_t)>& render,
                  const std::function<void(std::int64_t, const Frame&)>& deliver,
                  const std::function<void(Frame&&)>& done) {
  std::mutex mutex;
  std::condition_variable turn;
  const std::int64_t count = frames.count();
  std::int64_t next = 0;                     // the index of the next frame to start
  std::int64_t next_frame = frames.front();  // and its number
  std::int64_t delivered_to = 0;             // ordered: the index of the next frame to deliver
  std::int64_t delivered = 0;
  bool delivering = false;
  std::map<std::int64_t, std::pair<std::int64_t, Frame>> waiting;  // by index: number, frame
  std::set<std::int64_t> unfinished;  // unordered: the indices started and not delivered
  std::exception_ptr failure;
  const std::int64_t ahead = FramesAhead(jobs);
  auto stop = [&] { return failure || Interrupted().load(); };
  // The earliest frame's index that is started or to start and not yet delivered.
  auto earliest = [&] {
    // delivered_to moves only after deliver returns, so a frame being delivered still holds its
    // place: with 4 jobs and index 0 undelivered, indices 0 to 7 may start.
    if (ordered) return delivered_to;
    return unfinished.empty() ? next : *unfinished.begin();
  };

  auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      // Ctrl-C cannot wake a waiting thread, so waits look again now and then.
      while (!(stop() || next >= count || next < earliest() + ahead)) {
        turn.wait_for(lock, std::chrono::milliseconds(100));
      }
      if (stop() || next >= count) break;
      const std::int64_t index = next++;
      if (!ordered) unfinished.insert(index);
      const std::int64_t number = next_frame;
      next_frame = frames.After(next_frame);
      lock.unlock();
      try {
        Frame frame = render(number);
        if (!ordered) {
          if (!Interrupted().load()) {
            // The lock is not held here, so several threads can be in deliver and done at once.
            deliver(number, frame);
            if (done) done(std::move(frame));
            lock.lock();
            ++delivered;
          } else {
            lock.lock();
          }
          unfinished.erase(index);
          turn.notify_all();
          continue;
        }
        lock.lock();
        waiting.emplace(index, std::make_pair(number, std::move(frame)));
        // One thread at a time delivers every frame that is next in order.
        while (!delivering && !stop() && !waiting.empty() &&
               waiting.begin()->first == delivered_to) {
          // The flag keeps the order while the lock is released. A thread that finds it set leaves
          // its frame in the map, and the delivering thread looks there again after each frame.
          delivering = true;
          const std::int64_t ready_number = waiting.begin()->second.first;
          Frame ready = std::move(waiting.begin()->second.second);
          waiting.erase(waiting.begin());
          lock.unlock();
          try {
            deliver(ready_number, ready);
            if (done) done(std::move(ready));
          } catch (...) {
            lock.lock();
            delivering = false;
            throw;
          }
          lock.lock();
          delivering = false;
          ++delivered_to;
          ++delivered;
          turn.notify_all();
        }
      } catch (...) {
        // An exception from render arrives without the lock, one from ordered delivery with it,
        // and locking an owned lock would throw.
        if (!lock.owns_lock()) lock.lock();
        if (!failure) failure = std::current_exception();
        turn.notify_all();
        break;
      }
    }
    turn.notify_all();
  };

  std::vector<std::thread> workers;
  // The caller works too, so 8 jobs for 3 frames start 2 threads.
  for (std::int64_t i = 1; i < std::min<std::int64_t>(jobs, count); ++i) workers.emplace_back(work);
  work();
  for (std::thread& t : workers) t.join();
  // Rethrown only after the joins, because the threads use this function's locals by reference.
  if (failure) std::rethrow_exception(failure);
  return delivered == count;
}

}  // namespace cli
