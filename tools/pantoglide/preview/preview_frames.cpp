/*
 * Renders the preview's frames one at a time on a thread of their own and keeps recent PNGs in
 * memory. Png, called from the server's threads, looks in the cache, then queues a task and waits
 * for it; RenderFrames runs the task, and Render stores the result and hands footage's next frame
 * to ReadAhead on a second thread. queue_mutex_ guards the queue, the stop flag and the read-ahead
 * slot, while cache_mutex_ guards the cache. After construction input_ is used by the render
 * thread alone, and ReadAhead works through its own shared pointer.
 */
#include "preview/preview_frames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>

#include "cli_error.h"
#include "colour/colour.h"

namespace cli {

namespace {

// A folder of this user's alone (mode 0700) that the frames are named in:
// they are made in memory, and nothing else is ever there.
std::string PrivateFolder() {
  // An empty TMPDIR counts as unset; otherwise the folder would land in the root directory.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pantoglide-preview-XXXXXX";
  // mkdtemp writes the real name over the X's in place, so afterwards pattern holds the folder's
  // path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw CliError("cannot make a folder for the preview's frames in " +
                   pattern.substr(0, pattern.rfind('/')) + " (" + std::strerror(errno) + ")");
  }
  return pattern;
}

// Seconds of a still the time slider spans when nothing else says.
constexpr std::int64_t kStillSeconds = 5;

}  // namespace

PreviewFrames::PreviewFrames(const RenderOptions& base) : base_(base) {
  base_.force = true;
  base_.resume = false;
  input_ = OpenInputOf(base_);
  // Checked as PNG frames, which the page shows: footage's own frames
  // (--frame is where the page starts, not all it shows).
  base_.output = input_->Footage() ? "preview.####.png" : "preview.png";
  RenderOptions whole = base_;
  if (input_->Footage()) whole.frame.reset();
  CheckedRender checked = CheckRender(whole, input_);
  const RenderPlan& plan = checked.plan;
  outline_.width = input_->first().width();
  outline_.height = input_->first().height();
  outline_.depth = input_->first().depth();
  outline_.footage = input_->Footage();
  outline_.rate = plan.rate;
  outline_.origin = plan.origin;
  outline_.first = plan.range.first;
  outline_.last = plan.range.last;
  // At 24 frames a second a still spans frames 0 to 5 * 24 - 1 = 119; starting at --frame 200
  // stretches that to 0 to 200.
  if (!outline_.footage && base_.frames.empty() && !base_.loop) {
    outline_.first = 0;
    outline_.last = std::max<std::int64_t>(base_.frame.value_or(0),
                                           kStillSeconds * plan.rate.num / plan.rate.den - 1);
  } else if (!outline_.footage && plan.loop_frames && base_.frames.empty()) {
    outline_.first = 0;
    outline_.last = *plan.loop_frames - 1;
  }
  outline_.display = plan.display;
  outline_.view = plan.view;
  if (plan.colour && !plan.display.empty()) outline_.views = plan.colour->Displays();
  // The notes name the page's frames as the render's output file would be.
  for (std::string note : plan.notes) {
    // Ends because "the page" does not itself contain the output name, so each pass leaves one
    // occurrence fewer.
    for (std::size_t at; (at = note.find(base_.output)) != std::string::npos;) {
      note.replace(at, base_.output.size(), "the page");
    }
    outline_.notes.push_back(std::move(note));
  }
  // Made after the checks, so a render that fails them leaves no folder behind.
  folder_ = PrivateFolder();
  // Last in the constructor: the threads use the members set above, and an exception thrown with a
  // thread already running would end the program.
  renderer_ = std::thread([this] { RenderFrames(); });
  if (outline_.footage) reader_ = std::thread([this] { ReadAhead(); });
}

PreviewFrames::~PreviewFrames() {
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    // Set under the lock so that a thread between testing the flag and falling asleep cannot miss
    // the change.
    stopping_ = true;
  }
  queue_changed_.notify_all();
  renderer_.join();
  if (reader_.joinable()) reader_.join();
  ::rmdir(folder_.c_str());
}

