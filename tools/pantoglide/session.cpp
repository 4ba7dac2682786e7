// Module loading for the command, and the Ctrl-C flag.
#include "session.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "cli_error.h"
#include "files/path_names.h"

namespace cli {

namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) { interrupted.store(true); }

std::string ExecutableDirectory() {
  const std::string path = CommandPath();
  if (path.empty()) return ".";
  return path.substr(0, path.find_last_of('/'));
}

}  // namespace

std::string CommandPath() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  return n <= 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

std::atomic<bool>& Interrupted() { return interrupted; }

void KeepStandardDescriptorsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed terminal stops the render as Ctrl-C does, cleanly.
  sigaction(SIGHUP, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Past a size limit (ulimit -f) a write fails as on a full disk, and the
  // render says so and removes what it began, instead of being killed.
  signal(SIGXFSZ, SIG_IGN);
}

std::string DefaultModulePath() {
  // Found by the command's own location: beside it, where it is installed
  // (bin/ and lib/pantoglide/), or where the build puts both.
  const std::string here = ExecutableDirectory();
  const std::string candidates[] = {here + "/" + ZQ_MODULE_FILE_NAME,
                                    here + "/../lib/pantoglide/" + ZQ_MODULE_FILE_NAME,
                                    here + "/../../src/" + ZQ_MODULE_FILE_NAME};
  for (const std::string& candidate : candidates) {
    if (Exists(candidate)) return std::filesystem::weakly_canonical(candidate).string();
  }
  throw CliError(std::string("cannot find the effect module ") + ZQ_MODULE_FILE_NAME +
                 " beside the command or in ../lib/pantoglide/; give it with --module PATH");
}

int ProcessorsForThisProcess() {
  // The processors this process may run on: fewer than the machine's under
  // a scheduler's or a container's limits (Slurm binds a task to its own).
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return CPU_COUNT(&allowed);
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

Session CoreSession(int threads) {
  Session session;
  session.threads = threads <= 0 ? ProcessorsForThisProcess() : threads;
  return session;
}

Session OpenSession(const std::string& path, int threads) {
  // A bare file name means the file in the current folder, as users expect
  // of a path, not a search of the system's library folders.
  const std::string module_path = path.empty()                          ? DefaultModulePath()
                                  : path.find('/') == std::string::npos ? "./" + path
                                                                        : path;
  if (!Exists(module_path)) throw CliError(module_path + ": no such module");
  Session session;
  std::string error;
  session.module = standalone_host::LoadedModule::Load(module_path, &error);
  if (!session.module) throw CliError(error);
  if (threads <= 0) threads = ProcessorsForThisProcess();
  session.threads = threads;
  session.host = std::make_unique<standalone_host::StandaloneHost>(
      session.module->entries(), standalone_host::HostOptions{threads, false});
  if (!session.host->Apply(&error)) throw CliError(module_path + ": " + error);
  return session;
}

}  // namespace cli
