// SPDX-License-Identifier: MIT
// The name a mistyped word was most likely meant to be, for the "did you
// mean" of an unknown option, command or control-file key.
#ifndef MAINT_CONFIG_NEAREST_NAME_H_
#define MAINT_CONFIG_NEAREST_NAME_H_

#include <string>
#include <vector>

namespace maint {

// The number of letters to insert, delete or change to turn `a` into `b`.
size_t EditDistance(const std::string& a, const std::string& b);

// The name nearest to `word`, compared without regard to case, when it is
// close: at most one edit in three letters of the name and three in all.
// Empty when none is that close.
std::string NearestName(const std::string& word,
                        const std::vector<std::string>& names);

}  // namespace maint

#endif  // MAINT_CONFIG_NEAREST_NAME_H_
