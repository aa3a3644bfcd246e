// SPDX-License-Identifier: MIT
#include "platform/env.h"

namespace platform {

// Relies on FileExists and FileSize alone: a missing path is OK with default facts, and access is
// assumed, not tested.
Status Env::LookUpFile(const std::string& path, FileFacts* facts) {
  *facts = FileFacts();
  if (!FileExists(path)) return Status::OK();
  facts->exists = facts->regular = true;
  facts->readable = facts->writable = true;
  return FileSize(path, &facts->size);
}

}  // namespace platform
