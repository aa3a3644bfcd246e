#include "platform/env.h"

namespace platform {

Status Env::FileSize(const std::string& path, uint64_t* size) {
  std::unique_ptr<RandomAccessFile> file;
  RETURN_IF_ERROR(OpenRandomAccess(path, AccessMode::kReadOnly, &file));
  Status s = file->Size(size);
  Status c = file->Close();
  RETURN_IF_ERROR(s);
  return c;
}

}  // namespace platform
