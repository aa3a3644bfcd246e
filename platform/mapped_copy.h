// SPDX-License-Identifier: MIT
// Copying into a shared mapping of a file without dying of it.
#ifndef PLATFORM_MAPPED_COPY_H_
#define PLATFORM_MAPPED_COPY_H_

#include <cstddef>
#include <cstdint>

#include "platform/env.h"

namespace platform {

// Copies each of `count` pieces into `mapped`, a shared mapping of a file whose
// first byte is the file's byte `from`. A page that cannot be read in (an I/O
// error of the disk, or the file cut short by another program since it was
// mapped) is told by SIGBUS, which would end the program; while the pieces
// are copied it ends only the copy. Returns how many pieces were copied
// whole: fewer than all when the copy was stopped so.
size_t CopyIntoMapping(char* mapped, uint64_t from,
                       const RandomAccessFile::Piece* pieces, size_t count);

}  // namespace platform

#endif  // PLATFORM_MAPPED_COPY_H_
