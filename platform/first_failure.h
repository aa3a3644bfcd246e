// SPDX-License-Identifier: MIT
// Several steps that must all be tried (closing every file, say), of which
// the first failure is the one to report.
#ifndef PLATFORM_FIRST_FAILURE_H_
#define PLATFORM_FIRST_FAILURE_H_

#include <initializer_list>

#include "platform/status.h"

namespace platform {

// The first result that is not OK, in the order given; OK when all are. The
// elements of a braced list are worked out from left to right, so
// FirstFailure({status, a.Close(), b.Close()}) closes both files in turn.
inline Status FirstFailure(std::initializer_list<Status> results) {
  for (const Status& s : results) {
    if (!s.ok()) return s;
  }
  return Status::OK();
}

}  // namespace platform

#endif  // PLATFORM_FIRST_FAILURE_H_
