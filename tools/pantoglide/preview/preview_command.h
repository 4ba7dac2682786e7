// `pantoglide preview INPUT [render options]`: the effect on the footage in
// a browser page served on the loopback address, its controls made from
// the core's settings table, and the command line to take away.
#pragma once

#include "rendering/render_command.h"

namespace cli {

struct PreviewOptions {
  RenderOptions render;  // the footage and the starting values
  int port = 0;          // 0: a free one
};

// Serves the page until Ctrl-C; a CliError names what stops it starting.
int RunPreview(const PreviewOptions& options);

}  // namespace cli
