// The preview's frames: the footage kept open, each frame rendered by
// `render`'s own path into a PNG as `render` writes it (its pixels; stored
// without compression, made in memory), and the last frames kept, so
// nothing is rendered again that has not changed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "preview/preview_settings.h"
#include "rendering/render_plan.h"

namespace cli {

// What the page shows of the footage and the render, fixed for the
// preview's life.
struct PreviewOutline {
  int width = 0, height = 0;  // the output frame's, at full resolution
  Depth depth = Depth::k8;
  bool footage = false;
  std::int64_t first = 0, last = 0;  // the frames the time slider spans
  FrameRate rate;
  std::int64_t origin = 0;  // the frame at time 0
  std::string display, view;
  std::vector<ColourSpaces::DisplayViews> views;  // when the render goes through a display
  std::vector<std::string> notes;
};

class PreviewFrames {
 public:
  // Opens the input and checks the command line's render (a CliError
  // names what is wrong, before the server starts).
  explicit PreviewFrames(const RenderOptions& base);
  ~PreviewFrames();

  const PreviewOutline& outline() const { return outline_; }
  const RenderOptions& base() const { return base_; }

  // The PNG of the frame the settings ask for; throws a CliError naming
  // what is wrong with them or with the footage. Safe to call from several
  // threads: frames render one at a time on the preview's own thread, each
  // on every core (so their memory is one allocator's, reused frame after
  // frame, not kept by each of the server's threads).
  std::shared_ptr<const std::string> Png(const PreviewSettings& settings);

  // The frame's time in seconds.
  double Seconds(std::int64_t frame) const;

 private:
  std::shared_ptr<const std::string> Cached(const std::string& key);
  void Keep(const std::string& key, std::shared_ptr<const std::string> png);
  std::shared_ptr<const std::string> Render(const PreviewSettings& settings);
  void RenderFrames();
  void ReadAhead();

  RenderOptions base_;
  PreviewOutline outline_;
  std::string folder_;  // private to this user: where the frames are named
  std::shared_ptr<InputSource> input_;
  // The renders asked for, done in order on `renderer_`.
  std::mutex queue_mutex_;
  std::condition_variable queue_changed_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread renderer_;
  // The footage's next frame, read while the last one is on its way to the
  // page (a video decodes it meanwhile): the input and the frame.
  std::shared_ptr<InputSource> ahead_input_;
  std::int64_t ahead_frame_ = 0;
  std::thread reader_;
  std::mutex cache_mutex_;
  // The newest first, up to kCacheBytes of PNG.
  std::list<std::pair<std::string, std::shared_ptr<const std::string>>> cache_;
  std::size_t cache_bytes_ = 0;
  static constexpr std::size_t kCacheBytes = std::size_t{64} << 20;
};

}  // namespace cli
