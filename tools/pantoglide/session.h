// What every sub-command shares: the loaded module with the effect applied
// through the standalone host, and Ctrl-C handling.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "cli_error.h"
#include "standalone_host/standalone_host.h"

namespace cli {

struct Session {
  // Loaded only for renders through the built module (--engine module, and
  // what only the host's extents give); the core needs neither.
  std::unique_ptr<standalone_host::LoadedModule> module;
  std::unique_ptr<standalone_host::StandaloneHost> host;
  int threads = 1;  // each frame's: the host's iteration threads, the core's bands
};

// How many processors this process may run on (its affinity's, which a
// farm's scheduler or a container narrows; else the machine's).
int ProcessorsForThisProcess();

// A session of the core alone, with `threads` threads a frame (0: all the
// processors this process may run on).
Session CoreSession(int threads);

// Loads the module (the one built beside the command when `path` is empty)
// and applies the effect with `threads` iteration threads (0: all the
// processors this process may run on).
Session OpenSession(const std::string& path, int threads);

// The module path used when none is given.
std::string DefaultModulePath();

// The running command's own file, as an absolute path (empty if unknown).
std::string CommandPath();

// Opens /dev/null where the command was started with stdin, stdout or
// stderr closed (`>&-`), so that the pipes and files it opens later never
// take those numbers: ffmpeg's output pipe on fd 1 was closed again in the
// child as the parent's end.
void KeepStandardDescriptorsOpen();

// Has Ctrl-C, SIGTERM or SIGHUP set Interrupted() (cli_error.h).
void CatchInterrupts();

}  // namespace cli
