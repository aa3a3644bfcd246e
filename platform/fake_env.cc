// SPDX-License-Identifier: MIT
#include "platform/fake_env.h"

#include <cctype>
#include <cerrno>

namespace platform {

namespace {

// Keeps each file as a string in a map and hands out handles that read and write that string in
// place. The handles hold bare pointers into the map, whose values stay at one address while other
// entries come and go, so a handle must not be used once its file was removed or renamed, or its
// FakeEnv is gone. Writes show at once to other handles of the same path, with no sync needed; a
// sync only raises a shared counter. Temporary files own their string instead and keep a running
// total of bytes up to date.
class FakeRandomAccessFile : public RandomAccessFile {
 public:
  FakeRandomAccessFile(std::string* contents, int* syncs)
      : contents_(contents), syncs_(syncs) {}
  Status ReadAt(uint64_t offset, size_t n, std::string* result) override {
    // Reading at or past the end is OK with an empty result, and must not reach substr, which
    // throws for an offset beyond the size. A read across the end is cut: of 10 bytes, offset 8
    // and n 4 give 2.
    if (offset >= contents_->size()) {
      result->clear();
    } else {
      *result = contents_->substr(offset, n);
    }
    return Status::OK();
  }
  Status WriteAt(uint64_t offset, const std::string& data) override {
    // Grows the string first, as replace throws for an offset past the end. With 3 bytes held, 2
    // bytes written at offset 5 make it 7 long, and bytes 3 and 4 are zero.
    if (contents_->size() < offset + data.size()) {
      contents_->resize(offset + data.size(), '\0');
    }
    contents_->replace(offset, data.size(), data);
    return Status::OK();
  }
  Status Size(uint64_t* size) override {
    *size = contents_->size();
    return Status::OK();
  }
  Status Truncate(uint64_t size) override {
    contents_->resize(size);
    return Status::OK();
  }
  Status Sync() override {
    ++*syncs_;
    return Status::OK();
  }
  Status Close() override { return Status::OK(); }

 private:
  std::string* contents_;
  int* syncs_;
};

// A file of its own, in no directory.
class FakeTemporaryFile : public FakeRandomAccessFile {
 public:
  // The base gets the address of a member not yet constructed, which works because its constructor
  // only stores the pointer.
  FakeTemporaryFile(int* syncs, uint64_t* bytes)
      : FakeRandomAccessFile(&contents_, syncs), bytes_(bytes) {}
  // The total drops when the handle is destroyed, not when it is closed.
  ~FakeTemporaryFile() override { *bytes_ -= contents_.size(); }
  // The old size is taken out and the new one added, so overwriting bytes in place leaves the
  // total as it was.
  Status WriteAt(uint64_t offset, const std::string& data) override {
    *bytes_ -= contents_.size();
    Status s = FakeRandomAccessFile::WriteAt(offset, data);
    *bytes_ += contents_.size();
    return s;
  }
  Status Truncate(uint64_t size) override {
    *bytes_ -= contents_.size();
    Status s = FakeRandomAccessFile::Truncate(size);
    *bytes_ += contents_.size();
    return s;
  }

 private:
  std::string contents_;
  uint64_t* bytes_;
};

class FakeWritableFile : public WritableFile {
 public:
  FakeWritableFile(std::string* contents, int* syncs)
      : contents_(contents), syncs_(syncs) {}
  Status Append(const std::string& data) override {
    *contents_ += data;
    return Status::OK();
  }
  Status Sync() override {
    // Null for a printer, whose syncs are not counted.
    if (syncs_) ++*syncs_;
    return Status::OK();
  }
  Status Close() override { return Status::OK(); }

