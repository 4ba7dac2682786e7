#include "files/held_temporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>
#include <vector>

#include "files/path_names.h"

namespace cli {

namespace {

// A writer not seen changing its temporary for this long is gone.
constexpr std::time_t kStaleSeconds = 10 * 60;

// Whether the name still names the open file (no one removed or replaced
// it meanwhile).
bool NamesFile(const std::string& path, int fd, struct stat* held) {
  struct stat named {};
  return ::fstat(fd, held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held->st_dev == named.st_dev && held->st_ino == named.st_ino;
}

// What a temporary's name says: the output's file name, and the machine
// and process that wrote it (".NAME.partial-HOST-PID.EXT").
struct TemporaryName {
  std::string output, host;
  long pid = 0;
};
bool ParseTemporary(const std::string& name, TemporaryName* parsed) {
  const std::size_t tail = name.rfind(".partial-");
  if (name.size() < 2 || name[0] != '.' || tail == std::string::npos || tail < 2) return false;
  const std::size_t dot = name.find('.', tail + 9);
  const std::size_t dash = name.rfind('-', dot);
  if (dot == std::string::npos || dash == std::string::npos || dash < tail + 9) return false;
  const std::string pid = name.substr(dash + 1, dot - dash - 1);
  if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos)
    return false;
  parsed->output = name.substr(1, tail - 1);
  parsed->host = name.substr(tail + 9, dash - tail - 9);
  parsed->pid = std::stol(pid);
  return true;
}

}  // namespace

HeldTemporary::HeldTemporary(const std::string& output) : path_(TemporaryBeside(output)) {
  // Locked before anything is written, and checked to be the file at the
  // name once locked: a cleaner that removed it first leaves no doubt.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;  // the writer's own open names the reason
    struct stat held {};
    if (::flock(fd, LOCK_EX) != 0) {
      fd_ = fd;  // a file system without locks: written all the same
      return;
    }
    if (NamesFile(path_, fd, &held)) {
      fd_ = fd;
      return;
    }
    ::close(fd);
  }
}

HeldTemporary::~HeldTemporary() {
  if (fd_ < 0) return;
  // However the writer ended, its temporary goes: renamed into place it is
  // no longer at the name; otherwise what is there is removed while still
  // locked, if it is the file this object made.
  struct stat held {};
  if (NamesFile(path_, fd_, &held)) ::unlink(path_.c_str());
  ::close(fd_);
}

int RemoveLeftTemporaries(const std::string& folder,
                          const std::function<bool(const std::string&)>& of_output) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::pair<std::string, TemporaryName>> candidates;
  for (const dirent* entry; (entry = ::readdir(dir)) != nullptr;) {
    TemporaryName parsed;
    if (ParseTemporary(entry->d_name, &parsed) && of_output(parsed.output)) {
      candidates.emplace_back(entry->d_name, parsed);
    }
  }
  ::closedir(dir);
  const std::string here = MachineName();
  int removed = 0;
  for (const auto& [name, parsed] : candidates) {
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // Held by its writer: being written. A file system that takes no
    // locks tells nothing: left alone.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool writer_gone =
        parsed.host == here && ::kill(static_cast<pid_t>(parsed.pid), 0) != 0 && errno == ESRCH;
    struct stat held {};
    if (free && NamesFile(path, fd, &held) && S_ISREG(held.st_mode) &&
        (writer_gone || std::time(nullptr) - held.st_mtime > kStaleSeconds) &&
        ::unlink(path.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace cli
