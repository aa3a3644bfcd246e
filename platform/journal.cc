#include "platform/journal.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/coding.h"
#include "platform/first_failure.h"

namespace platform {

namespace {

constexpr char kMagic[] = "KJ";
constexpr uint8_t kFormat = 1;
// The length recorded for a file the change does not lengthen.
constexpr uint64_t kNotLengthened = UINT64_MAX;

uint64_t Fnv1a(const char* data, size_t n) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < n; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}

void PutFixed16(std::string* out, uint16_t v) {
  char b[2];
  EncodeFixed16(b, v);
  out->append(b, 2);
}
void PutFixed32(std::string* out, uint32_t v) { out->append(Fixed32Bytes(v)); }
void PutFixed64(std::string* out, uint64_t v) {
  PutFixed32(out, static_cast<uint32_t>(v));
  PutFixed32(out, static_cast<uint32_t>(v >> 32));
}

// Reads the journal's numbers in turn; any read past the end makes it
// not whole.
class Reader {
 public:
  Reader(const std::string& data, size_t end) : data_(data), end_(end) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return at_ == end_; }
  const char* Take(size_t n) {
    if (!ok_ || end_ - at_ < n) {
      ok_ = false;
      return nullptr;
    }
    const char* p = data_.data() + at_;
    at_ += n;
    return p;
  }
  uint16_t Fixed16() {
    const char* p = Take(2);
    return p ? DecodeFixed16(p) : 0;
  }
  uint32_t Fixed32() {
    const char* p = Take(4);
    return p ? DecodeFixed32(p) : 0;
  }
  uint64_t Fixed64() {
    const uint64_t low = Fixed32();
    return low | (static_cast<uint64_t>(Fixed32()) << 32);
  }
  std::string Bytes(size_t n) {
    const char* p = Take(n);
    return p ? std::string(p, n) : std::string();
  }

 private:
  const std::string& data_;
  size_t end_;
  size_t at_ = 0;
  bool ok_ = true;
};

// One file of a journal: its length before the change and the bytes the
// change overwrote, by offset.
struct Saved {
  std::string path;
  uint64_t length = 0;
  std::map<uint64_t, std::string> ranges;
};

std::string EncodeJournal(const std::vector<Saved>& files) {
  std::string out(kMagic, 2);
  out.push_back(static_cast<char>(kFormat));
  for (const Saved& f : files) {
    PutFixed16(&out, static_cast<uint16_t>(f.path.size()));
    out += f.path;
    PutFixed64(&out, f.length);
    PutFixed32(&out, static_cast<uint32_t>(f.ranges.size()));
    for (const auto& [offset, bytes] : f.ranges) {
      PutFixed64(&out, offset);
      PutFixed32(&out, static_cast<uint32_t>(bytes.size()));
      out += bytes;
    }
  }
  PutFixed64(&out, Fnv1a(out.data(), out.size()));
  return out;
}

// False for a journal that is not whole.
bool DecodeJournal(const std::string& data, std::vector<Saved>* files) {
  if (data.size() < 3 + 8 || data.compare(0, 2, kMagic) != 0 ||
      static_cast<uint8_t>(data[2]) != kFormat) {
    return false;
  }
  const size_t end = data.size() - 8;
  if (DecodeFixed32(data.data() + end) !=
          static_cast<uint32_t>(Fnv1a(data.data(), end)) ||
      DecodeFixed32(data.data() + end + 4) !=
          static_cast<uint32_t>(Fnv1a(data.data(), end) >> 32)) {
    return false;
  }
  Reader r(data, end);
  r.Take(3);
  while (r.ok() && !r.AtEnd()) {
    Saved f;
    f.path = r.Bytes(r.Fixed16());
    f.length = r.Fixed64();
    const uint32_t count = r.Fixed32();
    for (uint32_t i = 0; r.ok() && i < count; ++i) {
      const uint64_t offset = r.Fixed64();
      f.ranges[offset] = r.Bytes(r.Fixed32());
    }
    files->push_back(std::move(f));
  }
  return r.ok();
}

