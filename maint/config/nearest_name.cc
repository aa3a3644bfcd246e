// SPDX-License-Identifier: MIT
#include "maint/config/nearest_name.h"

#include <algorithm>

#include "board/ascii_upper.h"

namespace maint {

// Only one row of the distance table is kept: after round i, row[j] is the distance from the first
// i letters of a to the first j letters of b.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is saved before it is overwritten, because the next column needs it as its
      // diagonal.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string NearestName(const std::string& word,
                        const std::vector<std::string>& names) {
  const std::string upper = board::AsciiUpper(word);
  std::string best;
  // One more than the most edits allowed. The strict comparison below keeps the earlier of two
  // equally near names.
  size_t best_distance = 4;
  for (const std::string& name : names) {
    const size_t d = EditDistance(upper, board::AsciiUpper(name));
    // -v is -V, whatever the length: a word that differs only in case.
    if (d < best_distance && (d == 0 || d * 3 <= name.size())) {
      best_distance = d;
      best = name;
    }
  }
  return best;
}

}  // namespace maint
