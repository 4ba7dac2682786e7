// Renders a fixed set of scenarios through a module and prints one digest
// line per scenario, so that builds on different platforms can be compared.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "scenarios.h"
#include "standalone_host/standalone_host.h"
#include "standalone_host/test_pictures.h"

using conformance::Depth;
using conformance::Scenario;
using conformance::Scenarios;

// Loads the module named by the sole argument, applies it in a host and sends each scenario down
// the smart or the single-call path, printing its result to stdout. Setup errors go to stderr and
// end the run, whereas a failed scenario is counted and the rest still render. The exit status is
// 2 for wrong usage, 1 for a failed setup or render, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: conformance MODULE\n");
    return 2;
  }
  std::string error;
  const auto module = standalone_host::LoadedModule::Load(argv[1], &error);
  if (!module) {
    std::fprintf(stderr, "conformance: %s\n", error.c_str());
    return 1;
  }
  standalone_host::StandaloneHost host(module->entries(), standalone_host::HostOptions{2});
  if (!host.Apply(&error)) {
    std::fprintf(stderr, "conformance: %s\n", error.c_str());
    return 1;
  }
  // Scenario requests point into this vector, so it has to outlive the loop.
  const std::vector<standalone_host::Image> layers = {
      standalone_host::MakePicture(61, 47, Depth::k8, 11),
      standalone_host::MakePicture(61, 47, Depth::k16, 11),
      standalone_host::MakePicture(61, 47, Depth::kFloat, 11)};
  int failures = 0;
  for (const Scenario& s : Scenarios(layers)) {
    const standalone_host::RenderResult r =
        s.smart ? host.RenderSmart(s.request) : host.RenderSingleCall(s.request);
    if (r.err != PF_Err_NONE) {
      std::printf("%s error %d\n", s.name.c_str(), static_cast<int>(r.err));
      ++failures;
      continue;
    }
    std::printf("%s %016" PRIx64 "\n", s.name.c_str(), standalone_host::Digest(r.output));
  }
  return failures == 0 ? 0 : 1;
}
