// SPDX-License-Identifier: MIT
#include "platform/env.h"

namespace platform {

// Answers from FileExists and FileSize alone: a path that exists is reported regular, readable and
// writable without a check, and a missing one is OK with cleared facts.
Status Env::LookUpFile(const std::string& path, FileFacts* facts) {
  *facts = FileFacts();
  if (!FileExists(path)) return Status::OK();
  facts->exists = facts->regular = true;
  facts->readable = facts->writable = true;
  return FileSize(path, &facts->size);
}

Status Env::FindEveryCase(const std::string& path,
                          std::vector<std::string>* paths) {
  paths->clear();
  FileFacts facts;
  RETURN_IF_ERROR(LookUpFile(path, &facts));
  // Only the spelling given is looked up, so the list holds one path or none.
  if (facts.exists) paths->push_back(path);
  return Status::OK();
}

}  // namespace platform
