// The closest valid word to a mistyped one, for "did you mean" hints.
#pragma once

#include <string>
#include <vector>

namespace cli {

// The candidate nearest to `typed` by edit distance, or "" when none is
// near enough to be a likely typo.
std::string Closest(const std::string& typed, const std::vector<std::string>& candidates);

}  // namespace cli
