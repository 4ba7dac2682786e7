// Renders a list of frames on several threads at once and hands each
// finished frame on, in order for a video or as each finishes for files.
#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include "files/frame.h"

namespace cli {

// The frames to render: a range less those already there (--resume). Kept
// as the range and its gaps, so that a range of billions of frames costs
// no memory of its own.
class FrameList {
 public:
  FrameList(std::int64_t first, std::int64_t last, std::set<std::int64_t> skipped = {});
  // How many frames are to render.
  std::int64_t count() const { return count_; }
  // The first and last of them (count() > 0).
  std::int64_t front() const;
  std::int64_t back() const;
  // The frame to render after `n` (or the first, for first() - 1); past
  // back() when none is left.
  std::int64_t After(std::int64_t n) const;

 private:
  std::int64_t first_, last_;
  std::set<std::int64_t> skipped_;
  std::int64_t count_ = 0;
};

// How many frames, counted from the earliest one not yet finished, may be
// started at once on `jobs` threads: a job can be held up anywhere, even
// before it asks for its frame's input, while the others go on this far.
constexpr int FramesAhead(int jobs) { return 2 * jobs; }

// Renders the frames (in increasing order) on `jobs` threads and hands each
// finished frame to `deliver`: in that order when `ordered` (a video), as each
// finishes otherwise. No frame is started FramesAhead(jobs) or more frames
// after the earliest one not yet delivered, so memory does not grow with the
// range, and an input asked for frames out of order never needs to keep more
// than that many. Returns false
// when Ctrl-C stopped it before every frame was delivered; a frame that was
// rendered when the interrupt came is not delivered. Each frame, once
// delivered, goes to `done` (when given) for its memory to serve again.
bool ForEachFrame(const FrameList& frames, int jobs, bool ordered,
                  const std::function<Frame(std::int64_t)>& render,
                  const std::function<void(std::int64_t, const Frame&)>& deliver,
                  const std::function<void(Frame&&)>& done = {});

}  // namespace cli