// Puts one file back: the saved bytes over what the change wrote, the
// length cut back to what it was.
Status PutBack(Env* env, const Saved& f) {
  std::unique_ptr<RandomAccessFile> file;
  RETURN_IF_ERROR(env->OpenRandomAccess(f.path, AccessMode::kReadWrite, &file));
  Status s;
  for (const auto& [offset, bytes] : f.ranges) {
    if (s.ok() && !bytes.empty()) s = file->WriteAt(offset, bytes);
  }
  uint64_t size = 0;
  if (s.ok()) s = file->Size(&size);
  if (s.ok() && size > f.length) s = file->Truncate(f.length);
  if (s.ok()) s = file->Sync();
  return FirstFailure({s, file->Close()});
}

}  // namespace

// A file of the change: the real file, open for reading and writing, and
// the writes held for it, as ranges that neither overlap nor touch.
struct Journal::Held {
  std::string path;
  std::unique_ptr<RandomAccessFile> file;
  uint64_t length = 0;       // on the disk
  uint64_t held_length = 0;  // with the held writes
  std::map<uint64_t, std::string> writes;

  Status Read(uint64_t offset, size_t n, std::string* out) {
    const uint64_t end = std::min<uint64_t>(offset + n, held_length);
    if (offset >= end) {
      out->clear();
      return Status::OK();
    }
    if (offset < length) {
      const size_t on_disk = std::min<uint64_t>(end, length) - offset;
      RETURN_IF_ERROR(file->ReadAt(offset, on_disk, out));
      // A short read is the caller's to see, not to be filled in.
      if (out->size() < on_disk) return Status::OK();
    } else {
      out->clear();
    }
    // Bytes between the disk's end and a held write read as zeroes, as
    // the file will hold them.
    out->resize(end - offset, '\0');
    auto it = writes.upper_bound(offset);
    if (it != writes.begin()) --it;
    for (; it != writes.end() && it->first < end; ++it) {
      const uint64_t w_end = it->first + it->second.size();
      if (w_end <= offset) continue;
      const uint64_t from = std::max(offset, it->first);
      const uint64_t to = std::min(end, w_end);
      out->replace(from - offset, to - from, it->second, from - it->first,
                   to - from);
    }
    return Status::OK();
  }

  // Holds data at offset.
  void Write(uint64_t offset, const std::string& data) {
    if (data.empty()) return;
    const uint64_t end = offset + data.size();
    held_length = std::max(held_length, end);
    auto it = writes.upper_bound(offset);
    if (it != writes.begin()) {
      auto prev = std::prev(it);
      if (prev->first + prev->second.size() >= offset) it = prev;
    }
    if (it == writes.end() || it->first > end) {
      writes.emplace(offset, data);
      return;
    }
    // The common cases: a range grows at its end (appends), or is written
    // over inside (a record written twice).
    auto next = std::next(it);
    if (it->first <= offset && (next == writes.end() || next->first > end)) {
      std::string& bytes = it->second;
      const size_t at = offset - it->first;
      if (bytes.size() < at + data.size()) bytes.resize(at + data.size());
      bytes.replace(at, data.size(), data);
      return;
    }
    // Several ranges become one.
    const uint64_t start = std::min(offset, it->first);
    uint64_t stop = end;
    auto last = it;
    for (; last != writes.end() && last->first <= end; ++last) {
      stop = std::max<uint64_t>(stop, last->first + last->second.size());
    }
    std::string merged(stop - start, '\0');
    for (auto w = it; w != last; ++w) {
      merged.replace(w->first - start, w->second.size(), w->second);
    }
    merged.replace(offset - start, data.size(), data);
    writes.erase(it, last);
    writes.emplace(start, std::move(merged));
  }
};

