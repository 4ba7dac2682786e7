// Small facts about file paths that the command's parts share.
#pragma once

#include <string>

namespace cli {

// Whether anything (a file, a folder) is at the path.
bool Exists(const std::string& path);
// The path's extension in lower case, without the dot; empty when none.
std::string Extension(const std::string& path);
// The folder that holds the path ("." for a bare name).
std::string Directory(const std::string& path);
// A hidden temporary beside the path with the same extension: written first
// and renamed into place, so the output appears whole or not at all.
std::string TemporaryBeside(const std::string& path);

}  // namespace cli
