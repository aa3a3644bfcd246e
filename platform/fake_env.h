// In-memory Env and Console for unit tests.
#ifndef PLATFORM_FAKE_ENV_H_
#define PLATFORM_FAKE_ENV_H_

#include <map>
#include <string>

#include "platform/console.h"
#include "platform/env.h"

namespace platform {

// Files live in a map keyed by the path with "\" as "/" and upper-cased, so
// lookups are case-blind like the real platform.
class FakeEnv : public Env {
 public:
  static std::string Key(const std::string& path);

  void SetFile(const std::string& path, const std::string& contents) {
    files_[Key(path)] = contents;
  }
  bool HasFile(const std::string& path) const {
    return files_.count(Key(path)) != 0;
  }
  const std::string& File(const std::string& path) { return files_[Key(path)]; }
  void RemoveFile(const std::string& path) { files_.erase(Key(path)); }

  LocalTime now;
  // What OpenPrinter's printer received, closed jobs appended.
  std::string printed;

  bool FileExists(const std::string& path) override;
  Status OpenRandomAccess(const std::string& path, AccessMode mode,
                          std::unique_ptr<RandomAccessFile>* file) override;
  Status CreateWritable(const std::string& path,
                        std::unique_ptr<WritableFile>* file) override;
  Status OpenAppendable(const std::string& path,
                        std::unique_ptr<WritableFile>* file) override;
  Status ReadWholeFile(const std::string& path, std::string* contents) override;
  Status OpenPrinter(const std::string& device,
                     std::unique_ptr<WritableFile>* printer) override;
  LocalTime Now() override { return now; }
  Status FileSize(const std::string& path, uint64_t* size) override;
  // A directory exists when a file lies in it (or in one below it).
  bool ParentDirectoryExists(const std::string& path) override;

 private:
  std::map<std::string, std::string> files_;
};

// Records what was shown; keys come from a queue ('N' when it runs out).
class FakeConsole : public Console {
 public:
  std::string screen;
  std::string keys;

  void Write(const std::string& cp437) override { screen += cp437; }
  void WriteUntrusted(const std::string& cp437) override { screen += cp437; }
  void ClearScreen() override { screen += "<CLS>"; }
  void SetColor(int foreground, int background) override {
    screen += "<C" + std::to_string(foreground) + "," +
              std::to_string(background) + ">";
  }
  int WaitKey() override {
    if (keys.empty()) return 'N';
    int key = static_cast<unsigned char>(keys[0]);
    keys.erase(0, 1);
    return key;
  }
};

}  // namespace platform

#endif  // PLATFORM_FAKE_ENV_H_
