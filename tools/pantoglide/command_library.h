// The sub-commands that read and write files (render, farm, demo, preview) live in a
// library of their own, loaded only when one of them runs: it links
// OpenImageIO and, through it, some two hundred shared libraries, which
// `pantoglide --version`, `--help` and `info` should not wait for.
#pragma once

#include <atomic>
#include <string>

#include "farm/farm_command.h"
#include "preview/preview_command.h"
#include "rendering/render_command.h"

namespace cli {

// Each entry reports its own errors (one line on stderr) and returns the
// command's exit status. `interrupted` is the command's own flag, which
// Ctrl-C sets until the library takes over the signals: the library reads
// it only after that, so a Ctrl-C while the library loads is not lost.
struct CommandEntries {
  int (*render)(const RenderOptions& options, const std::atomic<bool>& interrupted);
  int (*farm)(const RenderOptions& render, const FarmOptions& farm,
              const std::atomic<bool>& interrupted);
  int (*farm_status)(const std::string& target, const std::atomic<bool>& interrupted);
  int (*demo)(const std::string& dir, int threads, const std::atomic<bool>& interrupted);
  int (*colours)(const std::string& ocio_config, const std::atomic<bool>& interrupted);
  int (*preview)(const PreviewOptions& options, const std::atomic<bool>& interrupted);
};

// The library's file name, beside the module: bin/../lib/pantoglide/ when
// installed, beside the command in the build.
inline constexpr const char* kCommandLibraryFileName = "pantoglide_commands.so";
inline constexpr const char* kCommandEntriesSymbol = "pantoglide_command_entries";

// Loads the library once and returns its entries; a CliError names what
// could not be loaded.
const CommandEntries& LoadCommandLibrary();

}  // namespace cli
