// `pantoglide demo`: a built-in test card moved in all four tiling modes.
#pragma once

#include <string>

namespace cli {
int RunDemo(const std::string& directory, int threads);
}  // namespace cli
