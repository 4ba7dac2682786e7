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
int Guarded(const std::atomic<bool>& interrupted, Run run) {
  CatchInterrupts();
  Messages();  // before any frame is read (cli_error.h)
  // Read after the signals are ours: a Ctrl-C before lands in the
  // command's flag, one after in ours.
  if (interrupted.load()) Interrupted().store(true);
  return ReportingErrors(run);
}

constexpr CommandEntries kEntries{
    [](const RenderOptions& o, const std::atomic<bool>& interrupted) {
      return Guarded(interrupted, [&] { return RunRender(o); });
    },
    [](const RenderOptions& render, const FarmOptions& farm, const std::atomic<bool>& interrupted) {
      return Guarded(interrupted, [&] { return RunFarm(render, farm); });
    },
    [](const std::string& target, const std::atomic<bool>& interrupted) {
      return Guarded(interrupted, [&] { return RunFarmStatus(target); });
    },
    [](const std::string& dir, int threads, const std::atomic<bool>& interrupted) {
      return Guarded(interrupted, [&] { return RunDemo(dir, threads); });
    },
    [](const std::string& ocio_config, const std::atomic<bool>& interrupted) {
      return Guarded(interrupted, [&] { return RunColours(ocio_config); });
    },
    [](const PreviewOptions& options, const std::atomic<bool>& interrupted) {
      return Guarded(interrupted, [&] { return RunPreview(options); });
    },
};

}  // namespace
}  // namespace cli

extern "C" __attribute__((visibility("default"))) const cli::CommandEntries*
pantoglide_command_entries() {
  return &cli::kEntries;
}
