// A render's plan: everything checked and settled before the first frame
// (render_validation.cpp checks the options and the input, render_planning.cpp
// completes the plan with what needs the layer and the colour spaces).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/colour.h"
#include "core_names.h"
#include "files/image_files.h"
#include "files/input_source.h"
#include "files/path_names.h"
#include "options/keyframe_parsing.h"
#include "options/option_parsing.h"
#include "rendering/host_extents.h"
#include "rendering/render_command.h"
#include "video/video_pipe.h"

namespace cli {

// What a render will do, settled before the first frame.
struct RenderPlan {
  MoveTracks tracks;    // the controls over time
  HostExtents extents;  // downsampling and a region, which the module renders
  FrameRange range;
  FrameRate rate;
  bool sequence = false;
  bool video = false;
  bool smart = true;
  bool core = true;  // frames render through the core (core_engine.h), not the module
  // Whether the frames go through the built module (module_engine.h): asked
  // for, or what only the host's own render gives.
  bool ThroughModule() const { return !core || !smart || !extents.Whole(); }
  std::optional<FramePattern> pattern;
  VideoSettings video_settings;                 // its background serves image outputs too
  std::optional<motion_blur::Shutter> shutter;  // set: each frame is blurred
  // The frame at time 0: frame n is at (n - origin) / fps seconds.
  std::int64_t origin = 0;
  // Frames in one loop of --loop, when that is a whole number of them.
  std::optional<std::int64_t> loop_frames;
  // Set when the output's values are meant in another colour space.
  std::shared_ptr<ColourSpaces> colour;
  std::string input_space;   // the space the input's values are in
  std::string output_space;  // the space the output's values are in
  // Set when the output shows the values through a display's view.
  std::string display, view;
  // Said once every check has passed, just before the first frame renders.
  std::vector<std::string> notes;
};

// A render with every input and option checked.
struct CheckedRender {
  std::shared_ptr<InputSource> input;
  RenderPlan plan;
  SampleType output_type = SampleType::kUint8;
};

// printf into a string, for messages and notes.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The checks, in render_validation.cpp: the options and the input, then the
// output's sample type and the files it would write.
RenderPlan Validate(const RenderOptions& o, const InputSource& input);
std::optional<Depth> ParseDepth(const RenderOptions& o);
SampleType OutputSampleType(const RenderOptions& o, const InputSource& input, Depth render_depth,
                            std::vector<std::string>* notes);
void CheckOutputs(const RenderOptions& o, const RenderPlan& plan, SampleType sample_type);

// The planning, in render_planning.cpp.
void PlanLoopFrames(const RenderOptions& o, RenderPlan* plan);
// The file frame n is written to.
std::string OutputPath(const RenderOptions& o, const RenderPlan& plan, std::int64_t n);
// The output files' frame: windows, metadata and colour tags.
FrameInfo OutputFrame(const RenderOptions& o, const InputSource& input, const RenderPlan& plan);
// The sound a video output carries, from its first frame `first` on.
struct SoundPlan {
  std::string path;  // empty: none
  double start = 0.0;
  std::string note;  // what a user should know about it, or empty
};
SoundPlan PlanSound(const RenderOptions& o, const InputSource& input, const RenderPlan& plan,
                    std::int64_t first);
// Every check and the whole plan, before the first frame.
CheckedRender CheckRender(const RenderOptions& o);
// The input the options name, opened at the render's depth and layer.
std::shared_ptr<InputSource> OpenInputOf(const RenderOptions& o);
// The same checks and plan for an input already open (the preview keeps
// its footage open while its settings change): `opened` must be what
// OpenInputOf(o) gives.
CheckedRender CheckRender(const RenderOptions& o, std::shared_ptr<InputSource> opened);
// Renders what was checked: every frame of the plan, written as `render`
// writes them. `quiet` says nothing on the terminal (the notes, the files
// written); with `encoded`, a picture's file is made there in memory
// instead (the preview's frames, one at a time).
int RunCheckedRender(const RenderOptions& o, CheckedRender& checked, bool quiet,
                     std::string* encoded = nullptr);

}  // namespace cli
