// Module loading for the command, and the Ctrl-C flag.
#include "session.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

#include "cli_error.h"
#include "image_files.h"

namespace cli {

namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) { interrupted.store(true); }

std::string ExecutableDirectory() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return ".";
  const std::string path(buffer, static_cast<std::size_t>(n));
  return path.substr(0, path.find_last_of('/'));
}

}  // namespace

std::atomic<bool>& Interrupted() { return interrupted; }

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

std::string DefaultModulePath() {
  const std::string beside = ExecutableDirectory() + "/" + ZQ_MODULE_FILE_NAME;
  if (Exists(beside)) return beside;
  return ZQ_BUILT_MODULE;
}

Session OpenSession(const std::string& path, int threads) {
  const std::string module_path = path.empty() ? DefaultModulePath() : path;
  if (!Exists(module_path)) throw CliError(module_path + ": no such module");
  Session session;
  std::string error;
  session.module = standalone_host::LoadedModule::Load(module_path, &error);
  if (!session.module) throw CliError(error);
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  session.host = std::make_unique<standalone_host::StandaloneHost>(
      session.module->entries(), standalone_host::HostOptions{threads, false});
  if (!session.host->Apply(&error)) throw CliError(module_path + ": " + error);
  return session;
}

}  // namespace cli
