// The DOS services both programs use: files named by DOS paths, record files,
// text files, the printer and the clock. PosixEnv is the one real
// implementation; FakeEnv keeps files in memory for unit tests.
#ifndef PLATFORM_ENV_H_
#define PLATFORM_ENV_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/status.h"

namespace platform {

// A file opened for reading and writing at byte offsets. It is opened on an
// existing file only; files that are created are WritableFiles.
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;

  // Reads up to n bytes at offset into *result; fewer at the end of the file.
  virtual Status ReadAt(uint64_t offset, size_t n, std::string* result) = 0;
  // Writes all of data at offset, extending the file as needed.
  virtual Status WriteAt(uint64_t offset, const std::string& data) = 0;
  virtual Status Size(uint64_t* size) = 0;
  // Cuts the file back to size bytes.
  virtual Status Truncate(uint64_t size) = 0;
  virtual Status Close() = 0;
};

// A sequential output stream: a created or appended file, or the printer.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual Status Append(const std::string& data) = 0;
  virtual Status Close() = 0;
};

struct LocalTime {
  int year = 0;    // e.g. 1991
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 59
};

enum class AccessMode { kReadOnly, kReadWrite };

class Env {
 public:
  virtual ~Env() = default;

  // True only for a regular file (a link to one counts): the DOS directory
  // search for a normal file.
  virtual bool FileExists(const std::string& path) = 0;

  virtual Status OpenRandomAccess(const std::string& path, AccessMode mode,
                                  std::unique_ptr<RandomAccessFile>* file) = 0;
  // Creates the file, or empties it when it exists.
  virtual Status CreateWritable(const std::string& path,
                                std::unique_ptr<WritableFile>* file) = 0;
  // Opens the file for appending; it is created when it does not exist.
  virtual Status OpenAppendable(const std::string& path,
                                std::unique_ptr<WritableFile>* file) = 0;
  virtual Status ReadWholeFile(const std::string& path,
                               std::string* contents) = 0;
  // The system's print spooler; what is appended is printed on Close.
  virtual Status OpenPrinter(const std::string& device,
                             std::unique_ptr<WritableFile>* printer) = 0;

  virtual LocalTime Now() = 0;

  // The length of a regular file, without opening it where the platform
  // can tell it from the directory (a failure for a missing file or a
  // directory). The default opens the file, takes its length and closes it.
  virtual Status FileSize(const std::string& path, uint64_t* size);

  // True when the directory part of the path exists (or there is none):
  // tells DOS's "path not found" from "file not found" for a file that
  // could not be opened. The default knows no directories and says true.
  virtual bool ParentDirectoryExists(const std::string& path) {
    (void)path;
    return true;
  }
};

// The process-wide POSIX environment. Never deleted.
Env* DefaultEnv();

}  // namespace platform

#endif  // PLATFORM_ENV_H_
