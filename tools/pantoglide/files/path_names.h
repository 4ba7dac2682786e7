// Small facts about file paths that the command's parts share.
#pragma once

#include <cstddef>
#include <string>

namespace cli {

// Whether anything (a file, a folder) is at the path.
bool Exists(const std::string& path);
// The path's extension in lower case, without the dot; empty when none.
std::string Extension(const std::string& path);
// The folder that holds the path ("." for a bare name).
std::string Directory(const std::string& path);
// A hidden temporary beside the path with the same extension: written first
// and renamed into place, so the output appears whole or not at all. Its
// name is the output's, shortened where it would pass what a file name
// holds, then the machine's and the process's (.NAME.partial-HOST-PID.EXT).
std::string TemporaryBeside(const std::string& path);
// This machine's name as temporaries carry it: its first part, in letters,
// digits and '_'.
std::string MachineName();

// The longest file name (a path's last part) the command writes: what
// file systems take (255 bytes).
inline constexpr std::size_t kLongestFileName = 255;

// A finished temporary renamed onto `path`. With `replace` false a file
// that is at `path` by then (another render's, written since this one
// checked) is kept: the temporary stays where it is and kAlreadyThere says
// so. Checked and moved in one step where the file system can.
enum class Placed { kPlaced, kAlreadyThere, kFailed };
Placed MoveIntoPlace(const std::string& temporary, const std::string& path, bool replace);

}  // namespace cli
