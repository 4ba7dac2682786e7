/*
 * Scores each candidate with a one-row Levenshtein table and returns the nearest, or an empty
 * string when even that one is too far off.
 */
#include "suggest.h"

#include <algorithm>

namespace cli {

namespace {

// Levenshtein distance: insertions, deletions and substitutions.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // Here row[j] is still the previous row's value, row[j - 1] is already this row's, and
      // diagonal is the previous row's at j - 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string Closest(const std::string& typed, const std::vector<std::string>& candidates) {
  std::string best;
  std::size_t best_distance = 0;
  for (const std::string& candidate : candidates) {
    const std::size_t distance = EditDistance(typed, candidate);
    // The strict comparison keeps the earlier of two equally near candidates.
    if (best.empty() || distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  // A third of the word may be wrong, and at least one letter.
  const std::size_t allowed = std::max<std::size_t>(1, typed.size() / 3);
  // Seven typed letters allow two edits.
  return best_distance <= allowed ? best : "";
}

}  // namespace cli
