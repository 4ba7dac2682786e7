// `pantoglide render`: renders an image, a sequence of frames or a video,
// by the effect's core (or, with --engine module, through the built plug-in).
#pragma once

#include <optional>
#include <string>

#include "core_names.h"
#include "files/frame.h"
#include "options/option_parsing.h"
#include "options/render_help.h"
#include "vocabulary/param_table.h"

namespace cli {

struct RenderOptions {
  std::string input;
  std::string output;
  // Each a number, or keys VALUE@TIME[:KIND],... (keyframe_parsing.h).
  std::string distance = DefaultText(Setting::kDistance);
  std::string direction = DefaultText(Setting::kDirection);
  std::optional<std::string> speed;
  std::string tiling = DefaultText(Setting::kTiling);
  std::string fps;                 // empty: the input video's rate, or 24
  std::optional<long long> frame;  // one frame; default 0 (or the footage's own frames)
  std::string frames;              // "A-B"; empty for one frame, or the footage's own
  long long input_offset = 0;      // output frame N shows input frame N + offset
  // The frame whose time is 0; default: footage's first frame, else 0.
  std::optional<long long> start_frame;
  int jobs = 0;              // 0: one per core for a sequence or video, 1 for a picture
  std::optional<int> depth;  // 8, 16 or 32; default: the input file's
  std::string output_type;   // "8", "16", "half" or "float"; empty: the input's
  std::string layer;         // the input's channel layer; empty: RGBA
  std::string pipeline = "smart";
  std::string engine = "core";  // or "module": the built plug-in, called as the host calls it
  std::string region;
  std::string downsample;
  int threads = 0;  // 0: all cores (1 for a video with --jobs left to choose)
  bool force = false;
  bool resume = false;  // render only the frames whose files are not there yet
  std::string module;
  std::optional<double> loop;
  // Motion blur: the shutter's angle and phase in whole degrees of a frame,
  // and the renders averaged per frame.
  bool motion_blur = false;
  std::string shutter_angle = DefaultText(Setting::kShutterAngle);
  std::string shutter_phase = DefaultText(Setting::kShutterPhase);
  std::string samples = DefaultText(Setting::kSamples);
  // Outputs: what formats without alpha show ("black", "white", "#RRGGBB"
  // or "R,G,B"), and how videos are encoded.
  std::string background = "black";
  // Colour: the input's and the output's spaces (empty: by the files'
  // tags and formats), an OpenColorIO configuration file, or no conversion.
  std::string input_space, output_space, ocio_config;
  // Or the output through a display's view of the configuration (empty:
  // its default display, or that display's default view).
  std::string display, view;
  bool keep_values = false;
  int crf = 16;
  std::string preset = "medium";
  std::string prores = "4444";
  int gif_width = 0;
  // EXR and TIFF compression (empty: the input's, when it is the same format).
  std::string compression;
  // A video output's sound: empty for the input video's own, "none", or a
  // file whose audio to take; and where in it the first frame begins, in
  // seconds (empty: that frame's time in the input video, or its time in
  // the render for other inputs).
  std::string sound, sound_start;
  // Set by `farm`: a missing output folder is made when the jobs are
  // submitted, so it is no error (and a dry run needs none).
  bool output_folder_made_later = false;
  // Set by `preview`: PNG pictures are stored uncompressed, for a frame
  // looked at at once (the same pixels, a larger file made in a fraction
  // of the time).
  bool uncompressed = false;
};

int RunRender(const RenderOptions& options);

// What a render will make, found by the checks RunRender makes before it
// loads the module (each problem a CliError that names it).
struct RenderOutline {
  FrameRange range;
  FrameRate rate;
  bool video = false;
  std::string sound;                      // the file whose audio the video carries
  double sound_start = 0.0;               // where in it the first frame begins
  std::string input_space, output_space;  // the colour spaces, as resolved
  std::string display, view;              // the display and view shown through, if any
  Depth depth = Depth::k8;
  // Whether the frames go through the built plug-in, which needs its module.
  bool through_module = false;
};
RenderOutline OutlineRender(const RenderOptions& options);

}  // namespace cli