class Journal::View : public RandomAccessFile {
 public:
  View(Journal* journal, Held* held) : journal_(journal), held_(held) {}
  Status ReadAt(uint64_t offset, size_t n, std::string* result) override {
    return held_->Read(offset, n, result);
  }
  Status WriteAt(uint64_t offset, const std::string& data) override {
    // Counted as written: a range written twice counts twice.
    held_->Write(offset, data);
    journal_->held_bytes_ += data.size();
    return Status::OK();
  }
  Status Size(uint64_t* size) override {
    *size = held_->held_length;
    return Status::OK();
  }
  Status Truncate(uint64_t) override {
    return Status::Failure("a change cannot cut " + held_->path);
  }
  // The file stays open for the change; the Journal closes it.
  Status Close() override { return Status::OK(); }

 private:
  Journal* journal_;
  Held* held_;
};

Journal::Journal(Env* target, std::string journal_path)
    : EnvWrapper(target), journal_path_(std::move(journal_path)) {}

Journal::~Journal() { Close(); }

Status Journal::Find(const std::string& path, Held** held) {
  auto it = files_.find(path);
  if (it != files_.end()) {
    *held = it->second.get();
    return Refresh(*held);
  }
  auto h = std::make_unique<Held>();
  h->path = path;
  RETURN_IF_ERROR(
      target()->OpenRandomAccess(path, AccessMode::kReadWrite, &h->file));
  Status s = h->file->Size(&h->length);
  if (!s.ok()) {
    h->file->Close();
    return s;
  }
  h->held_length = h->length;
  *held = h.get();
  files_[path] = std::move(h);
  return Status::OK();
}

// A file the change has not written to yet may have grown since an
// earlier change (another program appends to the message base once its
// lock is let go): its length is taken again.
Status Journal::Refresh(Held* held) {
  if (!held->writes.empty()) return Status::OK();
  RETURN_IF_ERROR(held->file->Size(&held->length));
  held->held_length = held->length;
  return Status::OK();
}

Status Journal::OpenRandomAccess(const std::string& path, AccessMode mode,
                                 std::unique_ptr<RandomAccessFile>* file) {
  if (mode == AccessMode::kReadOnly && files_.count(path) == 0) {
    return target()->OpenRandomAccess(path, mode, file);
  }
  Held* held;
  RETURN_IF_ERROR(Find(path, &held));
  file->reset(new View(this, held));
  return Status::OK();
}

Status Journal::FileSize(const std::string& path, uint64_t* size) {
  auto it = files_.find(path);
  if (it == files_.end()) return target()->FileSize(path, size);
  RETURN_IF_ERROR(Refresh(it->second.get()));
  *size = it->second->held_length;
  return Status::OK();
}

void Journal::DropHeld() {
  for (auto& [path, held] : files_) {
    held->writes.clear();
    held->held_length = held->length;
  }
  held_bytes_ = 0;
}

void Journal::Discard() { DropHeld(); }

Status Journal::Close() {
  DropHeld();
  Status s;
  for (auto& [path, held] : files_) s = FirstFailure({s, held->file->Close()});
  files_.clear();
  return s;
}