void PreviewFrames::ReadAhead() {
  for (;;) {
    std::shared_ptr<InputSource> input;
    std::int64_t frame = 0;
    {
      std::unique_lock<std::mutex> lock(queue_mutex_);
      queue_changed_.wait(lock, [&] { return stopping_ || ahead_input_ != nullptr; });
      if (stopping_) return;
      // Moving empties the slot, so the next wait sleeps until Render fills it again.
      input = std::move(ahead_input_);
      frame = ahead_frame_;
    }
    // Beyond the footage, or failing: the render that asks for it says so.
    try {
      // Read without the lock held, so that new renders can be queued meanwhile.
      if (input->AtHand(frame)) input->FrameFor(frame);
    } catch (const std::exception&) {
    }
  }
}

void PreviewFrames::RenderFrames() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(queue_mutex_);
      queue_changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Empty after the wait means stopping. Jobs still queued are run first, because a caller of
      // Png is blocked on each of them.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
  }
}

// With time 0 at frame 1001 and a rate of 24/1, frame 1025 is at (1025 - 1001) * 1 / 24 = 1
// second.
double PreviewFrames::Seconds(std::int64_t frame) const {
  return static_cast<double>(frame - outline_.origin) * static_cast<double>(outline_.rate.den) /
         static_cast<double>(outline_.rate.num);
}

std::shared_ptr<const std::string> PreviewFrames::Png(const PreviewSettings& settings) {
  if (auto cached = Cached(CacheKey(settings))) return cached;
  // Keeps whatever Render throws for the waiting caller, so a bad frame does not end the render
  // thread. Settings can be captured by reference because this call waits for the result.
  std::packaged_task<std::shared_ptr<const std::string>()> task(
      [this, &settings] { return Render(settings); });
  std::future<std::shared_ptr<const std::string>> png = task.get_future();
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    // Once stopping, the render thread may have left, and the wait below would never end.
    if (stopping_) throw CliError("the preview is stopping");
    queue_.emplace_back([&task] { task(); });
  }
  // Both threads wait on this condition, so waking just one could pick the reader and leave the
  // job lying.
  queue_changed_.notify_all();
  return png.get();
}

std::shared_ptr<const std::string> PreviewFrames::Render(const PreviewSettings& settings) {
  // Asked for again while the one before rendered it.
  const std::string key = CacheKey(settings);
  if (auto cached = Cached(key)) return cached;
  RenderOptions o = ApplySettings(base_, settings);
  o.output = folder_ + "/frame.png";
  o.uncompressed = true;
  o.jobs = 1;
  // A video read on past the frame is opened again (it cannot go back).
  if (!input_->AtHand(settings.frame)) input_ = OpenInputOf(base_);
  CheckedRender checked = CheckRender(o, input_);
  std::string encoded;
  // The PNG goes into encoded; the path in o.output only names it.
  if (RunCheckedRender(o, checked, true, &encoded) != kExitOk) {
    throw CliError("the frame was not rendered (interrupted)");
  }
  auto png = std::make_shared<const std::string>(std::move(encoded));
  Keep(key, png);
  if (outline_.footage && settings.frame < outline_.last) {
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      // Replaces a request the reader has not yet taken, so only the newest frame's successor is
      // read ahead.
      ahead_input_ = input_;
      ahead_frame_ = settings.frame + 1;
    }
    queue_changed_.notify_all();
  }
  return png;
}

std::shared_ptr<const std::string> PreviewFrames::Cached(const std::string& key) {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->first == key) {
      // Moves the entry to the front without copying it, so the back of the list is the frame
      // unused for longest.
      cache_.splice(cache_.begin(), cache_, it);
      return cache_.front().second;
    }
  }
  return nullptr;
}

void PreviewFrames::Keep(const std::string& key, std::shared_ptr<const std::string> png) {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  // The size must be read before the next line moves png away.
  cache_bytes_ += png->size();
  cache_.emplace_front(key, std::move(png));
  // The newest frame stays even when it alone exceeds the limit.
  while (cache_bytes_ > kCacheBytes && cache_.size() > 1) {
    cache_bytes_ -= cache_.back().second->size();
    cache_.pop_back();
  }
}

}  // namespace cli
