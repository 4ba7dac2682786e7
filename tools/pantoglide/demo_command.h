// `pantoglide demo`: a built-in test card moved in all four tiling modes.
#pragma once

#include <string>

namespace cli {
int RunDemo(const std::string& directory, const std::string& module_path, int threads);
}  // namespace cli