Status Journal::Commit(const std::function<Status()>& on_durable) {
  // What the change overwrites, file by file; writes that change nothing
  // are dropped.
  std::vector<Saved> saved;
  std::vector<Held*> touched;
  for (auto& [path, held] : files_) {
    if (held->writes.empty()) continue;
    Saved f;
    f.path = path;
    // A file the change does not lengthen is never cut when it is put
    // back: what another program appends to it meanwhile stays.
    f.length = held->held_length > held->length ? held->length
                                                : kNotLengthened;
    for (auto it = held->writes.begin(); it != held->writes.end();) {
      std::string old;
      if (it->first < held->length) {
        const size_t on_disk =
            std::min<uint64_t>(it->first + it->second.size(), held->length) -
            it->first;
        Status s = held->file->ReadAt(it->first, on_disk, &old);
        if (s.ok() && old.size() < on_disk) {
          s = Status::IOError("short read from", path, 0);
        }
        if (!s.ok()) {
          DropHeld();
          return s;
        }
        if (old == it->second) {
          it = held->writes.erase(it);
          continue;
        }
      }
      f.ranges[it->first] = std::move(old);
      ++it;
    }
    if (f.ranges.empty()) continue;
    saved.push_back(std::move(f));
    touched.push_back(held.get());
  }

  if (!saved.empty() && !journal_path_.empty()) {
    std::unique_ptr<WritableFile> journal;
    Status s = target()->CreateWritable(journal_path_, &journal);
    if (s.ok()) s = journal->Append(EncodeJournal(saved));
    if (s.ok()) s = journal->Sync();
    if (journal) s = FirstFailure({s, journal->Close()});
    if (s.ok()) s = target()->SyncDirectoryOf(journal_path_);
    if (!s.ok()) {
      // No file was touched yet.
      target()->RemoveFile(journal_path_);
      DropHeld();
      return s;
    }
  }

  // The writes, then the syncs.
  Status s;
  size_t files_written = 0;
  for (Held* held : touched) {
    ++files_written;
    for (const auto& [offset, bytes] : held->writes) {
      s = held->file->WriteAt(offset, bytes);
      if (!s.ok()) break;
    }
    if (!s.ok()) break;
  }
  for (size_t i = 0; s.ok() && i < touched.size(); ++i) {
    s = touched[i]->file->Sync();
  }
  if (!s.ok()) {
    // Every file written to, the failed one included, is put back.
    Status undone;
    for (size_t i = files_written; i-- > 0;) {
      undone = FirstFailure({undone, PutBack(target(), saved[i])});
    }
    DropHeld();
    if (!undone.ok()) {
      std::string message = s.message() +
                            "; the change could not be undone: " +
                            undone.message();
      if (!journal_path_.empty()) {
        message += "; the next run puts the files back from " + journal_path_;
      }
      return Status::Failure(message);
    }
    if (!journal_path_.empty()) target()->RemoveFile(journal_path_);
    return s;
  }

  for (Held* held : touched) held->length = held->held_length;
  DropHeld();
  Status told = on_durable ? on_durable() : Status::OK();
  Status removed;
  if (!saved.empty() && !journal_path_.empty()) {
    removed = target()->RemoveFile(journal_path_);
    // Without the directory synced, a power loss could bring the journal
    // back and the next run would undo a change that was complete.
    if (removed.ok()) removed = target()->SyncDirectoryOf(journal_path_);
    if (!removed.ok()) {
      // An empty journal is not whole: the next run only removes it.
      std::unique_ptr<WritableFile> emptied;
      if (target()->CreateWritable(journal_path_, &emptied).ok() &&
          emptied->Close().ok()) {
        removed = Status::OK();
      }
    }
  }
  return FirstFailure({told, removed});
}

Status Journal::Recover(
    Env* env, const std::string& path, Recovery* result,
    const std::function<bool(const std::string&)>& may_put_back) {
  *result = Recovery::kNone;
  if (!env->FileExists(path)) return Status::OK();
  std::string data;
  RETURN_IF_ERROR(env->ReadWholeFile(path, &data));
  std::vector<Saved> files;
  if (DecodeJournal(data, &files)) {
    // The hash tells a torn journal, not one written by another hand.
    for (const Saved& f : files) {
      if (may_put_back && !may_put_back(f.path)) {
        return Status::BoardStopped(
            path + " records a change to a file that is none of the "
            "board's files this program writes; nothing was undone");
      }
    }
    for (const Saved& f : files) {
      Status s = PutBack(env, f);
      if (!s.ok()) {
        return Status::Failure("cannot undo the interrupted change that " +
                               path + " records: " + s.message());
      }
    }
    *result = Recovery::kUndone;
  } else {
    *result = Recovery::kRemoved;
  }
  RETURN_IF_ERROR(env->RemoveFile(path));
  return env->SyncDirectoryOf(path);
}

}  // namespace platform
