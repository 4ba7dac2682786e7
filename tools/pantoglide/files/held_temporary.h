// The temporaries outputs are written into before they are renamed into
// place, held locked by their writer, so that one a killed render left
// (SIGKILL, a farm node's death) is told from one being written and
// removed by the next render of the same output.
#pragma once

#include <functional>
#include <string>

namespace cli {

// A temporary beside the path (TemporaryBeside), created empty and locked
// for as long as this object lives; the writer renames it into place, and
// whatever is left of it goes with this object.
class HeldTemporary {
 public:
  explicit HeldTemporary(const std::string& output);
  ~HeldTemporary();
  HeldTemporary(const HeldTemporary&) = delete;
  HeldTemporary& operator=(const HeldTemporary&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// Removes the temporaries in `folder` of the outputs `of_output` accepts
// (given each output's file name, without the folder) that their writers
// left: those no process holds and whose writer, named in them, is no
// process of this machine, or that have not changed for ten minutes (a
// writer on another machine of a file system that does not share locks).
// Says how many it removed.
int RemoveLeftTemporaries(const std::string& folder,
                          const std::function<bool(const std::string&)>& of_output);

}  // namespace cli
