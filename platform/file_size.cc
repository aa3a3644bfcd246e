// SPDX-License-Identifier: MIT
#include "platform/env.h"
#include "platform/first_failure.h"

namespace platform {

// Opens the file read-only to ask its length; Close runs even when Size fails, whose error then
// wins.
Status Env::FileSize(const std::string& path, uint64_t* size) {
  std::unique_ptr<RandomAccessFile> file;
  RETURN_IF_ERROR(OpenRandomAccess(path, AccessMode::kReadOnly, &file));
  return FirstFailure({file->Size(size), file->Close()});
}

}  // namespace platform
