// What every sub-command shares: the loaded module with the effect applied
// through the test host, and Ctrl-C handling.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "test_host/test_host.h"

namespace cli {

struct Session {
  std::unique_ptr<test_host::LoadedModule> module;
  std::unique_ptr<test_host::TestHost> host;
};

// Loads the module (the one built beside the command when `path` is empty)
// and applies the effect with `threads` iteration threads (0: all cores).
Session OpenSession(const std::string& path, int threads);

// The module path used when none is given.
std::string DefaultModulePath();

// Set by Ctrl-C (or SIGTERM) once CatchInterrupts has run; long jobs stop
// between frames.
std::atomic<bool>& Interrupted();
void CatchInterrupts();

}  // namespace cli
