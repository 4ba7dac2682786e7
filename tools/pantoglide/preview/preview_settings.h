// What the preview page asks a frame for: the effect's controls as the
// page's fields hold them (numbers, or keys as the command line takes
// them), the frame, the draft resolution and the display's view. They
// become the render's own options, so a value means what it means to
// `pantoglide render` and is refused with the same words.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "rendering/render_command.h"

namespace cli {

struct PreviewSettings {
  std::int64_t frame = 0;
  // Each control's text, keyed by the settings' keys ("distance",
  // "shutter_angle"); a control not given keeps the command line's value.
  std::map<std::string, std::string> controls;
  bool motion_blur = false;
  int draft = 1;  // 1 full resolution, 2 or 4: the host's ½ and ¼ drafts
  std::string display, view;
};

// The page's query parameters as settings. Throws a CliError naming a
// parameter it does not know, or a frame or draft that is not one.
PreviewSettings ParsePreviewQuery(const std::multimap<std::string, std::string>& query);

// The command line's options with the settings in place: the render of
// one frame, which `render` would make of the same options.
RenderOptions ApplySettings(const RenderOptions& base, const PreviewSettings& settings);

// The settings as the page starts with them: the command line's.
PreviewSettings StartingSettings(const RenderOptions& base);

// One text that differs whenever the rendered frame may (the cache's key).
std::string CacheKey(const PreviewSettings& settings);

}  // namespace cli
