#include "preview/preview_frames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli_error.h"
#include "colour/colour.h"

namespace cli {

namespace {

// A folder of this user's alone (mode 0700), for the frames on their way
// to the page.
std::string PrivateFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pantoglide-preview-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw CliError("cannot make a folder for the preview's frames in " +
                   pattern.substr(0, pattern.rfind('/')) + " (" + std::strerror(errno) + ")");
  }
  return pattern;
}

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  if (!file) throw CliError(path + ": the frame just written cannot be read back");
  return std::move(bytes).str();
}

// Seconds of a still the time slider spans when nothing else says.
constexpr std::int64_t kStillSeconds = 5;

}  // namespace

PreviewFrames::PreviewFrames(const RenderOptions& base) : base_(base) {
  // Checked as PNG frames, which the page shows: the footage's own frames.
  base_.output = "preview.####.png";
  base_.force = true;
  base_.resume = false;
  input_ = OpenInputOf(base_);
  CheckedRender checked = CheckRender(base_, input_);
  const RenderPlan& plan = checked.plan;
  outline_.width = input_->first().width();
  outline_.height = input_->first().height();
  outline_.depth = input_->first().depth();
  outline_.footage = input_->Footage();
  outline_.rate = plan.rate;
  outline_.origin = plan.origin;
  outline_.first = plan.range.first;
  outline_.last = plan.range.last;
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
  outline_.colour_config = plan.colour ? plan.colour->name() : std::string();
  if (plan.colour && !plan.display.empty()) outline_.views = plan.colour->Displays();
  outline_.notes = plan.notes;
  folder_ = PrivateFolder();
}

PreviewFrames::~PreviewFrames() {
  std::remove((folder_ + "/frame.png").c_str());
  ::rmdir(folder_.c_str());
}

double PreviewFrames::Seconds(std::int64_t frame) const {
  return static_cast<double>(frame - outline_.origin) * static_cast<double>(outline_.rate.den) /
         static_cast<double>(outline_.rate.num);
}

std::shared_ptr<const std::string> PreviewFrames::Png(const PreviewSettings& settings) {
  const std::string key = CacheKey(settings);
  if (auto cached = Cached(key)) return cached;
  std::lock_guard<std::mutex> lock(rendering_);
  // Asked for again while the one before rendered it.
  if (auto cached = Cached(key)) return cached;
  RenderOptions o = ApplySettings(base_, settings);
  o.output = folder_ + "/frame.png";
  o.quick_compression = true;
  o.jobs = 1;
  // A video read on past the frame is opened again (it cannot go back).
  if (!input_->AtHand(settings.frame)) input_ = OpenInputOf(base_);
  CheckedRender checked = CheckRender(o, input_);
  if (RunCheckedRender(o, checked, true) != kExitOk) {
    throw CliError("the frame was not rendered (interrupted)");
  }
  auto png = std::make_shared<const std::string>(ReadAll(o.output));
  std::remove(o.output.c_str());
  Keep(key, png);
  return png;
}

std::shared_ptr<const std::string> PreviewFrames::Cached(const std::string& key) {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->first == key) {
      cache_.splice(cache_.begin(), cache_, it);
      return cache_.front().second;
    }
  }
  return nullptr;
}

void PreviewFrames::Keep(const std::string& key, std::shared_ptr<const std::string> png) {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  cache_bytes_ += png->size();
  cache_.emplace_front(key, std::move(png));
  while (cache_bytes_ > kCacheBytes && cache_.size() > 1) {
    cache_bytes_ -= cache_.back().second->size();
    cache_.pop_back();
  }
}

}  // namespace cli