 private:
  std::string* contents_;
  int* syncs_;
};

}  // namespace

std::string FakeEnv::Key(const std::string& path) {
  std::string key = path;
  for (char& c : key) {
    if (c == '\\') c = '/';
    // toupper is undefined for negative values, which a plain char above 127 may have.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return key;
}

bool FakeEnv::FileExists(const std::string& path) { return HasFile(path); }

bool FakeEnv::ParentDirectoryExists(const std::string& path) {
  const std::string key = Key(path);
  const size_t slash = key.find_last_of('/');
  // A bare name lies in the current directory, which is taken to exist.
  if (slash == std::string::npos) return true;
  const std::string directory = key.substr(0, slash + 1);
  // The map is sorted, so if any key starts with the directory, the first one not below it does.
  // The slash stays in the prefix: "A/" must not match "AB.TXT".
  auto it = files_.lower_bound(directory);
  return it != files_.end() &&
         it->first.compare(0, directory.size(), directory) == 0;
}

Status FakeEnv::FileSize(const std::string& path, uint64_t* size) {
  auto it = files_.find(Key(path));
  if (it == files_.end()) {
    return Status::IOError("cannot read the length of", path, ENOENT);
  }
  *size = it->second.size();
  return Status::OK();
}

Status FakeEnv::CreateTemporary(const std::string&,
                                std::unique_ptr<RandomAccessFile>* file) {
  ++temporaries;
  file->reset(new FakeTemporaryFile(&syncs, &temporary_bytes));
  return Status::OK();
}

Status FakeEnv::OpenRandomAccess(const std::string& path, AccessMode,
                                 std::unique_ptr<RandomAccessFile>* file) {
  auto it = files_.find(Key(path));
  if (it == files_.end()) return Status::IOError("cannot open", path, ENOENT);
  file->reset(new FakeRandomAccessFile(&it->second, &syncs));
  return Status::OK();
}

Status FakeEnv::CreateWritable(const std::string& path,
                               std::unique_ptr<WritableFile>* file) {
  // Creates the entry or reuses it; an old file is emptied in place, so handles already open on it
  // stay valid.
  std::string& contents = files_[Key(path)];
  contents.clear();
  file->reset(new FakeWritableFile(&contents, &syncs));
  return Status::OK();
}

Status FakeEnv::OpenAppendable(const std::string& path,
                               std::unique_ptr<WritableFile>* file) {
  file->reset(new FakeWritableFile(&files_[Key(path)], &syncs));
  return Status::OK();
}

Status FakeEnv::ReadWholeFile(const std::string& path, std::string* contents) {
  auto it = files_.find(Key(path));
  if (it == files_.end()) return Status::IOError("cannot open", path, ENOENT);
  *contents = it->second;
  return Status::OK();
}

Status FakeEnv::OpenPrinter(const std::string&,
                            std::unique_ptr<WritableFile>* printer) {
  printer->reset(new FakeWritableFile(&printed, nullptr));
  return Status::OK();
}

Status FakeEnv::RemoveFile(const std::string& path) {
  if (files_.erase(Key(path)) == 0) {
    return Status::IOError("cannot remove", path, ENOENT);
  }
  // Forgets the inode, so that the next IdentifyFile works out a new one from the raised removal
  // count.
  inodes_.erase(Key(path));
  ++removals_[Key(path)];
  return Status::OK();
}

Status FakeEnv::IdentifyFile(const std::string& path, FileIdentity* id) {
  *id = FileIdentity();
  std::string key = Key(path);
  if (files_.count(key) == 0) {
    return Status::IOError("cannot look up", path, ENOENT);
  }
  // The same in every FakeEnv for the same path, and another once the
  // file was removed and made again.
  auto it = inodes_.find(key);
  if (it == inodes_.end()) {
    uint64_t inode = 14695981039346656037ull;
    for (char c : key) {
      inode ^= static_cast<unsigned char>(c);
      inode *= 1099511628211ull;
    }
    // Kept from the first lookup on. After two removals the inode is the hash of the key plus 2.
    it = inodes_.emplace(key, inode + removals_[key]).first;
  }
  // A drive letter names no other directory.
  if (key.size() >= 2 && key[1] == ':') key.erase(0, 2);
  id->hostPath = key;
  id->device = 1;
  id->inode = it->second;
  return Status::OK();
}

Status FakeEnv::RenameFile(const std::string& from, const std::string& to) {
  auto it = files_.find(Key(from));
  if (it == files_.end()) return Status::IOError("cannot rename", from, ENOENT);
  // Also refuses a rename that changes nothing but case, since both names give one key.
  if (HasFile(to)) return Status::IOError("cannot rename to", to, EEXIST);
  files_[Key(to)] = it->second;
  files_.erase(Key(from));
  auto inode = inodes_.find(Key(from));
  // The identity moves with the file. If none was asked for yet, a later lookup derives it from
  // the new name.
  if (inode != inodes_.end()) {
    inodes_[Key(to)] = inode->second;
    inodes_.erase(inode);
  }
  return Status::OK();
}

class FakeEnv::Lock : public FileLock {
 public:
  Lock(FakeEnv* env, std::string key) : env_(env), key_(std::move(key)) {
    env_->locked_here_.insert(key_);
  }
  // Erases a single entry through its iterator; erasing by value would drop every lock held on the
  // key.
  ~Lock() override { env_->locked_here_.erase(env_->locked_here_.find(key_)); }

 private:
  FakeEnv* env_;
  std::string key_;
};

Status FakeEnv::TryLockFile(const std::string& path, uint64_t, uint64_t,
                            std::unique_ptr<FileLock>* lock) {
  const std::string key = Key(path);
  if (files_.count(key) == 0)
    return Status::IOError("cannot open", path, ENOENT);
  auto it = held_elsewhere_.find(key);
  if (it != held_elsewhere_.end()) {
    // A conflict is no error: the caller gets OK and `lock` is left untouched. Held until 500, the
    // file is refused at 499 and free at 500.
    if (micros < it->second) return Status::OK();
    held_elsewhere_.erase(it);
  }
  lock->reset(new Lock(this, key));
  return Status::OK();
}

}  // namespace platform
