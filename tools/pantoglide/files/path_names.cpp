// Path helpers for the command.
#include "files/path_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

namespace cli {

// Works on the text of slash-separated paths, apart from this check, which asks the file system
// and follows symbolic links, so a dangling link counts as absent.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

namespace {
std::size_t LastSlash(const std::string& path) { return path.find_last_of('/'); }
}  // namespace

std::string Extension(const std::string& path) {
  const std::size_t slash = LastSlash(path);
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "shots.v2/plate" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string Directory(const std::string& path) {
  const std::size_t slash = LastSlash(path);
  if (slash == std::string::npos) return ".";
  // A slash at index 0 is the root itself, where substr would give an empty folder.
  return slash == 0 ? "/" : path.substr(0, slash);
}

Placed MoveIntoPlace(const std::string& temporary, const std::string& path, bool replace) {
  if (replace)
    return std::rename(temporary.c_str(), path.c_str()) == 0 ? Placed::kPlaced : Placed::kFailed;
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    return Placed::kPlaced;
  }
  if (errno == EEXIST) return Placed::kAlreadyThere;
  if (errno != EINVAL && errno != ENOSYS) return Placed::kFailed;
  // A file system without the exclusive rename: a hard link is made only
  // where nothing is, and the temporary's name is then let go.
  if (::link(temporary.c_str(), path.c_str()) == 0) {
    ::unlink(temporary.c_str());
    return Placed::kPlaced;
  }
  if (errno == EEXIST) return Placed::kAlreadyThere;
  // Nor links (FAT, some network shares): checked, then renamed.
  if (Exists(path)) return Placed::kAlreadyThere;
  return std::rename(temporary.c_str(), path.c_str()) == 0 ? Placed::kPlaced : Placed::kFailed;
}

std::string MachineName() {
  char name[256] = {};
  if (::gethostname(name, sizeof(name) - 1) != 0 || name[0] == 0) return "host";
  // Only what a file name takes plainly: letters, digits and '_' (a
  // dot or a dash would blur the name's parts).
  std::string plain;
  for (const char* c = name; *c != 0 && plain.size() < 32; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    if (*c == '.') break;
    plain += std::isalnum(u) ? *c : '_';
  }
  return plain.empty() ? "host" : plain;
}

std::string TemporaryBeside(const std::string& path) {
  const std::size_t slash = LastSlash(path);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The machine and the process writing it, so that a later render can
  // tell one its writer left (files/held_temporary.h).
  const std::string tail =
      ".partial-" + MachineName() + "-" + std::to_string(::getpid()) + "." + Extension(path);
  // A long output name leaves the temporary's room: ".", the name, the
  // tail. Its end, where a sequence's frame number is, is what is kept, so
  // that frames rendered at once never share a temporary.
  if (1 + name.size() + tail.size() > kLongestFileName) {
    name.erase(0, 1 + name.size() + tail.size() - kLongestFileName);
  }
  return Directory(path) + "/." + name + tail;
}

}  // namespace cli
