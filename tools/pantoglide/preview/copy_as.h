// "Copy as": what the preview shows, as the lines that make it elsewhere:
// the `pantoglide render` command (the same frame, byte for byte), the
// Python module's call, and the frei0r filter's values for ffmpeg and melt.
// Each is made from the tables the command, the module and the filter read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rendering/render_command.h"

namespace cli {

struct CopyAsLines {
  std::string render;  // pantoglide render INPUT OUTPUT --frame N ...
  std::string python;  // pantoglide.render(picture, ...)
  std::string ffmpeg;  // ffmpeg -i INPUT -vf "...frei0r=..." OUTPUT
  std::string melt;    // melt INPUT -filter frei0r.pantoglide ...
  // What a line cannot carry (keys in frei0r values, a draft in Python).
  std::vector<std::string> notes;
};

// The lines for the frame that `o` renders; `seconds` is its time, `fps`
// the render's rate, `output` the file the render line writes.
CopyAsLines CopyAs(const RenderOptions& o, double seconds, double fps, const std::string& output);

// The command-line options that differ from the render's defaults, in the
// table's order, as a shell takes them.
std::vector<std::string> RenderArguments(const RenderOptions& o);

}  // namespace cli
