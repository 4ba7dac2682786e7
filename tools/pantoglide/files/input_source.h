// Where the layer's pictures come from, frame by frame: one still for every
// frame, an image sequence (plate.####.exr, plate.%04d.exr), or a video
// decoded by ffmpeg. Output frame N shows input frame N + offset.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "files/image_files.h"
#include "options/option_parsing.h"

namespace cli {

class InputSource {
 public:
  virtual ~InputSource() = default;
  // The input frame for output frame `n`, at the render depth, shared with
  // the input (a video keeps its decoded frames a while: they are not
  // copied). Safe to call from several threads; a video is best asked in
  // order.
  virtual std::shared_ptr<const Frame> FrameFor(std::int64_t n) = 0;
  // Whether FrameFor(n) can still give frame `n`: a video read on past it
  // cannot go back (it is opened again for that).
  virtual bool AtHand(std::int64_t) { return true; }
  // The premultiplied colours of frame `n` that its straight pixels cannot
  // bring back exactly (image_files.h), once Frame(n) has read it.
  virtual std::shared_ptr<const PremultipliedOriginals> OriginalsOf(std::int64_t) {
    return nullptr;
  }
  // Frame `n`'s own descriptive attributes (its timecode, its date), once
  // Frame(n) has read it; empty when every frame has the first one's.
  virtual std::optional<KeptAttributes> AttributesOf(std::int64_t) { return std::nullopt; }
  // Frame `n`'s data window origin (x, y), once Frame(n) has read it: a
  // sequence's frames each have their own. Empty when every frame has the
  // first one's.
  virtual std::optional<std::array<int, 2>> OriginOf(std::int64_t) { return std::nullopt; }
  // How many frames a render asks for at once, and how far behind the
  // newest frame asked for it may still ask for one (a job can be held up
  // before it asks while the others go on): a video keeps the frames it has
  // decoded until then, those asked for only while they are among the
  // newest `frames` + 1 (or as many as fit its buffer's bytes).
  virtual void ExpectFramesInFlight(int /*frames*/, int /*reach*/) {}
  // The first frame, read while planning: sizes, depth, loops.
  const Frame& first() const { return first_; }
  // Whether the pictures change from frame to frame.
  virtual bool Footage() const { return false; }
  // How the input stores its samples, and how many of the first frame's
  // values an 8- or 16-bit render clipped.
  SampleType sample_type = SampleType::kUint8;
  std::int64_t first_clipped = 0;
  bool premultiplied = false;  // the files stored premultiplied colour
  FrameInfo frame;             // the first frame's windows and metadata
  std::string left_out;        // channels of the files not rendered
  // The input's own frame range and rate, when it has them.
  std::optional<FrameRange> own_range;
  std::optional<FrameRate> own_rate;
  // A video's own file when it carries sound, for video outputs to keep.
  std::string sound;
  bool video = false;
  // What the input says of its colour: a picture's colour-space tag, a
  // video's transfer tag (empty: nothing).
  std::string colour_tag;

 protected:
  Frame first_;
};

struct InputRequest {
  std::string path;
  std::int64_t offset = 0;       // output frame N shows input frame N + offset
  const Depth* depth = nullptr;  // null: the input's own
  std::string layer;             // the channel layer; empty: RGBA
};

// Opens the input and reads its first frame.
std::unique_ptr<InputSource> OpenInput(const InputRequest& request);

// Throws, naming the first one, unless every input frame that the output
// frames need is there: before anything renders, never a black frame.
void RequireFrames(InputSource& input, FrameRange output);

// Whether ffmpeg finds an audio stream in the file.
bool HasSound(const std::string& path);

// Whether the path names a video file the command decodes with ffmpeg.
bool IsVideoInput(const std::string& path);

}  // namespace cli
