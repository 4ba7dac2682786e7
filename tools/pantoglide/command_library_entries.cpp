// The library's side: its entries, each a sub-command with the error
// handling main() gives the others.
#include "cli_error.h"
#include "colour/colour.h"
#include "command_library.h"
#include "demo_command.h"
#include "session.h"

namespace cli {
namespace {

// Takes over Ctrl-C (the library has its own flag) and turns errors into
// one line and an exit status.
template <typename Run>
int Guarded(bool interrupted, Run run) {
  CatchInterrupts();
  Messages();  // before any frame is read (cli_error.h)
  if (interrupted) Interrupted().store(true);
  return ReportingErrors(run);
}

constexpr CommandEntries kEntries{
    [](const RenderOptions& o, bool interrupted) {
      return Guarded(interrupted, [&] { return RunRender(o); });
    },
    [](const RenderOptions& render, const FarmOptions& farm, bool interrupted) {
      return Guarded(interrupted, [&] { return RunFarm(render, farm); });
    },
    [](const std::string& target, bool interrupted) {
      return Guarded(interrupted, [&] { return RunFarmStatus(target); });
    },
    [](const std::string& dir, int threads, bool interrupted) {
      return Guarded(interrupted, [&] { return RunDemo(dir, threads); });
    },
    [](const std::string& ocio_config, bool interrupted) {
      return Guarded(interrupted, [&] { return RunColours(ocio_config); });
    },
    [](const PreviewOptions& options, bool interrupted) {
      return Guarded(interrupted, [&] { return RunPreview(options); });
    },
};

}  // namespace
}  // namespace cli

extern "C" __attribute__((visibility("default"))) const cli::CommandEntries*
pantoglide_command_entries() {
  return &cli::kEntries;
}
