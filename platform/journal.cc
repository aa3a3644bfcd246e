// SPDX-License-Identifier: MIT
#include "platform/journal.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/coding.h"
#include "platform/first_failure.h"

namespace platform {

namespace {

constexpr char kMagic[] = "KJ";
// Format 4 hashes a word at a time; format 3 (the release before) hashed
// with FNV-1a, byte by byte, and is still read: a journal left by it at a
// crash is recovered as it says.
constexpr uint8_t kFormat = 4;
constexpr uint8_t kFormatFnv = 3;
constexpr char kMarkMagic[] = "KJOK";
// "KJ", the format, the length, the hash of those.
constexpr size_t kHeaderBytes = 3 + 8 + 8;
constexpr size_t kMarkBytes = 4 + 8;
// The old bytes of a change are read in blocks of this size.
constexpr size_t kReadBlockBytes = 64 * 1024;
// Appends are held in pieces of about this size.
constexpr size_t kPieceBytes = 64 * 1024;
// What a change appends is hashed in segments of this size (a text block
// of the message base), so that a file found shorter than the change left
// it can be told apart from one another writer appended to since.
constexpr size_t kSegmentBytes = 256;

uint64_t FnvHash(const char* data, size_t n) { return Fnv1a(data, n); }

// The hash a journal of `format` uses.
using HashFunction = uint64_t (*)(const char*, size_t);
HashFunction HashOf(uint8_t format) {
  return format == kFormatFnv ? FnvHash : Hash64;
}

size_t SegmentCount(uint64_t appended) {
  return static_cast<size_t>((appended + kSegmentBytes - 1) / kSegmentBytes);
}

std::vector<uint64_t> SegmentHashes(const char* data, size_t n) {
  std::vector<uint64_t> hashes;
  hashes.reserve(SegmentCount(n));
  for (size_t at = 0; at < n; at += kSegmentBytes) {
    hashes.push_back(Hash64(data + at, std::min(kSegmentBytes, n - at)));
  }
  return hashes;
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
uint64_t GetFixed64(const char* p) {
  return DecodeFixed32(p) | (static_cast<uint64_t>(DecodeFixed32(p + 4)) << 32);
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

// One range the change writes: the bytes it covered inside the old length,
// before and after, and a hash of the bytes it appends past it.
struct SavedRange {
  uint64_t offset = 0;
  uint32_t length = 0;
  std::string before;  // inside the old length
  std::string after;   // the same bytes as the change writes them
  // At commit, `after` is read from the change's held bytes instead of
  // copied: a change's memory holds its writes once.
  std::string_view after_view;
  // What it appends past the old length, a hash per segment.
  std::vector<uint64_t> appended_hashes;
};

// One file of a journal.
struct Saved {
  std::string path;
  FileIdentity id;
  uint64_t old_length = 0;
  uint64_t new_length = 0;
  std::vector<SavedRange> ranges;
  // How its appended segments were hashed (by the journal's format).
  HashFunction hash = Hash64;
};

std::string EncodeJournal(const std::vector<Saved>& files) {
  std::string out(kMagic, 2);
  out.push_back(static_cast<char>(kFormat));
  PutFixed64(&out, 0);  // the length and its hash, once known
  PutFixed64(&out, 0);
  for (const Saved& f : files) {
    PutFixed16(&out, static_cast<uint16_t>(f.path.size()));
    out += f.path;
    PutFixed16(&out, static_cast<uint16_t>(f.id.hostPath.size()));
    out += f.id.hostPath;
    PutFixed64(&out, f.id.device);
    PutFixed64(&out, f.id.inode);
    PutFixed64(&out, f.old_length);
    PutFixed64(&out, f.new_length);
    PutFixed32(&out, static_cast<uint32_t>(f.ranges.size()));
    for (const SavedRange& r : f.ranges) {
      PutFixed64(&out, r.offset);
      PutFixed32(&out, r.length);
      PutFixed32(&out, static_cast<uint32_t>(r.before.size()));
      out += r.before;
      if (r.after.empty()) {
        out += r.after_view;
      } else {
        out += r.after;
      }
      for (uint64_t h : r.appended_hashes) PutFixed64(&out, h);
    }
  }
  std::string length;
  PutFixed64(&length, out.size() + 8);
  out.replace(3, 8, length);
  std::string header_hash;
  PutFixed64(&header_hash, Hash64(out.data(), 11));
  out.replace(11, 8, header_hash);
  PutFixed64(&out, Hash64(out.data(), out.size()));
  return out;
}

std::string CommitMark(const std::string& journal) {
  std::string mark(kMarkMagic, 4);
  return mark + journal.substr(journal.size() - 8);
}

enum class Shape { kCutShort, kBad, kWhole, kCommitted };

// Checks every rule of the format; a journal that breaks one was not
// written by this program as it is, and is never applied.
bool FollowsTheRules(const std::vector<Saved>& files) {
  if (files.empty()) return false;
  for (size_t i = 0; i < files.size(); ++i) {
    const Saved& f = files[i];
    if (f.path.empty() || f.id.hostPath.empty()) return false;
    if (f.new_length < f.old_length ||
        f.new_length - f.old_length > Journal::kMaxGrowth || f.ranges.empty()) {
      return false;
    }
    for (size_t j = 0; j < i; ++j) {
      if (files[j].path == f.path || files[j].id.SameFile(f.id)) return false;
    }
    // The change's last range ends where it leaves the file (bytes it
    // skips past the old end read as zeroes).
    uint64_t next = 0;
    for (const SavedRange& r : f.ranges) {
      if (r.length == 0 || r.offset < next) return false;
      const uint64_t end = r.offset + r.length;
      if (end > f.new_length) return false;
      const uint64_t inside =
          r.offset < f.old_length ? std::min(end, f.old_length) - r.offset : 0;
      if (r.before.size() != inside || r.after.size() != inside) return false;
      next = end;
    }
    if (f.new_length > f.old_length && next != f.new_length) return false;
  }
  return true;
}

Shape DecodeJournal(const std::string& data, std::vector<Saved>* files) {
  // Shorter than its header: cut short while it was written (or emptied
  // as it was removed).
  if (data.size() < kHeaderBytes) {
    if (data.compare(0, std::min<size_t>(data.size(), 2), kMagic,
                     std::min<size_t>(data.size(), 2)) != 0) {
      return Shape::kBad;
    }
    return Shape::kCutShort;
  }
  const uint8_t format = static_cast<uint8_t>(data[2]);
  if (data.compare(0, 2, kMagic) != 0 ||
      (format != kFormat && format != kFormatFnv)) {
    return Shape::kBad;
  }
  const HashFunction hash_of = HashOf(format);
  // A damaged length must not make the journal look cut short.
  if (GetFixed64(data.data() + 11) != hash_of(data.data(), 11)) {
    return Shape::kBad;
  }
  const uint64_t length = GetFixed64(data.data() + 3);
  if (length < kHeaderBytes + 8 || length > Journal::kMaxJournalBytes) {
    return Shape::kBad;
  }
  if (data.size() < length) return Shape::kCutShort;
  const size_t end = length - 8;
  const uint64_t hash = hash_of(data.data(), end);
  if (GetFixed64(data.data() + end) != hash) return Shape::kBad;
  Shape shape = Shape::kWhole;
  if (data.size() > length) {
    const std::string mark = data.substr(length);
    const std::string whole = CommitMark(data.substr(0, length));
    if (mark.size() > kMarkBytes) return Shape::kBad;
    if (mark.size() == kMarkBytes) {
      if (mark != whole) return Shape::kBad;
      shape = Shape::kCommitted;
    } else if (whole.compare(0, mark.size(), mark) != 0) {
      return Shape::kBad;
    }
    // A mark cut short: the change was not yet committed.
  }
  Reader r(data, end);
  r.Take(kHeaderBytes);
  while (r.ok() && !r.AtEnd()) {
    Saved f;
    f.hash = hash_of;
    f.path = r.Bytes(r.Fixed16());
    f.id.hostPath = r.Bytes(r.Fixed16());
    f.id.device = r.Fixed64();
    f.id.inode = r.Fixed64();
    f.old_length = r.Fixed64();
    f.new_length = r.Fixed64();
    const uint32_t count = r.Fixed32();
    for (uint32_t i = 0; r.ok() && i < count; ++i) {
      SavedRange range;
      range.offset = r.Fixed64();
      range.length = r.Fixed32();
      const uint32_t inside = r.Fixed32();
      range.before = r.Bytes(inside);
      range.after = r.Bytes(inside);
      // A count that makes no sense runs out of journal.
      const uint64_t appended = range.length - uint64_t{inside};
      for (size_t k = SegmentCount(appended); r.ok() && k > 0; --k) {
        range.appended_hashes.push_back(r.Fixed64());
      }
      f.ranges.push_back(std::move(range));
    }
    files->push_back(std::move(f));
  }
  if (!r.ok() || !FollowsTheRules(*files)) return Shape::kBad;
  return shape;
}

// Puts one file back from what the change saved: the old bytes over what
// it wrote, the length cut back to what it was.
Status PutBack(Env* env, const std::string& path, const Saved& f) {
  std::unique_ptr<RandomAccessFile> file;
  RETURN_IF_ERROR(env->OpenRandomAccess(path, AccessMode::kReadWrite, &file));
  Status s;
  for (const SavedRange& r : f.ranges) {
    if (s.ok() && !r.before.empty()) s = file->WriteAt(r.offset, r.before);
  }
  uint64_t size = 0;
  if (s.ok()) s = file->Size(&size);
  if (s.ok() && f.new_length > f.old_length && size > f.old_length) {
    s = file->Truncate(f.old_length);
  }
  if (s.ok()) s = file->Sync();
  return FirstFailure({s, file->Close()});
}

// What recovery finds in one file.
enum class Found { kOurs, kForeign };

// Compares a file with a change the journal records: every byte the change
// overwrote holds its old or its new value (a write may be torn), and the
// file's length is the old, the new or between them (an append cut short
// by a kill or a power loss); what was appended is what the change
// appended, as far as the file reaches.
Status Compare(RandomAccessFile* file, const Saved& f, Found* found,
               std::string* why) {
  *found = Found::kForeign;
  uint64_t size = 0;
  RETURN_IF_ERROR(file->Size(&size));
  if (size < f.old_length) {
    *why = "is shorter than before the change";
    return Status::OK();
  }
  if (f.new_length > f.old_length && size > f.new_length) {
    *why = "has grown past the end the change left";
    return Status::OK();
  }
  for (const SavedRange& r : f.ranges) {
    if (!r.before.empty()) {
      std::string now;
      RETURN_IF_ERROR(file->ReadAt(r.offset, r.before.size(), &now));
      if (now.size() != r.before.size()) {
        *why = "is shorter than before the change";
        return Status::OK();
      }
      for (size_t i = 0; i < now.size(); ++i) {
        if (now[i] != r.before[i] && now[i] != r.after[i]) {
          *why = "holds bytes at offset " + std::to_string(r.offset + i) +
                 " that neither it nor the change wrote";
          return Status::OK();
        }
      }
    }
    // What the change appended must be found as it wrote it, as far as
    // the file reaches: a file shorter than the change left it was cut off
    // while written (killed, or a power loss), and bytes another writer
    // appended since then fill a segment with what the change never wrote.
    // Only the last segment the file reaches into may be torn.
    const uint64_t from = r.offset + r.before.size();
    const uint64_t to = std::min<uint64_t>(r.offset + r.length, size);
    for (size_t k = 0; from + k * kSegmentBytes < to; ++k) {
      const uint64_t at = from + k * kSegmentBytes;
      const uint64_t n =
          std::min<uint64_t>(kSegmentBytes, r.offset + r.length - at);
      if (at + n > size) break;
      std::string now;
      RETURN_IF_ERROR(file->ReadAt(at, n, &now));
      if (now.size() != n || k >= r.appended_hashes.size() ||
          f.hash(now.data(), now.size()) != r.appended_hashes[k]) {
        *why = "holds bytes past offset " + std::to_string(at) +
               " that the change did not write";
        return Status::OK();
      }
    }
  }
  *found = Found::kOurs;
  return Status::OK();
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
  // Who the file is, taken at its first commit (it stays open meanwhile).
  bool identified = false;
  FileIdentity id;

  Status Read(uint64_t offset, size_t n, std::string* out) {
    const uint64_t end = std::min<uint64_t>(offset + n, held_length);
    if (offset >= end) {
      out->clear();
      return Status::OK();
    }
    // Bytes the change holds whole (a record written before) need no read.
    auto held = writes.upper_bound(offset);
    if (held != writes.begin()) {
      --held;
      if (held->first + held->second.size() >= end) {
        out->assign(held->second, offset - held->first, end - offset);
        return Status::OK();
      }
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
      // A long run of appends is held in pieces: a string that doubles
      // as it grows would hold up to twice what was written.
      if (at == bytes.size() && at >= kPieceBytes) {
        writes.emplace_hint(next, offset, data);
        return;
      }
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

Journal::Journal(Env* target, std::string journal_path, std::string mode_of)
    : EnvWrapper(target),
      journal_path_(std::move(journal_path)),
      mode_of_(std::move(mode_of)) {}

Journal::~Journal() { Close().IgnoreError(); }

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
    h->file->Close().IgnoreError();  // the length's failure is told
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

Status Journal::RemoveDurably(Env* env, const std::string& path) {
  // Emptied and synced first: a journal that a power loss brings back is
  // then empty, which only the removal can have made.
  std::unique_ptr<RandomAccessFile> file;
  RETURN_IF_ERROR(env->OpenRandomAccess(path, AccessMode::kReadWrite, &file));
  Status s = file->Truncate(0);
  if (s.ok()) s = file->Sync();
  RETURN_IF_ERROR(FirstFailure({s, file->Close()}));
  RETURN_IF_ERROR(env->RemoveFile(path));
  return env->SyncDirectoryOf(path);
}

Status Journal::Commit(const std::function<Status()>& on_durable) {
  // What the change overwrites and writes, file by file; writes that
  // change nothing are dropped.
  std::vector<Saved> saved;
  std::vector<Held*> touched;
  const auto failed = [&](const Status& s) {
    DropHeld();
    phase_ = Phase::kIdle;
    return s;
  };
  for (auto& [path, held] : files_) {
    if (held->writes.empty()) continue;
    Saved f;
    f.path = path;
    f.old_length = held->length;
    f.new_length = std::max(held->held_length, held->length);
    // The old bytes are read in blocks that take in many ranges at once
    // (the records of a sweep lie close together), not one read a range.
    std::string block;
    uint64_t block_at = 0;
    for (auto it = held->writes.begin(); it != held->writes.end();) {
      SavedRange r;
      r.offset = it->first;
      r.length = static_cast<uint32_t>(it->second.size());
      if (it->first < held->length) {
        const size_t inside =
            std::min<uint64_t>(it->first + it->second.size(), held->length) -
            it->first;
        if (it->first < block_at ||
            it->first + inside > block_at + block.size()) {
          block_at = it->first;
          const size_t want =
              std::min<uint64_t>(std::max<size_t>(inside, kReadBlockBytes),
                                 held->length - block_at);
          Status s = held->file->ReadAt(block_at, want, &block);
          if (s.ok() && block.size() < inside) {
            s = Status::IOError("short read from", path, 0);
          }
          if (!s.ok()) return failed(s);
        }
        r.before.assign(block, it->first - block_at, inside);
        if (r.before == it->second) {
          it = held->writes.erase(it);
          continue;
        }
        r.after_view = std::string_view(it->second).substr(0, inside);
      }
      const std::string& bytes = it->second;
      const size_t inside = r.before.size();
      r.appended_hashes =
          SegmentHashes(bytes.data() + inside, bytes.size() - inside);
      f.ranges.push_back(std::move(r));
      ++it;
    }
    if (f.ranges.empty()) continue;
    if (!journal_path_.empty()) {
      if (!held->identified) {
        Status s = target()->IdentifyFile(path, &held->id);
        if (!s.ok()) return failed(s);
        held->identified = true;
      }
      f.id = held->id;
    }
    saved.push_back(std::move(f));
    touched.push_back(held.get());
  }
  // The commit order: named files first, as named.
  std::vector<size_t> order(saved.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto rank = [&](size_t i) {
    auto it =
        std::find(commit_order_.begin(), commit_order_.end(), saved[i].path);
    return static_cast<size_t>(it - commit_order_.begin());
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t x, size_t y) { return rank(x) < rank(y); });

  const bool journaled = !saved.empty() && !journal_path_.empty();
  std::unique_ptr<WritableFile> journal;
  std::string journal_bytes;
  if (journaled) {
    phase_ = Phase::kWriteJournal;
    journal_bytes = EncodeJournal(saved);
    if (journal_bytes.size() > kMaxJournalBytes) {
      return failed(Status::Failure("the change is too large to journal"));
    }
    Status s = target()->CreateExclusive(journal_path_, mode_of_, &journal);
    if (!s.ok()) return failed(s);
    s = journal->Append(journal_bytes);
    phase_ = Phase::kSyncJournal;
    if (s.ok()) s = journal->Sync();
    if (s.ok()) s = target()->SyncDirectoryOf(journal_path_);
    if (!s.ok()) {
      // No file was touched yet.
      journal->Close().IgnoreError();
      target()->RemoveFile(journal_path_).IgnoreError();
      return failed(s);
    }
  }

  // Puts back every file written so far (the failed one included) and
  // removes the journal; `s` is the failure that made it so.
  const auto undo = [&](size_t files_written, const Status& s) {
    Status undone;
    for (size_t i = files_written; i-- > 0;) {
      const Saved& f = saved[order[i]];
      undone = FirstFailure({undone, PutBack(target(), f.path, f)});
    }
    if (journal) journal->Close().IgnoreError();  // `s` is told
    DropHeld();
    phase_ = Phase::kIdle;
    if (!undone.ok()) {
      std::string message =
          s.message() + "; the change could not be undone: " + undone.message();
      if (journaled) {
        message += "; the next run puts the files back from " + journal_path_;
      }
      return Status::Failure(message);
    }
    if (journaled) {
      Status removed = RemoveDurably(target(), journal_path_);
      if (!removed.ok()) {
        return Status::Failure(s.message() + "; the change was undone but " +
                               journal_path_ + " could not be removed (" +
                               removed.message() +
                               "): the next run puts the files back again");
      }
    }
    return s;
  };

  // Each file synced before the next is written: a reader that does not
  // know the journal sees the base as it was until the totals change.
  phase_ = Phase::kWriteFiles;
  for (size_t i = 0; i < order.size(); ++i) {
    Held* held = touched[order[i]];
    Status s;
    for (const auto& [offset, bytes] : held->writes) {
      s = held->file->WriteAt(offset, bytes);
      if (!s.ok()) break;
    }
    if (s.ok()) s = held->file->Sync();
    if (!s.ok()) return undo(i + 1, s);
  }

  phase_ = Phase::kTell;
  Status told = on_durable ? on_durable() : Status::OK();
  if (!told.ok()) {
    if (!journaled) return failed(told);
    return undo(order.size(),
                Status::Failure(told.message() + "; the change was undone"));
  }
  for (Held* held : touched) held->length = held->held_length;
  DropHeld();
  if (!journaled) {
    phase_ = Phase::kIdle;
    return Status::OK();
  }

  phase_ = Phase::kMarkCommitted;
  Status s = journal->Append(CommitMark(journal_bytes));
  if (s.ok()) s = journal->Sync();
  s = FirstFailure({s, journal->Close()});
  if (!s.ok()) {
    // Without its mark the next run would undo the change: it is undone
    // now, while this run still holds what it overwrote.
    Status undone;
    for (size_t i = order.size(); i-- > 0;) {
      const Saved& f = saved[order[i]];
      undone = FirstFailure({undone, PutBack(target(), f.path, f)});
    }
    // The files' lengths are taken again at their next use.
    phase_ = Phase::kIdle;
    if (undone.ok()) undone = RemoveDurably(target(), journal_path_);
    if (!undone.ok()) {
      return Status::Failure(
          s.message() +
          "; the change could not be undone: " + undone.message() +
          "; the next run puts the files "
          "back from " +
          journal_path_);
    }
    return Status::Failure(s.message() + "; the change was undone");
  }

  phase_ = Phase::kRemove;
  Status removed = RemoveDurably(target(), journal_path_);
  phase_ = Phase::kIdle;
  if (!removed.ok()) {
    return Status::Failure(
        "the change is complete but must be confirmed by the next run: " +
        removed.message());
  }
  return Status::OK();
}

namespace {

// A journal read and its files found: what Examine learnt, for Recover.
struct Examined {
  std::vector<Saved> files;
  std::vector<std::string> paths;  // each file as the board spells it
};

Status ExamineJournal(Env* env, const std::string& path,
                      const std::vector<std::string>& board_files,
                      Journal::Verdict* verdict, Examined* examined) {
  using Verdict = Journal::Verdict;
  *verdict = Verdict();
  if (!env->FileExists(path)) return Status::OK();
  // A link in the journal's place was planted: what it points to is never
  // read, emptied or applied.
  FileFacts facts;
  RETURN_IF_ERROR(env->LookUpFile(path, &facts));
  uint64_t size = 0;
  if (!facts.link) RETURN_IF_ERROR(env->FileSize(path, &size));
  std::string data;
  std::vector<Saved>& files = examined->files;
  Shape shape = Shape::kBad;
  if (!facts.link && size <= Journal::kMaxJournalBytes + kMarkBytes) {
    RETURN_IF_ERROR(env->ReadWholeFile(path, &data));
    shape = DecodeJournal(data, &files);
  }
  switch (shape) {
    case Shape::kBad:
      verdict->kind = Verdict::kBad;
      return Status::OK();
    case Shape::kCutShort:
      verdict->kind = Verdict::kCutShort;
      return Status::OK();
    case Shape::kCommitted:
      verdict->kind = Verdict::kCommitted;
      return Status::OK();
    case Shape::kWhole:
      break;
  }
  // Each file by identity among the board's files: the board's own
  // spelling of its path is the one used.
  for (const Saved& f : files) {
    std::string found;
    if (board_files.empty()) {
      FileIdentity id;
      if (env->IdentifyFile(f.path, &id).ok() && id.SameFile(f.id)) {
        found = f.path;
      }
    }
    for (const std::string& candidate : board_files) {
      FileIdentity id;
      if (env->IdentifyFile(candidate, &id).ok() && id.SameFile(f.id)) {
        found = candidate;
        break;
      }
    }
    if (found.empty()) {
      verdict->kind = Verdict::kNotThisBoard;
      verdict->file = f.path;
      verdict->detail = f.id.hostPath;
      return Status::OK();
    }
    examined->paths.push_back(found);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    std::unique_ptr<RandomAccessFile> file;
    RETURN_IF_ERROR(env->OpenRandomAccess(examined->paths[i],
                                          AccessMode::kReadOnly, &file));
    Found found;
    std::string why;
    Status s = Compare(file.get(), files[i], &found, &why);
    RETURN_IF_ERROR(FirstFailure({s, file->Close()}));
    if (found == Found::kForeign) {
      verdict->kind = Verdict::kChangedSince;
      verdict->file = examined->paths[i];
      verdict->detail = why;
      return Status::OK();
    }
  }
  verdict->kind = Verdict::kUndo;
  return Status::OK();
}

}  // namespace

Status Journal::Examine(Env* env, const std::string& path,
                        const std::vector<std::string>& board_files,
                        Verdict* verdict) {
  Examined examined;
  return ExamineJournal(env, path, board_files, verdict, &examined);
}

Status Journal::Recover(Env* env, const std::string& path, Recovery* result,
                        const std::vector<std::string>& board_files,
                        const std::string& bad_path) {
  *result = Recovery::kNone;
  Verdict verdict;
  Examined examined;
  RETURN_IF_ERROR(ExamineJournal(env, path, board_files, &verdict, &examined));
  switch (verdict.kind) {
    case Verdict::kNone:
      return Status::OK();
    case Verdict::kBad: {
      std::string where = path;
      if (!bad_path.empty()) {
        // Not synced: a power loss that undoes the rename brings back the
        // damaged journal, which the next run sets aside again.
        RETURN_IF_ERROR(env->RenameFile(path, bad_path));
        where = bad_path;
      }
      return Status::BoardStopped(
          path +
          " is damaged or was not written by this program; it was "
          "not applied and is now " +
          where + "; nothing was changed");
    }
    case Verdict::kCutShort:
    case Verdict::kCommitted:
      *result = verdict.kind == Verdict::kCutShort ? Recovery::kRemoved
                                                   : Recovery::kKept;
      return RemoveDurably(env, path);
    case Verdict::kNotThisBoard:
      return Status::BoardStopped(
          path + " records a change to " + verdict.file + " (" +
          verdict.detail +
          "), which is none of this board's files; nothing "
          "was undone and the journal is kept");
    case Verdict::kChangedSince:
      return Status::BoardStopped(
          "another program has changed " + verdict.file +
          " since the interrupted change that " + path + " records: it " +
          verdict.detail +
          "; nothing was undone and the journal is kept "
          "(see kestrava --check)");
    case Verdict::kUndo:
      break;
  }
  for (size_t i = examined.files.size(); i-- > 0;) {
    Status s = PutBack(env, examined.paths[i], examined.files[i]);
    if (!s.ok()) {
      return Status::Failure("cannot undo the interrupted change that " + path +
                             " records: " + s.message());
    }
  }
  *result = Recovery::kUndone;
  return RemoveDurably(env, path);
}

}  // namespace platform
