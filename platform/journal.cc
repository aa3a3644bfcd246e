// SPDX-License-Identifier: MIT
#include "platform/journal.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/coding.h"
#include "platform/first_failure.h"

namespace platform {

namespace {

constexpr char kMagic[] = "KJ";
// Format 5 keeps a note of the caller's (what tells of the change) and,
// for a small append held in memory, the bytes it appends in full, so that
// recovery can finish the change as well as undo it. Format 4 (the
// release before) hashed every append; format 3 hashed with FNV-1a, byte
// by byte. Both are still read: a journal left by them at a crash is
// recovered as it says.
constexpr uint8_t kFormat = 5;
constexpr uint8_t kFormatHashedAppends = 4;
constexpr uint8_t kFormatFnv = 3;
constexpr char kMarkMagic[] = "KJOK";
// "KJ", the format, the length, the hash of those.
constexpr size_t kHeaderBytes = 3 + 8 + 8;
constexpr size_t kMarkBytes = 4 + 8;
// The old bytes of a change are read in blocks of this size.
constexpr size_t kReadBlockBytes = 64 * 1024;
// What a change appends to a file is held in memory up to this much, then
// moved to an unnamed file: memory stays bounded whatever a change writes.
constexpr size_t kTailBytes = 256 * 1024;
// It is copied into place in blocks of this size.
constexpr size_t kCopyBlockBytes = 64 * 1024;
// Room for the host path of a file not yet identified.
constexpr size_t kPathBytes = 4096;
// What a change appends is hashed in segments of this size (a text block
// of the message base), so that a file found shorter than the change left
// it can be told apart from one another writer appended to since.
constexpr size_t kSegmentBytes = 256;
// Unchanged bytes of a held write that lie between two changed ones are
// journaled and written with them when there are at most this many.
constexpr size_t kJoinedGapBytes = 8;
// An append of at most this much, all of it in memory, is journaled in
// full: a change cut short after others could see it is finished from
// the journal. The appends to the files after the message base's totals
// (a new date slot, its counter, ledger lines) are a few hundred bytes.
constexpr uint64_t kKeptAppendBytes = 64 * 1024;
// A power loss tears a write at the disk's sector bounds, never inside a
// sector: a piece of this size, aligned in the file, holds wholly what was
// there before or wholly what the write put there. Anything else in a
// piece is another program's.
constexpr uint64_t kPieceBytes = 512;

uint64_t FnvHash(const char* data, size_t n) { return Fnv1a(data, n); }

// The hash a journal of `format` uses.
using HashFunction = uint64_t (*)(const char*, size_t);
HashFunction HashOf(uint8_t format) {
  return format == kFormatFnv ? FnvHash : Hash64;
}

size_t SegmentCount(uint64_t appended) {
  return static_cast<size_t>((appended + kSegmentBytes - 1) / kSegmentBytes);
}

// Where the hashed segments of an append lie. Format 5 aligns them in the
// file: the first runs from the old end to the next multiple of 256, the
// rest are 256 bytes each, so that every sector of the file holds whole
// segments and one a power loss left unwritten takes none of its
// neighbours' with it. The formats before ran them from the old end.
struct Segments {
  Segments(uint64_t from, bool aligned)
      : head(aligned ? (kSegmentBytes - from % kSegmentBytes) % kSegmentBytes
                     : 0) {}
  // Where segment k begins, from the start of the append.
  uint64_t Start(size_t k) const {
    if (k == 0) return 0;
    return head == 0 ? k * kSegmentBytes : head + (k - 1) * kSegmentBytes;
  }
  // Its length in an append of `appended` bytes.
  uint64_t Length(size_t k, uint64_t appended) const {
    const uint64_t at = Start(k);
    const uint64_t end = k == 0 && head != 0 ? head : at + kSegmentBytes;
    return std::min(end, appended) - at;
  }
  size_t Count(uint64_t appended) const {
    if (head == 0 || appended <= head) {
      return head == 0 ? SegmentCount(appended) : appended > 0;
    }
    return 1 + SegmentCount(appended - head);
  }
  // How many segments end at or before `at`.
  size_t Before(uint64_t at) const {
    if (head == 0) return static_cast<size_t>(at / kSegmentBytes);
    return at < head ? 0 : 1 + static_cast<size_t>((at - head) / kSegmentBytes);
  }
  uint64_t head;  // the first segment's length when shorter, else 0
};

void PutFixed16(std::string* out, uint16_t v) {
  char b[2];
  EncodeFixed16(b, v);
  out->append(b, 2);
}
void PutFixed32(std::string* out, uint32_t v) { out->append(Fixed32Bytes(v)); }
void PutFixed64(std::string* out, uint64_t v) {
  char b[8];
  EncodeFixed64(b, v);
  out->append(b, 8);
}
// Many hashes at once, the journal grown once for them.
void PutHashes(std::string* out, const uint64_t* hashes, size_t count) {
  const size_t at = out->size();
  out->resize(at + 8 * count);
  for (size_t k = 0; k < count; ++k) {
    EncodeFixed64(out->data() + at + 8 * k, hashes[k]);
  }
}

// Reads the journal's numbers in turn; any read past the end makes it
// not whole.
class Reader {
 public:
  Reader(const std::string& data, size_t end) : data_(data), end_(end) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return at_ == end_; }
  size_t at() const { return at_; }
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
    const char* p = Take(8);
    return p ? DecodeFixed64(p) : 0;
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
  // What it appends past the old length, a hash per segment.
  std::vector<uint64_t> appended_hashes;
  // The appended bytes themselves, when the journal kept them.
  bool kept = false;
  std::string appended;
};

// One file of a journal.
struct Saved {
  std::string path;
  FileIdentity id;
  uint64_t old_length = 0;
  uint64_t new_length = 0;
  std::vector<SavedRange> ranges;
  // How its appended segments were hashed and laid (by the journal's
  // format).
  HashFunction hash = Hash64;
  bool aligned = true;
};

// The journal's header, its length and hashes to be filled in by
// SealJournal.
void StartJournal(std::string* out, const std::string& note) {
  out->append(kMagic, 2);
  out->push_back(static_cast<char>(kFormat));
  PutFixed64(out, 0);
  PutFixed64(out, 0);
  PutFixed32(out, static_cast<uint32_t>(note.size()));
  *out += note;
}

// What starts a file's part of the journal, up to its count of ranges.
void PutFileHeader(std::string* out, const std::string& path,
                   const FileIdentity& id, uint64_t old_length,
                   uint64_t new_length) {
  PutFixed16(out, static_cast<uint16_t>(path.size()));
  *out += path;
  PutFixed16(out, static_cast<uint16_t>(id.hostPath.size()));
  *out += id.hostPath;
  PutFixed64(out, id.device);
  PutFixed64(out, id.inode);
  PutFixed64(out, old_length);
  PutFixed64(out, new_length);
}

size_t FileHeaderBytes(const std::string& path, const FileIdentity& id) {
  return 2 + path.size() + 2 + id.hostPath.size() + 4 * 8;
}

void SealJournal(std::string* out) {
  std::string length;
  PutFixed64(&length, out->size() + 8);
  out->replace(3, 8, length);
  std::string header_hash;
  PutFixed64(&header_hash, Hash64(out->data(), 11));
  out->replace(11, 8, header_hash);
  PutFixed64(out, Hash64(out->data(), out->size()));
}

// The commit mark of the releases before, appended once the files were
// synced; a journal that ends with it whole is kept as committed.
std::string CommitMark(const std::string& journal) {
  std::string mark(kMarkMagic, 4);
  return mark + journal.substr(journal.size() - 8);
}

// kTorn: not whole, as a journal is when the power failed before it was
// synced (cut short, a sector of it zeroed); whether the change reached the
// files is then judged from what of it can be read.
enum class Shape { kTorn, kBad, kWhole, kCommitted };

// Checks every rule of the format; a journal that breaks one was not
// written by this program as it is, and is never applied. `whole_appends`:
// what a change appends is journaled as one run from the old end, each
// byte of it under a hash (the release before left the zeroes of a gap
// out).
bool FollowsTheRules(const std::vector<Saved>& files, bool whole_appends) {
  if (files.empty() || files.size() > Journal::kMaxFiles) return false;
  for (size_t i = 0; i < files.size(); ++i) {
    const Saved& f = files[i];
    if (f.path.empty() || f.id.hostPath.empty()) return false;
    if (f.new_length < f.old_length || f.new_length > Journal::kMaxFileBytes ||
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
      // Tested before the sum is taken: an offset near 2^64 must not wrap
      // round to a range that seems to end early.
      if (r.offset > f.new_length || r.length > f.new_length - r.offset) {
        return false;
      }
      const uint64_t end = r.offset + r.length;
      // A byte past the old end that no range holds has no hash: an undo
      // would cut off whatever another program wrote there unseen.
      if (whole_appends && end > f.old_length &&
          r.offset > std::max(next, f.old_length)) {
        return false;
      }
      const uint64_t inside =
          r.offset < f.old_length ? std::min(end, f.old_length) - r.offset : 0;
      if (r.before.size() != inside || r.after.size() != inside) return false;
      next = end;
    }
    if (f.new_length > f.old_length && next != f.new_length) return false;
  }
  return true;
}

// How many of `remaining` bytes from file offset `at` lie in the piece
// that holds `at`.
size_t PieceLength(uint64_t at, size_t remaining) {
  return static_cast<size_t>(
      std::min<uint64_t>(kPieceBytes - at % kPieceBytes, remaining));
}

bool AllZero(const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (data[i] != 0) return false;
  }
  return true;
}

// Whether no sector of data[from, to) reads as zeroes.
bool Written(const std::string& data, size_t from, size_t to) {
  to = std::min(to, data.size());
  for (size_t p = from - from % kPieceBytes; p < to; p += kPieceBytes) {
    if (AllZero(data.data() + p, std::min<size_t>(kPieceBytes, to - p))) {
      return false;
    }
  }
  return true;
}

// The files of a journal whose bytes up to `end` are whole; false when
// they do not make sense. `legible`: the journal may be torn (a power loss
// before its sync) and its hashes are not trusted; as many files as can
// be read are taken, the last perhaps without all of its ranges.
bool ReadFiles(const std::string& data, size_t end, uint8_t format,
               std::vector<Saved>* files, std::string* note,
               bool legible = false) {
  const HashFunction hash_of = HashOf(format);
  Reader r(data, end);
  r.Take(kHeaderBytes);
  if (format >= kFormat) {
    std::string text = r.Bytes(r.Fixed32());
    if (note != nullptr) *note = std::move(text);
  }
  // One file past the most is enough to refuse it.
  while (r.ok() && !r.AtEnd() && files->size() <= Journal::kMaxFiles) {
    const size_t start = r.at();
    Saved f;
    f.hash = hash_of;
    f.aligned = format >= kFormat;
    f.path = r.Bytes(r.Fixed16());
    f.id.hostPath = r.Bytes(r.Fixed16());
    f.id.device = r.Fixed64();
    f.id.inode = r.Fixed64();
    f.old_length = r.Fixed64();
    f.new_length = r.Fixed64();
    // Only what was read from sectors that were written: a zeroed one
    // reads as lengths and bytes of nothing. A torn journal gives the
    // files and ranges up to the first such sector.
    if (legible && (!r.ok() || !Written(data, start, r.at()))) break;
    bool whole = true;
    const uint32_t count = r.Fixed32();
    for (uint32_t i = 0; r.ok() && i < count; ++i) {
      const size_t range_start = r.at();
      SavedRange range;
      range.offset = r.Fixed64();
      range.length = r.Fixed32();
      const uint32_t inside = r.Fixed32();
      range.before = r.Bytes(inside);
      range.after = r.Bytes(inside);
      // A count that makes no sense runs out of journal.
      const uint64_t appended = range.length - uint64_t{inside};
      if (appended > 0 && format >= kFormat) {
        const char* kept = r.Take(1);
        range.kept = kept != nullptr && *kept == 1;
        if (kept != nullptr && *kept > 1) return false;
      }
      const Segments segments(range.offset + inside, f.aligned);
      if (range.kept) {
        if (appended > kKeptAppendBytes) return false;
        range.appended = r.Bytes(static_cast<size_t>(appended));
        for (size_t k = 0; r.ok() && k < segments.Count(appended); ++k) {
          range.appended_hashes.push_back(
              hash_of(range.appended.data() + segments.Start(k),
                      segments.Length(k, appended)));
        }
      } else {
        for (size_t k = segments.Count(appended); r.ok() && k > 0; --k) {
          range.appended_hashes.push_back(r.Fixed64());
        }
      }
      if (legible && (!r.ok() || !Written(data, range_start, r.at()))) {
        whole = false;
        break;
      }
      f.ranges.push_back(std::move(range));
    }
    files->push_back(std::move(f));
    if (!whole) break;
  }
  return legible || r.ok();
}

// A journal is written with one write and synced: a power loss leaves it
// empty, whole, or cut at a sector's bound (the sectors the disk had
// written), never in the middle of one; a kill leaves it whole. One cut
// anywhere else was cut by something else, and is damaged.
bool CutAsAPowerLossCuts(const std::string& data) {
  return data.size() % kPieceBytes == 0;
}

Shape DecodeJournal(const std::string& data, std::vector<Saved>* files,
                    std::string* note) {
  // Shorter than its header, or its header's sector never written: cut
  // short while it was written (or emptied as it was removed).
  // A header of any other bytes shorter than a sector was cut by no power
  // loss.
  if (data.size() < kHeaderBytes || AllZero(data.data(), kHeaderBytes)) {
    return AllZero(data.data(), std::min(data.size(), kHeaderBytes))
               ? Shape::kTorn
               : Shape::kBad;
  }
  const uint8_t format = static_cast<uint8_t>(data[2]);
  if (data.compare(0, 2, kMagic) != 0 ||
      (format != kFormat && format != kFormatHashedAppends &&
       format != kFormatFnv)) {
    return Shape::kBad;
  }
  const HashFunction hash_of = HashOf(format);
  // A damaged length must not make the journal look cut short.
  if (DecodeFixed64(data.data() + 11) != hash_of(data.data(), 11)) {
    return Shape::kBad;
  }
  const uint64_t length = DecodeFixed64(data.data() + 3);
  if (length < kHeaderBytes + 8 || length > Journal::kMaxJournalBytes) {
    return Shape::kBad;
  }
  // Past its whole length and mark is no journal of this program's.
  if (data.size() > length + kMarkBytes) return Shape::kBad;
  const size_t end = length - 8;
  if (data.size() < length ||
      DecodeFixed64(data.data() + end) != hash_of(data.data(), end)) {
    // Torn by a power loss before its sync: shorter than it says, or a
    // piece of it zero, as a sector never written reads. Any other
    // difference is damage.
    if (data.size() < length && !CutAsAPowerLossCuts(data)) {
      return Shape::kBad;
    }
    if (data.size() >= length && Written(data, 0, data.size())) {
      return Shape::kBad;
    }
    // What of it can be read tells whether the change began.
    ReadFiles(data, std::min<size_t>(end, data.size()), format, files, note,
              true);
    return Shape::kTorn;
  }
  // A mark that is not whole (cut short, its sector zeroed or torn) is
  // none: the change was not yet committed.
  Shape shape = Shape::kWhole;
  if (data.size() == length + kMarkBytes &&
      data.compare(length, kMarkBytes, CommitMark(data.substr(0, length))) ==
          0) {
    shape = Shape::kCommitted;
  }
  if (!ReadFiles(data, end, format, files, note) ||
      !FollowsTheRules(*files, format != kFormatFnv)) {
    return Shape::kBad;
  }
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

// Whether the journal keeps in full all that the change appends to the
// file (not only hashes of it): enough to finish the change there.
bool KeepsItsAppends(const Saved& f) {
  for (const SavedRange& r : f.ranges) {
    if (r.length > r.before.size() && !r.kept) return false;
  }
  return true;
}

// Puts the rest of the change into one file from what the journal keeps:
// its new bytes over what it overwrote, and what it appends, where the
// file does not hold them yet (what another program appended after a
// whole append stays).
Status PutForward(Env* env, const std::string& path, const Saved& f) {
  std::unique_ptr<RandomAccessFile> file;
  RETURN_IF_ERROR(env->OpenRandomAccess(path, AccessMode::kReadWrite, &file));
  uint64_t size = 0;
  Status s = file->Size(&size);
  for (const SavedRange& r : f.ranges) {
    if (s.ok() && !r.after.empty()) s = file->WriteAt(r.offset, r.after);
    // What it appends, written whole over whatever of it the file holds
    // (cut short, or sectors left unwritten); only a file another program
    // has grown past it holds it whole, and is not finished.
    if (s.ok() && r.kept && size <= f.new_length) {
      s = file->WriteAt(r.offset + r.before.size(), r.appended);
    }
  }
  if (s.ok()) s = file->Sync();
  return FirstFailure({s, file->Close()});
}

// Whether a file another program has written holds any byte the change
// wrote in place of another (the highest message number the change set,
// under totals another program lowered since): that program worked on
// the file as the change left it.
Status HoldsNewBytes(RandomAccessFile* file, const Saved& f, bool* holds) {
  *holds = false;
  for (const SavedRange& r : f.ranges) {
    if (r.before.empty()) continue;
    std::string now;
    RETURN_IF_ERROR(file->ReadAt(r.offset, r.before.size(), &now));
    for (size_t i = 0; i < now.size() && i < r.after.size(); ++i) {
      if (r.after[i] != r.before[i] && now[i] == r.after[i]) {
        *holds = true;
        return Status::OK();
      }
    }
  }
  return Status::OK();
}

// What recovery finds in one file.
enum class Found {
  kUntouched,  // its length and every byte the change wrote as before it
  kComplete,   // all of the change in it, nothing else
  kPartWay,    // some of the change, the rest as before: still the change's
  kGrown,      // all of the change, and another program appended after it
  kForeign,    // what neither the change nor the file before it held
};

// Judges a file against a change the journal records, a piece at a time:
// every 512-byte piece (aligned in the file) of what the change overwrote
// holds wholly its old or wholly its new bytes; the file's length is the
// old, the new or between them (an append cut short by a kill or a power
// loss); what was appended is what the change appended, as far as the
// file reaches, or zeroes where a power loss left a piece unwritten.
class FileJudge {
 public:
  FileJudge(RandomAccessFile* file, const Saved& f) : file_(file), f_(f) {}

  Status Judge(Found* found, std::string* why) {
    *found = Found::kForeign;
    uint64_t size = 0;
    RETURN_IF_ERROR(file_->Size(&size));
    size_ = size;
    if (size < f_.old_length) {
      *why = "is shorter than before the change";
      return Status::OK();
    }
    // Grown past the end the change left: another writer appended once
    // the change was there whole, or wrote over what it left part way.
    const bool grown = f_.new_length > f_.old_length && size > f_.new_length;
    if (grown) size_ = f_.new_length;
    if (size > f_.old_length) saw_new_ = true;
    if (f_.new_length > f_.old_length && size < f_.new_length) saw_old_ = true;
    for (const SavedRange& r : f_.ranges) {
      bool ours = true;
      RETURN_IF_ERROR(JudgeInside(r, &ours, why));
      if (ours) RETURN_IF_ERROR(JudgeAppended(r, &ours, why));
      if (!ours) return Status::OK();
    }
    if (grown && saw_old_) {
      *why = "has grown past the end the change left";
      return Status::OK();
    }
    *found = grown       ? Found::kGrown
             : !saw_new_ ? Found::kUntouched
             : saw_old_  ? Found::kPartWay
                         : Found::kComplete;
    return Status::OK();
  }

 private:
  Status JudgeInside(const SavedRange& r, bool* ours, std::string* why) {
    if (r.before.empty()) return Status::OK();
    std::string now;
    RETURN_IF_ERROR(file_->ReadAt(r.offset, r.before.size(), &now));
    if (now.size() != r.before.size()) {
      *why = "is shorter than before the change";
      *ours = false;
      return Status::OK();
    }
    for (size_t i = 0; i < now.size();) {
      // The range's part of the piece that holds byte i.
      const uint64_t at = r.offset + i;
      const size_t n = PieceLength(at, now.size() - i);
      const bool is_old = now.compare(i, n, r.before, i, n) == 0;
      const bool is_new = now.compare(i, n, r.after, i, n) == 0;
      if (!is_old && !is_new) {
        *why = "holds bytes at offset " + std::to_string(at) +
               " that neither it nor the change wrote";
        *ours = false;
        return Status::OK();
      }
      if (!is_old) saw_new_ = true;
      if (!is_new) saw_old_ = true;
      i += n;
    }
    return Status::OK();
  }

  // What the change appended must be found as it wrote it, as far as the
  // file reaches: a file shorter than the change left it was cut off while
  // written, and bytes another writer appended since then fill a segment
  // with what the change never wrote. Only the last segment the file
  // reaches into may be cut. A power loss leaves sectors of an append
  // unwritten, reading as zeroes, so a segment that holds part of one is
  // not as the change wrote it either; it is still the change's when it
  // cannot be another writer's: another writer appends at the end the
  // power loss left, so bytes that lie before a segment found as the
  // change wrote it are the change's, and so are bytes followed, from a
  // sector's bound to the end of the file, by nothing but zeroes.
  Status JudgeAppended(const SavedRange& r, bool* ours, std::string* why) {
    const uint64_t from = r.offset + r.before.size();
    const uint64_t to = std::min<uint64_t>(r.offset + r.length, size_);
    uint64_t unproven = 0;  // a segment not as written and not yet excused
    bool any_unproven = false;
    const Segments segments(from, f_.aligned);
    const uint64_t appended = r.offset + r.length - from;
    for (size_t k = 0; from + segments.Start(k) < to; ++k) {
      const uint64_t at = from + segments.Start(k);
      const uint64_t n = segments.Length(k, appended);
      if (at + n > size_) break;
      std::string now;
      RETURN_IF_ERROR(file_->ReadAt(at, n, &now));
      if (now.size() != n || k >= r.appended_hashes.size()) {
        any_unproven = true;
        unproven = at;
        break;
      }
      const bool zero = AllZero(now.data(), n);
      if (f_.hash(now.data(), n) == r.appended_hashes[k]) {
        // What lies before it is the change's.
        if (!zero) any_unproven = false;
        continue;
      }
      saw_old_ = true;
      if (zero) continue;
      // Neither as written nor beside a sector left unwritten: bytes of
      // the change's that another program has since written over (a
      // reader marking a notice received).
      bool torn = false;
      RETURN_IF_ERROR(BesideUnwritten(r, at, n, &torn));
      if (!torn) {
        *why = "holds bytes past offset " + std::to_string(at) +
               " that the change did not write";
        *ours = false;
        return Status::OK();
      }
      if (!any_unproven) unproven = at;
      any_unproven = true;
    }
    if (!any_unproven) return Status::OK();
    // Nothing but zeroes from a sector's bound after the first unproven
    // segment's start to the end of the file: a tear, not a post.
    bool tail_zero = false;
    for (uint64_t p = (unproven / kPieceBytes + 1) * kPieceBytes;
         !tail_zero && p < std::min<uint64_t>(unproven + kSegmentBytes, size_);
         p += kPieceBytes) {
      RETURN_IF_ERROR(ZeroFrom(p, &tail_zero));
    }
    if (tail_zero) return Status::OK();
    *why = "holds bytes past offset " + std::to_string(unproven) +
           " that the change did not write";
    *ours = false;
    return Status::OK();
  }

  // Whether a sector that data[at, at + n) lies in was left unwritten: all
  // of it that the change appended (past the old end, within the file)
  // reads as zeroes, and a whole segment in it is one the change wrote
  // other bytes to (zeroes it wrote itself are no sign of a tear).
  Status BesideUnwritten(const SavedRange& r, uint64_t at, uint64_t n,
                         bool* torn) {
    *torn = false;
    const uint64_t start = r.offset + r.before.size();
    for (uint64_t p = at - at % kPieceBytes; p < at + n; p += kPieceBytes) {
      const uint64_t from = std::max(p, f_.old_length);
      const uint64_t to = std::min(p + kPieceBytes, size_);
      if (from >= to || from < start) continue;
      std::string piece;
      RETURN_IF_ERROR(file_->ReadAt(from, to - from, &piece));
      if (piece.size() != to - from || !AllZero(piece.data(), piece.size())) {
        continue;
      }
      // The file's last sector, cut where the power loss left the length.
      if (to == size_ && size_ < f_.new_length) {
        *torn = true;
        return Status::OK();
      }
      const Segments segments(start, f_.aligned);
      const uint64_t appended = r.offset + r.length - start;
      for (size_t k = segments.Before(from - start);
           k < r.appended_hashes.size(); ++k) {
        const uint64_t s_at = start + segments.Start(k);
        const uint64_t s_n = segments.Length(k, appended);
        if (s_at < from) continue;
        if (s_at + s_n > to) break;
        if (f_.hash(piece.data() + (s_at - from), s_n) !=
            r.appended_hashes[k]) {
          *torn = true;
          return Status::OK();
        }
      }
    }
    return Status::OK();
  }

  // Whether every byte from `at` to the end of the file is zero.
  Status ZeroFrom(uint64_t at, bool* zero) {
    *zero = false;
    for (uint64_t p = at; p < size_; p += kReadBlockBytes) {
      std::string block;
      const size_t n = std::min<uint64_t>(kReadBlockBytes, size_ - p);
      RETURN_IF_ERROR(file_->ReadAt(p, n, &block));
      if (block.size() != n || !AllZero(block.data(), n)) return Status::OK();
    }
    *zero = true;
    return Status::OK();
  }

  RandomAccessFile* file_;
  const Saved& f_;
  uint64_t size_ = 0;
  bool saw_new_ = false;  // some of the change is in the file
  bool saw_old_ = false;  // some of the file is as before the change
};

// Whether the file holds bytes that a torn journal says the change wrote:
// the change reached it, and the journal is no change cut short.
Status HoldsTheChange(RandomAccessFile* file, const Saved& f, bool* holds) {
  *holds = false;
  uint64_t size = 0;
  RETURN_IF_ERROR(file->Size(&size));
  // A file at exactly the length the change gives it.
  if (f.new_length != f.old_length && size == f.new_length) {
    *holds = true;
    return Status::OK();
  }
  for (const SavedRange& r : f.ranges) {
    for (size_t i = 0; i < r.before.size();) {
      const uint64_t at = r.offset + i;
      const size_t n = PieceLength(at, r.before.size() - i);
      std::string now;
      RETURN_IF_ERROR(file->ReadAt(at, n, &now));
      if (r.before.compare(i, n, r.after, i, n) != 0 &&
          now.compare(0, n, r.after, i, n) == 0) {
        *holds = true;
        return Status::OK();
      }
      i += n;
    }
    const uint64_t from = r.offset + r.before.size();
    const Segments segments(from, f.aligned);
    for (size_t k = 0; k < r.appended_hashes.size(); ++k) {
      const uint64_t at = from + segments.Start(k);
      const uint64_t n = segments.Length(k, r.offset + r.length - from);
      if (at >= size || n > size - at) break;
      std::string now;
      RETURN_IF_ERROR(file->ReadAt(at, n, &now));
      if (!AllZero(now.data(), now.size()) &&
          f.hash(now.data(), now.size()) == r.appended_hashes[k]) {
        *holds = true;
        return Status::OK();
      }
    }
  }
  return Status::OK();
}

// The writes a change holds inside a file's length: ranges in ascending
// order that neither overlap nor touch, their bytes one after another in
// one buffer. A sweep holds a record of every second caller, thousands of
// them, written in ascending order: each is one entry of a flat array and
// its bytes a piece of the buffer, not a node and a string of its own.
class HeldRanges {
 public:
  struct Range {
    uint64_t offset;
    size_t size;
    size_t at;  // where its bytes lie in the buffer
  };

  bool empty() const { return ranges_.empty(); }
  size_t count() const { return ranges_.size(); }
  const Range& operator[](size_t i) const { return ranges_[i]; }
  const char* Bytes(const Range& r) const { return bytes_.data() + r.at; }
  // The first range that begins after `offset`.
  size_t UpperBound(uint64_t offset) const {
    return static_cast<size_t>(
        std::upper_bound(
            ranges_.begin(), ranges_.end(), offset,
            [](uint64_t o, const Range& r) { return o < r.offset; }) -
        ranges_.begin());
  }

  void Clear() {
    ranges_.clear();
    bytes_.clear();
    unused_ = 0;
  }

  // Holds data at offset; returns by how much the held ranges grew.
  size_t Write(uint64_t offset, std::string_view data) {
    const uint64_t end = offset + data.size();
    size_t i = UpperBound(offset);
    if (i > 0 && ranges_[i - 1].offset + ranges_[i - 1].size >= offset) --i;
    if (i == ranges_.size() || ranges_[i].offset > end) {
      ranges_.insert(ranges_.begin() + static_cast<ptrdiff_t>(i),
                     Range{offset, data.size(), bytes_.size()});
      bytes_.append(data);
      return data.size();
    }
    // The common case: a range written over inside (a record written
    // twice), or grown at its end.
    if (ranges_[i].offset <= offset &&
        (i + 1 == ranges_.size() || ranges_[i + 1].offset > end)) {
      Range& r = ranges_[i];
      const size_t at = static_cast<size_t>(offset - r.offset);
      const size_t was = r.size;
      if (at + data.size() > was) {
        if (r.at + r.size != bytes_.size()) Move(&r);
        bytes_.resize(r.at + at + data.size());
        r.size = at + data.size();
      }
      std::memcpy(bytes_.data() + r.at + at, data.data(), data.size());
      return r.size - was;
    }
    // Several ranges become one, laid at the end of the buffer.
    const uint64_t start = std::min(offset, ranges_[i].offset);
    uint64_t stop = end;
    size_t last = i, was = 0;
    for (; last < ranges_.size() && ranges_[last].offset <= end; ++last) {
      stop =
          std::max<uint64_t>(stop, ranges_[last].offset + ranges_[last].size);
      was += ranges_[last].size;
    }
    const size_t merged_at = bytes_.size();
    bytes_.resize(merged_at + static_cast<size_t>(stop - start), '\0');
    for (size_t k = i; k < last; ++k) {
      std::memcpy(bytes_.data() + merged_at + (ranges_[k].offset - start),
                  bytes_.data() + ranges_[k].at, ranges_[k].size);
    }
    std::memcpy(bytes_.data() + merged_at + (offset - start), data.data(),
                data.size());
    unused_ += was;
    ranges_.erase(ranges_.begin() + static_cast<ptrdiff_t>(i) + 1,
                  ranges_.begin() + static_cast<ptrdiff_t>(last));
    ranges_[i] = Range{start, static_cast<size_t>(stop - start), merged_at};
    Compact();
    return ranges_[i].size - was;
  }

 private:
  // Moves a range that must grow to the end of the buffer.
  void Move(Range* r) {
    Compact();
    if (r->at + r->size == bytes_.size()) return;
    const size_t to = bytes_.size();
    bytes_.resize(to + r->size);
    std::memcpy(bytes_.data() + to, bytes_.data() + r->at, r->size);
    unused_ += r->size;
    r->at = to;
  }
  // Bytes left behind by ranges that moved are given back once they are
  // as many as those in use: the buffer stays within twice what is held.
  void Compact() {
    if (unused_ < 64 * 1024 || unused_ < bytes_.size() / 2) return;
    std::string packed;
    packed.reserve(bytes_.size() - unused_);
    for (Range& r : ranges_) {
      const size_t to = packed.size();
      packed.append(bytes_, r.at, r.size);
      r.at = to;
    }
    bytes_.swap(packed);
    unused_ = 0;
  }

  std::vector<Range> ranges_;
  std::string bytes_;
  size_t unused_ = 0;  // bytes of the buffer no range holds
};

}  // namespace

// A file of the change: the real file, open for reading and writing, and
// the writes held for it: those inside its length as ranges that neither
// overlap nor touch, and what it appends past its length as one run of
// bytes (a gap the change skips reads as zeroes), the last part of it in
// memory and the rest in an unnamed file once it grows: what a change
// appends needs no old bytes in the journal (undo cuts the file back), so
// it need not stay in memory until the commit.
struct Journal::Held {
  std::string path;
  std::unique_ptr<RandomAccessFile> file;
  uint64_t length = 0;       // on the disk
  uint64_t held_length = 0;  // with the held writes
  HeldRanges writes;         // all below `length`
  // The appended bytes [length, held_length): the first `spilled` of them
  // in `spill`, the rest in `tail`. When no unnamed file can be had (or
  // writing to it failed) they stay in memory.
  std::unique_ptr<RandomAccessFile> spill;
  bool no_spill = false;
  uint64_t spilled = 0;  // whole segments
  std::string tail;
  // The hash of each segment moved out, taken as it went; those from
  // `rehash_from` on were written over since.
  std::vector<uint64_t> hashes;
  uint64_t rehash_from = UINT64_MAX;
  // Who the file is, taken at its first commit (it stays open meanwhile).
  bool identified = false;
  FileIdentity id;
  // Where Encode left, in the change's journal, the ranges inside the
  // length that the commit writes (the runs of bytes the held writes
  // change, each its offset, lengths, old bytes and new bytes), and how
  // many there are.
  size_t ranges_at = 0;
  uint32_t inside_ranges = 0;
  // Room for the hashes of a block of appended bytes, kept for the next.
  std::vector<uint64_t> segment_hashes;

  bool Changed() const { return !writes.empty() || held_length > length; }
  uint64_t Appended() const {
    return held_length > length ? held_length - length : 0;
  }

  // Bytes [at, at + n) of what the change appends (within it).
  Status ReadAppended(uint64_t at, size_t n, std::string* out) {
    if (at < spilled) {
      // Read over the buffer as it is: one kept from the last block is
      // not filled with zeroes first.
      const size_t from_spill = std::min<uint64_t>(spilled - at, n);
      RETURN_IF_ERROR(spill->ReadAt(at, from_spill, out));
      if (out->size() < from_spill) {
        return Status::IOError("short read from",
                               "the appended bytes of " + path, 0);
      }
      at += from_spill;
      n -= from_spill;
    } else {
      out->clear();
    }
    if (n > 0) out->append(tail, at - spilled, n);
    return Status::OK();
  }

  Status Read(uint64_t offset, size_t n, std::string* out) {
    const uint64_t end = std::min<uint64_t>(offset + n, held_length);
    if (offset >= end) {
      out->clear();
      return Status::OK();
    }
    if (offset >= length) {
      return ReadAppended(offset - length, end - offset, out);
    }
    const uint64_t inside_end = std::min(end, length);
    RETURN_IF_ERROR(ReadInside(offset, inside_end, out));
    if (end > inside_end && out->size() == inside_end - offset) {
      std::string appended;
      RETURN_IF_ERROR(ReadAppended(0, end - inside_end, &appended));
      out->append(appended);
    }
    return Status::OK();
  }

  // Bytes [offset, end) inside the length, with the held writes over them.
  Status ReadInside(uint64_t offset, uint64_t end, std::string* out) {
    // Bytes the change holds whole (a record written before) need no read.
    size_t i = writes.UpperBound(offset);
    if (i > 0) {
      const HeldRanges::Range& held = writes[i - 1];
      if (held.offset + held.size >= end) {
        out->assign(writes.Bytes(held) + (offset - held.offset), end - offset);
        return Status::OK();
      }
    }
    const size_t on_disk = end - offset;
    RETURN_IF_ERROR(file->ReadAt(offset, on_disk, out));
    // A short read is the caller's to see, not to be filled in.
    if (out->size() < on_disk) return Status::OK();
    if (i > 0) --i;
    for (; i < writes.count() && writes[i].offset < end; ++i) {
      const HeldRanges::Range& w = writes[i];
      const uint64_t w_end = w.offset + w.size;
      if (w_end <= offset) continue;
      const uint64_t from = std::max(offset, w.offset);
      const uint64_t to = std::min(end, w_end);
      std::memcpy(out->data() + (from - offset),
                  writes.Bytes(w) + (from - w.offset), to - from);
    }
    return Status::OK();
  }

  // Holds data at offset; *memory grows by what more is held in memory
  // (a range written over again holds no more) and shrinks by what moved
  // to the unnamed file, less the hashes the journal keeps of it. `env`
  // gives the unnamed file, in the directory of `beside`.
  Status Write(Env* env, const std::string& beside, uint64_t offset,
               const std::string& data, int64_t* memory) {
    if (data.empty()) return Status::OK();
    const uint64_t end = offset + data.size();
    if (end <= length) {
      *memory += static_cast<int64_t>(WriteInside(offset, data));
      return Status::OK();
    }
    std::string_view rest(data);
    if (offset < length) {
      const size_t inside = length - offset;
      *memory += static_cast<int64_t>(
          WriteInside(offset, std::string_view(data).substr(0, inside)));
      rest.remove_prefix(inside);
      offset = length;
    }
    uint64_t at = offset - length;
    // Skipped bytes read as zeroes, as the file will hold them.
    while (Appended() < at) {
      const size_t gap = std::min<uint64_t>(at - Appended(), kTailBytes);
      tail.append(gap, '\0');
      held_length += gap;
      *memory += static_cast<int64_t>(gap);
      if (tail.size() >= kTailBytes) *memory -= MoveOut(env, beside);
    }
    if (at < spilled) {
      const size_t over = std::min<uint64_t>(spilled - at, rest.size());
      rehash_from = std::min(rehash_from, at);
      RETURN_IF_ERROR(spill->WriteAt(at, std::string(rest.substr(0, over))));
      rest.remove_prefix(over);
      at += over;
    }
    if (!rest.empty()) {
      // Room for what stays in memory before it moves out, taken once.
      if (tail.capacity() < kTailBytes) tail.reserve(kTailBytes + 4096);
      const size_t in = at - spilled;
      const size_t over = std::min(tail.size() - in, rest.size());
      // Nearly always an append at the end, which writes over nothing.
      if (over > 0) tail.replace(in, over, rest.substr(0, over));
      tail.append(rest.substr(over));
      held_length = std::max(held_length, length + spilled + tail.size());
      *memory += static_cast<int64_t>(rest.size() - over);
      if (tail.size() >= kTailBytes) *memory -= MoveOut(env, beside);
    }
    return Status::OK();
  }

  // Moves the appended bytes held in memory to the unnamed file; returns
  // how many left memory, less the hashes the journal keeps of them.
  int64_t MoveOut(Env* env, const std::string& beside) {
    // Whole segments only (the first one from the old end to the next
    // multiple of 256), hashed on the way: the journal takes their hashes
    // without reading them back.
    const Segments segments(length, true);
    const size_t head = spilled == 0 ? static_cast<size_t>(segments.head) : 0;
    if (no_spill || tail.size() < head + kSegmentBytes) return 0;
    const size_t moved =
        head + (tail.size() - head) / kSegmentBytes * kSegmentBytes;
    if (!spill && !env->CreateTemporary(beside, &spill).ok()) {
      spill.reset();
      no_spill = true;
      return 0;
    }
    const size_t hashed = hashes.size();
    const size_t whole = (moved - head) / kSegmentBytes;
    hashes.resize(hashed + (head != 0) + whole);
    if (head != 0) hashes[hashed] = Hash64(tail.data(), head);
    Hash64Segments(tail.data() + head, kSegmentBytes, whole,
                   hashes.data() + hashed + (head != 0));
    // A failure keeps them in memory: nothing is lost, and the change
    // ends sooner since it holds more.
    const Status s = spill->WriteEach({{spilled, tail.data(), moved}});
    if (!s.ok()) {
      hashes.resize(hashed);
      no_spill = true;
      return 0;
    }
    spilled += moved;
    tail.erase(0, moved);
    return static_cast<int64_t>(moved - SegmentCount(moved) * 8);
  }

  // The most this file's part of the journal takes.
  size_t JournalBytes() const {
    size_t size = FileHeaderBytes(path, id) + 4;
    for (size_t i = 0; i < writes.count(); ++i) {
      size += 16 + 2 * writes[i].size;
    }
    if (Appended() > 0) {
      size += 17 + std::max<size_t>(8 * (SegmentCount(Appended()) + 1),
                                    Appended() <= kKeptAppendBytes
                                        ? static_cast<size_t>(Appended())
                                        : 0);
    }
    return size;
  }

  // Appends this file's part of the journal to *out: the bytes each
  // held range overwrites (read in blocks that take in many ranges at
  // once: the records of a sweep lie close together) and the bytes it
  // writes, and a hash of each segment of what it appends. Writes that
  // change nothing are dropped; *changed is false when none is left.
  Status Encode(std::string* out, bool* changed) {
    *changed = false;
    inside_ranges = 0;
    const size_t start = out->size();
    PutFileHeader(out, path, id, length, std::max(held_length, length));
    const size_t count_at = out->size();
    PutFixed32(out, 0);
    uint32_t count = 0;
    std::string block;
    uint64_t block_at = 0;
    for (size_t w = 0; w < writes.count(); ++w) {
      const HeldRanges::Range& write = writes[w];
      const size_t n = write.size;
      if (write.offset < block_at ||
          write.offset + n > block_at + block.size()) {
        block_at = write.offset;
        const size_t want = std::min<uint64_t>(
            std::max<size_t>(n, kReadBlockBytes), length - block_at);
        RETURN_IF_ERROR(file->ReadAt(block_at, want, &block));
        if (block.size() < n) {
          return Status::IOError("short read from", path, 0);
        }
      }
      const char* before = block.data() + (write.offset - block_at);
      const char* after = writes.Bytes(write);
      // A write that changes nothing is left out.
      if (std::memcmp(before, after, n) == 0) continue;
      // Only the bytes the write changes are journaled and written: a
      // caller's record written back with a few fields changed costs those
      // fields, not the whole record twice over. A gap of a few unchanged
      // bytes joins the runs either side of it (a range's offset and
      // lengths cost 16 bytes).
      size_t first = 0, end = 0;
      const auto put_run = [&] {
        const size_t length = end - first;
        char numbers[16];
        EncodeFixed64(numbers, write.offset + first);
        EncodeFixed32(numbers + 8, static_cast<uint32_t>(length));
        EncodeFixed32(numbers + 12, static_cast<uint32_t>(length));
        out->append(numbers, sizeof numbers);
        out->append(before + first, length);
        out->append(after + first, length);
        ++count;
      };
      for (size_t k = 0; k < n; ++k) {
        // Equal words are passed over whole.
        while (k + 8 <= n && std::memcmp(before + k, after + k, 8) == 0) {
          k += 8;
        }
        if (k == n || before[k] == after[k]) continue;
        if (end == 0 || k - end > kJoinedGapBytes) {
          if (end != 0) put_run();
          first = k;
        }
        end = k + 1;
      }
      put_run();
    }
    inside_ranges = count;
    // What it appends: one range past the old length, read back a block
    // at a time.
    const uint64_t appended = Appended();
    if (appended > 0) {
      if (appended > Journal::kMaxGrowth) {
        return Status::Failure("the change lengthens " + path +
                               " by more than can be journaled");
      }
      PutFixed64(out, length);
      PutFixed32(out, static_cast<uint32_t>(appended));
      PutFixed32(out, 0);
      if (spilled == 0 && appended <= kKeptAppendBytes) {
        // Small and in memory: the bytes themselves.
        out->push_back(1);
        RETURN_IF_ERROR(ReadAppended(0, static_cast<size_t>(appended), &block));
        *out += block;
        ++count;
        EncodeFixed32(out->data() + count_at, count);
        *changed = true;
        return Status::OK();
      }
      out->push_back(0);
      // The segments moved out were hashed then, up to the first written
      // over since.
      const Segments segments(length, true);
      const size_t kept =
          std::min<uint64_t>(hashes.size(), segments.Before(rehash_from));
      PutHashes(out, hashes.data(), kept);
      uint64_t at = segments.Start(kept);
      if (at == 0 && segments.head != 0 && at < appended) {
        // The short first segment, up to the next multiple of 256.
        const size_t n = static_cast<size_t>(segments.Length(0, appended));
        RETURN_IF_ERROR(ReadAppended(0, n, &block));
        PutFixed64(out, Hash64(block.data(), n));
        at = n;
      }
      // From here every block begins at a segment's start.
      for (; at < appended; at += kReadBlockBytes) {
        const size_t n = std::min<uint64_t>(kReadBlockBytes, appended - at);
        RETURN_IF_ERROR(ReadAppended(at, n, &block));
        const size_t whole = n / kSegmentBytes;
        segment_hashes.resize(whole);
        Hash64Segments(block.data(), kSegmentBytes, whole,
                       segment_hashes.data());
        PutHashes(out, segment_hashes.data(), whole);
        if (n % kSegmentBytes != 0) {
          PutFixed64(out, Hash64(block.data() + whole * kSegmentBytes,
                                 n % kSegmentBytes));
        }
      }
      ++count;
    }
    if (count == 0) {
      out->resize(start);
      return Status::OK();
    }
    EncodeFixed32(out->data() + count_at, count);
    *changed = true;
    return Status::OK();
  }

  void Drop() {
    writes.Clear();
    inside_ranges = 0;
    tail.clear();
    hashes.clear();
    rehash_from = UINT64_MAX;
    spilled = 0;
    held_length = length;
  }

  // Holds data at offset, all of it inside the length; returns by how
  // much the held ranges grew.
  size_t WriteInside(uint64_t offset, std::string_view data) {
    held_length = std::max<uint64_t>(held_length, offset + data.size());
    return writes.Write(offset, data);
  }
};

class Journal::View : public RandomAccessFile {
 public:
  View(Journal* journal, Held* held) : journal_(journal), held_(held) {}
  Status ReadAt(uint64_t offset, size_t n, std::string* result) override {
    return held_->Read(offset, n, result);
  }
  Status WriteAt(uint64_t offset, const std::string& data) override {
    int64_t memory = 0;
    const std::string& beside = journal_->journal_path().empty()
                                    ? held_->path
                                    : journal_->journal_path();
    Status s = held_->Write(journal_->target(), beside, offset, data, &memory);
    journal_->held_bytes_ = static_cast<size_t>(
        static_cast<int64_t>(journal_->held_bytes_) + memory);
    return s;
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

Journal::Journal(Env* env, std::string journal_path, std::string mode_of)
    : env_(env),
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
  if (held->Changed()) return Status::OK();
  RETURN_IF_ERROR(held->file->Size(&held->length));
  held->held_length = held->length;
  return Status::OK();
}

Status Journal::OpenHeld(const std::string& path,
                         std::unique_ptr<RandomAccessFile>* file) {
  Held* held;
  RETURN_IF_ERROR(Find(path, &held));
  file->reset(new View(this, held));
  return Status::OK();
}

bool Journal::Holds(const std::string& path) const {
  auto it = files_.find(path);
  return it != files_.end() && it->second->Changed();
}

bool Journal::holds_writes() const {
  for (const auto& [path, held] : files_) {
    if (held->Changed()) return true;
  }
  return false;
}

Status Journal::HeldSize(const std::string& path, uint64_t* size) {
  auto it = files_.find(path);
  if (it == files_.end()) return target()->FileSize(path, size);
  RETURN_IF_ERROR(Refresh(it->second.get()));
  *size = it->second->held_length;
  return Status::OK();
}

Status Journal::ReadHeld(const std::string& path, uint64_t offset, size_t n,
                         std::string* bytes) {
  auto it = files_.find(path);
  if (it != files_.end()) {
    RETURN_IF_ERROR(Refresh(it->second.get()));
    return it->second->Read(offset, n, bytes);
  }
  std::unique_ptr<RandomAccessFile> file;
  RETURN_IF_ERROR(
      target()->OpenRandomAccess(path, AccessMode::kReadOnly, &file));
  Status s = file->ReadAt(offset, n, bytes);
  return FirstFailure({s, file->Close()});
}

void Journal::DropHeld() {
  for (auto& [path, held] : files_) held->Drop();
  held_bytes_ = 0;
}

void Journal::Discard() { DropHeld(); }

Status Journal::Close() {
  DropHeld();
  Status s;
  for (auto& [path, held] : files_) {
    s = FirstFailure({s, held->file->Close()});
    if (held->spill) held->spill->Close().IgnoreError();  // it holds nothing
  }
  files_.clear();
  return s;
}

namespace {

// Empties the journal and syncs it, then removes it: a journal that a
// power loss brings back is then empty, which only its removal can have
// made, and the next run removes it without a word.
// Cuts the journal at `path` to nothing and syncs it.
Status Empty(Env* env, const std::string& path) {
  std::unique_ptr<RandomAccessFile> file;
  RETURN_IF_ERROR(env->OpenRandomAccess(path, AccessMode::kReadWrite, &file));
  Status s = file->Truncate(0);
  if (s.ok()) s = file->Sync();
  return FirstFailure({s, file->Close()});
}

// Writes `bytes` over the journal at `path` (emptied, or whole already)
// and syncs it.
Status Rewrite(Env* env, const std::string& path, const std::string& bytes) {
  std::unique_ptr<RandomAccessFile> file;
  RETURN_IF_ERROR(env->OpenRandomAccess(path, AccessMode::kReadWrite, &file));
  Status s = file->WriteAt(0, bytes);
  if (s.ok()) s = file->Sync();
  return FirstFailure({s, file->Close()});
}

Status EmptyAndRemove(Env* env, const std::string& path) {
  RETURN_IF_ERROR(Empty(env, path));
  return env->RemoveFile(path);
}

}  // namespace

Status Journal::RemoveDurably(Env* env, const std::string& path) {
  RETURN_IF_ERROR(EmptyAndRemove(env, path));
  return env->SyncDirectoryOf(path);
}

// What one commit works from, from its first step to its last.
struct Journal::CommitRun {
  // The rollback journal, encoded at once: the old bytes are kept nowhere
  // else, so an undo reads them back from it.
  std::string journalBytes;
  std::vector<Held*> touched;  // the files the change writes
  std::vector<size_t> order;   // touched, in the commit order
  bool journaled = false;      // a journal file is written
  std::unique_ptr<WritableFile> journal;
  size_t filesWritten = 0;  // of `order`, the failed one included
};

// Ends a commit that failed before any file was touched.
Status Journal::Abandon(const Status& failure) {
  DropHeld();
  phase_ = Phase::kIdle;
  return failure;
}

Status Journal::EncodeChange(CommitRun* run) {
  // What the change overwrites and writes, file by file; writes that
  // change nothing are dropped.
  size_t most = kHeaderBytes + 8 + 4 + note_.size();
  for (auto& [path, held] : files_) {
    if (held->Changed()) most += held->JournalBytes() + kPathBytes;
  }
  std::string& journal_bytes = run->journalBytes;
  journal_bytes.reserve(most);
  StartJournal(&journal_bytes, note_);
  for (auto& [path, held] : files_) {
    if (!held->Changed()) continue;
    const size_t start = journal_bytes.size();
    bool changed = false;
    RETURN_IF_ERROR(held->Encode(&journal_bytes, &changed));
    if (!changed) continue;
    if (!journal_path_.empty() && !held->identified) {
      // Who the file is, taken once per run: the change's part of the
      // journal gets it in place of the empty one it was encoded with.
      RETURN_IF_ERROR(target()->IdentifyFile(path, &held->id));
      held->identified = true;
      std::string header;
      PutFileHeader(&header, path, held->id, 0, 0);
      journal_bytes.replace(start, FileHeaderBytes(path, FileIdentity()) - 16,
                            header, 0, header.size() - 16);
    }
    // The header as it now stands: the ranges follow it and their count.
    held->ranges_at = start + FileHeaderBytes(path, held->id) + 4;
    run->touched.push_back(held.get());
  }
  // Recovery would set such a journal aside: refused before anything is
  // written.
  if (run->touched.size() > kMaxFiles) {
    return Status::Failure(
        "the change writes more files than can be journaled");
  }
  for (const Held* held : run->touched) {
    if (std::max(held->held_length, held->length) > kMaxFileBytes) {
      return Status::Failure(held->path + " is too long for a change to write");
    }
  }
  SealJournal(&journal_bytes);
  // The commit order: named files first, as named.
  run->order.resize(run->touched.size());
  for (size_t i = 0; i < run->order.size(); ++i) run->order[i] = i;
  const auto rank = [&](size_t i) {
    auto it = std::find(commit_order_.begin(), commit_order_.end(),
                        run->touched[i]->path);
    return static_cast<size_t>(it - commit_order_.begin());
  };
  std::stable_sort(run->order.begin(), run->order.end(),
                   [&](size_t x, size_t y) { return rank(x) < rank(y); });
  run->journaled = !run->touched.empty() && !journal_path_.empty();
  if (run->journaled && journal_bytes.size() > kMaxJournalBytes) {
    return Status::Failure("the change is too large to journal");
  }
  return Status::OK();
}

Status Journal::WriteJournal(CommitRun* run) {
  phase_ = Phase::kWriteJournal;
  RETURN_IF_ERROR(
      target()->CreateExclusive(journal_path_, mode_of_, &run->journal));
  Status s = run->journal->Append(run->journalBytes);
  phase_ = Phase::kSyncJournal;
  if (s.ok()) s = run->journal->Sync();
  if (s.ok()) s = target()->SyncDirectoryOf(journal_path_);
  if (!s.ok()) {
    // No file was touched yet.
    run->journal->Close().IgnoreError();
    target()->RemoveFile(journal_path_).IgnoreError();
  }
  return s;
}

Status Journal::WriteFiles(CommitRun* run) {
  // Each file synced before the next is written: a reader that does not
  // know the journal sees the base as it was until the totals change.
  phase_ = Phase::kWriteFiles;
  for (size_t i = 0; i < run->order.size(); ++i) {
    Held* held = run->touched[run->order[i]];
    run->filesWritten = i + 1;
    // The ranges inside the length, from their new bytes in the journal,
    // a few thousand at a time.
    constexpr size_t kPiecesAtOnce = 4096;
    std::vector<RandomAccessFile::Piece> pieces;
    pieces.reserve(std::min<size_t>(held->inside_ranges, kPiecesAtOnce));
    const char* range = run->journalBytes.data() + held->ranges_at;
    for (uint32_t k = 0; k < held->inside_ranges; ++k) {
      const uint32_t n = DecodeFixed32(range + 12);
      pieces.push_back({DecodeFixed64(range), range + 16 + n, n});
      range += 16 + 2 * size_t{n};
      if (pieces.size() == kPiecesAtOnce || k + 1 == held->inside_ranges) {
        RETURN_IF_ERROR(held->file->WriteEach(pieces));
        pieces.clear();
      }
    }
    // The appended bytes in large blocks, from the unnamed file and from
    // memory.
    const uint64_t appended = held->Appended();
    std::string block;
    for (uint64_t at = 0; at < appended; at += kCopyBlockBytes) {
      const size_t n = std::min<uint64_t>(kCopyBlockBytes, appended - at);
      RETURN_IF_ERROR(held->ReadAppended(at, n, &block));
      RETURN_IF_ERROR(held->file->WriteAt(held->length + at, block));
    }
    RETURN_IF_ERROR(held->file->Sync());
  }
  return Status::OK();
}

Status Journal::PutBackWritten(const CommitRun& run, size_t files_written) {
  // The files with the bytes to put them back, read from the journal:
  // only an undo needs them.
  std::vector<Saved> files;
  if (!ReadFiles(run.journalBytes, run.journalBytes.size() - 8, kFormat, &files,
                 nullptr) ||
      files.size() != run.touched.size()) {
    return Status::Failure("cannot read back the change's own journal");
  }
  Status undone;
  for (size_t i = files_written; i-- > 0;) {
    const Saved& f = files[run.order[i]];
    undone = FirstFailure({undone, PutBack(target(), f.path, f)});
  }
  return undone;
}

Status Journal::Undo(CommitRun* run, const Status& failure) {
  // Every file written so far (the failed one included) put back, then
  // the journal removed; `failure` is what made it so.
  Status undone = PutBackWritten(*run, run->filesWritten);
  if (run->journal) run->journal->Close().IgnoreError();  // `failure` is told
  DropHeld();
  phase_ = Phase::kIdle;
  if (!undone.ok()) {
    std::string message =
        failure.message() +
        "; the change could not be undone: " + undone.message();
    if (run->journaled) {
      message += "; the next run puts the files back from " + journal_path_;
    }
    return Status::Failure(message);
  }
  if (run->journaled) {
    Status removed = RemoveDurably(target(), journal_path_);
    if (!removed.ok()) {
      return Status::Failure(failure.message() +
                             "; the change was undone but " + journal_path_ +
                             " could not be removed (" + removed.message() +
                             "): the next run puts the files back again");
    }
  }
  return failure;
}

Status Journal::MarkCommitted(CommitRun* run) {
  phase_ = Phase::kMarkCommitted;
  // An empty journal is the change's commit mark: the files and the lines
  // that tell of the change are synced before it, and a journal emptied
  // and synced is one the next run removes without a word, the files kept
  // as they are. One sync then commits the change and gives up its
  // journal, where a mark appended and synced before the emptying took two.
  Status s =
      FirstFailure({run->journal->Close(), Empty(target(), journal_path_)});
  if (s.ok()) return s;
  // Not committed as far as this run can tell: undone now, while this run
  // still holds what it overwrote.
  Status undone = PutBackWritten(*run, run->order.size());
  // The files' lengths are taken again at their next use.
  phase_ = Phase::kIdle;
  if (undone.ok()) {
    // An emptied journal or a whole one whose bytes no file holds any
    // more: either is removed by the next run without a word.
    RemoveDurably(target(), journal_path_).IgnoreError();
    return Status::Failure(s.message() + "; the change was undone");
  }
  // The journal may be empty on the disk by now, which would keep the
  // change in part: it is written again, so that the next run puts the
  // files back from it.
  Status again = Rewrite(target(), journal_path_, run->journalBytes);
  std::string message =
      s.message() + "; the change could not be undone: " + undone.message();
  if (!again.ok()) {
    return Status::Failure(message + "; nor could " + journal_path_ +
                           " be written again (" + again.message() +
                           "): the files may hold the change in part");
  }
  return Status::Failure(message + "; the next run puts the files back from " +
                         journal_path_);
}

Status Journal::RemoveCommittedJournal() {
  phase_ = Phase::kRemove;
  // The name of an emptied journal needs no sync of its directory to go:
  // what a power loss can bring back is the empty journal, which the next
  // run (or the next change's journal, created and synced in the same
  // directory) removes without a word.
  Status removed = target()->RemoveFile(journal_path_);
  phase_ = Phase::kIdle;
  if (!removed.ok()) {
    return Status::Failure(
        "the change is complete but must be confirmed by the next run: " +
        removed.message());
  }
  return Status::OK();
}

// The commit in its steps: encode the journal, write and sync it (and its
// directory), write the files in the commit order (each synced), tell
// (`on_durable`), empty the journal and sync it (the commit), remove it.
Status Journal::Commit(const std::function<Status()>& on_durable) {
  kept_ = false;
  CommitRun run;
  Status s = EncodeChange(&run);
  if (s.ok() && run.journaled) s = WriteJournal(&run);
  if (!s.ok()) return Abandon(s);
  s = WriteFiles(&run);
  if (!s.ok()) return Undo(&run, s);

  phase_ = Phase::kTell;
  Status told = on_durable ? on_durable() : Status::OK();
  if (!told.ok()) {
    if (!run.journaled) return Abandon(told);
    return Undo(&run,
                Status::Failure(told.message() + "; the change was undone"));
  }
  for (Held* held : run.touched) held->length = held->held_length;
  DropHeld();
  if (!run.journaled) {
    phase_ = Phase::kIdle;
    kept_ = true;
    return Status::OK();
  }
  RETURN_IF_ERROR(MarkCommitted(&run));
  // Emptied and synced: kept whatever happens from here.
  kept_ = true;
  return RemoveCommittedJournal();
}

namespace {

// A journal read and its files found: what Examine learnt, for Recover.
struct Examined {
  std::vector<Saved> files;
  std::vector<std::string> paths;  // each file as the board spells it
  std::vector<int> found;          // what each holds (a Found)
  std::vector<std::string> why;    // what was found, for another's
  std::string note;                // the caller's, as the change left it
};

// Which of `names` is the file `f` names, found by identity (a path
// spelled differently is the same file); empty for none.
std::string NameOf(Env* env, const Saved& f,
                   const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    FileIdentity id;
    if (env->IdentifyFile(name, &id).ok() && id.SameFile(f.id)) return name;
  }
  return "";
}

// The board file that `f` names, as the board spells it; empty for none.
// Without a list of the board's files, the path as recorded.
std::string FindBoardFile(Env* env, const Saved& f,
                          const std::vector<std::string>& board_files) {
  return NameOf(
      env, f,
      board_files.empty() ? std::vector<std::string>{f.path} : board_files);
}

Status ExamineJournal(Env* env, const std::string& path,
                      const std::vector<std::string>& board_files,
                      const std::vector<std::string>& fixed_length,
                      const std::vector<std::string>& visible,
                      Journal::Verdict* verdict, Examined* examined) {
  using Verdict = Journal::Verdict;
  *verdict = Verdict();
  // What the name itself is: a link, a directory, a FIFO or a device in
  // the journal's place was planted, and is never followed, read, emptied,
  // renamed or applied.
  FileFacts facts;
  RETURN_IF_ERROR(env->LookUpFile(path, &facts));
  if (!facts.exists) return Status::OK();
  if (facts.link || !facts.regular) {
    verdict->kind = Verdict::kPlanted;
    verdict->file = path;
    verdict->detail = facts.link ? "a symbolic link" : facts.kind;
    return Status::OK();
  }
  uint64_t size = 0;
  RETURN_IF_ERROR(env->FileSize(path, &size));
  std::string data;
  std::vector<Saved>& files = examined->files;
  Shape shape = Shape::kBad;
  if (size <= Journal::kMaxJournalBytes + kMarkBytes) {
    RETURN_IF_ERROR(env->ReadWholeFile(path, &data));
    shape = DecodeJournal(data, &files, &examined->note);
  }
  switch (shape) {
    case Shape::kBad:
      verdict->kind = Verdict::kBad;
      return Status::OK();
    case Shape::kCommitted:
      verdict->kind = Verdict::kCommitted;
      return Status::OK();
    case Shape::kTorn:
      // Stopped while it was written, before any file was touched: unless
      // what of it can be read is found in the board's files, which no
      // change does before its journal is whole and synced.
      for (const Saved& f : files) {
        const std::string found = FindBoardFile(env, f, board_files);
        if (found.empty()) continue;
        std::unique_ptr<RandomAccessFile> file;
        RETURN_IF_ERROR(
            env->OpenRandomAccess(found, AccessMode::kReadOnly, &file));
        bool holds = false;
        Status s = HoldsTheChange(file.get(), f, &holds);
        RETURN_IF_ERROR(FirstFailure({s, file->Close()}));
        if (holds) {
          verdict->kind = Verdict::kBad;
          verdict->file = found;
          verdict->detail = "it is not whole, but the file holds its change";
          return Status::OK();
        }
      }
      verdict->kind = Verdict::kCutShort;
      return Status::OK();
    case Shape::kWhole:
      break;
  }
  // Each file by identity among the board's files: the board's own
  // spelling of its path is the one used.
  for (const Saved& f : files) {
    const std::string found = FindBoardFile(env, f, board_files);
    if (found.empty()) {
      verdict->kind = Verdict::kNotThisBoard;
      verdict->file = f.path;
      verdict->detail = f.id.hostPath;
      return Status::OK();
    }
    examined->paths.push_back(found);
  }
  // What a change of this program can do: a file of fixed length (the
  // user file, the base's totals) is only rewritten in place.
  const auto among = [&](const std::vector<std::string>& names, size_t i) {
    return !NameOf(env, files[i], names).empty();
  };
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].new_length != files[i].old_length && among(fixed_length, i)) {
      verdict->kind = Verdict::kBad;
      verdict->file = examined->paths[i];
      verdict->detail = "a change never alters its length";
      return Status::OK();
    }
  }
  // Each file as the change left it, and whether another program has
  // written it since.
  struct Judged {
    Found found = Found::kForeign;
    std::string why;
    bool holds_new = false;  // another program's, on bytes only it wrote
    bool visible = false;
  };
  std::vector<Judged> judged(files.size());
  bool grown = false;
  for (size_t i = 0; i < files.size(); ++i) {
    std::unique_ptr<RandomAccessFile> file;
    RETURN_IF_ERROR(env->OpenRandomAccess(examined->paths[i],
                                          AccessMode::kReadOnly, &file));
    Judged& j = judged[i];
    Status s = FileJudge(file.get(), files[i]).Judge(&j.found, &j.why);
    if (s.ok() && j.found == Found::kForeign) {
      s = HoldsNewBytes(file.get(), files[i], &j.holds_new);
    }
    RETURN_IF_ERROR(FirstFailure({s, file->Close()}));
    j.visible = among(visible, i);
    if (j.found == Found::kGrown) grown = true;
    examined->found.push_back(static_cast<int>(j.found));
    examined->why.push_back(j.why);
  }
  bool untouched = true, others = false, reached = false;
  // The first file that keeps the change from being finished, and the
  // first another program wrote on.
  size_t blocker = files.size(), written_on = files.size();
  std::string blocker_why, written_on_why;
  for (size_t i = 0; i < files.size(); ++i) {
    const Judged& j = judged[i];
    // A visible file another program rewrote on top of the change: it
    // still holds a byte only the change wrote (the highest number under
    // totals an MK deletion lowered), or that program appended to the
    // change's other files (a tosser's post, whose totals are its own
    // either way).
    const bool built_on =
        j.visible && j.found == Found::kForeign && (j.holds_new || grown);
    if (j.found != Found::kUntouched) untouched = false;
    // Others have built on the change: a file another program appended
    // to after it, or a visible file rewritten from it.
    if (j.found == Found::kGrown || built_on) reached = true;
    if (j.found == Found::kForeign || j.found == Found::kGrown) {
      others = true;
      if (written_on == files.size()) {
        written_on = i;
        written_on_why = j.found == Found::kGrown
                             ? "has grown past the end the change left"
                             : j.why;
      }
    }
    // Finishing writes what the journal holds over what is still the
    // change's, and nothing over another program's bytes: those may only
    // lie on what the change left whole.
    bool can_finish = true;
    std::string why = j.why;
    if (j.found == Found::kForeign) {
      can_finish = built_on;
    } else if ((j.found == Found::kUntouched || j.found == Found::kPartWay) &&
               !KeepsItsAppends(files[i])) {
      can_finish = false;
      why =
          "holds the change only in part, and its journal keeps only "
          "hashes of the rest";
    }
    if (!can_finish && blocker == files.size()) {
      blocker = i;
      blocker_why = why;
    }
  }
  const bool finishable = blocker == files.size();
  if (!others) {
    // No file holds any of it: stopped before its first write. Otherwise
    // it is undone, nothing having been built on it: the command run
    // again then does its work once, as if never stopped.
    verdict->kind = untouched ? Verdict::kCutShort : Verdict::kUndo;
    return Status::OK();
  }
  // Another program wrote on top: only finishing keeps its work, and only
  // when it wrote on what the change left whole.
  if (reached && finishable) {
    verdict->kind = Verdict::kFinish;
    return Status::OK();
  }
  verdict->kind = Verdict::kChangedSince;
  const size_t named = !finishable && reached ? blocker : written_on;
  verdict->file = examined->paths[named];
  verdict->detail = named == blocker ? blocker_why : written_on_why;
  return Status::OK();
}

}  // namespace

Status Journal::Examine(Env* env, const std::string& path,
                        const std::vector<std::string>& board_files,
                        Verdict* verdict,
                        const std::vector<std::string>& fixed_length,
                        const std::vector<std::string>& visible) {
  Examined examined;
  return ExamineJournal(env, path, board_files, fixed_length, visible, verdict,
                        &examined);
}

Status Journal::Recover(
    Env* env, const std::string& path, Recovery* result,
    const std::vector<std::string>& board_files, const std::string& bad_path,
    const std::vector<std::string>& fixed_length,
    const std::vector<std::string>& visible,
    const std::function<Status(const std::string&)>& on_finished) {
  *result = Recovery::kNone;
  Verdict verdict;
  Examined examined;
  RETURN_IF_ERROR(ExamineJournal(env, path, board_files, fixed_length, visible,
                                 &verdict, &examined));
  switch (verdict.kind) {
    case Verdict::kNone:
      return Status::OK();
    case Verdict::kPlanted:
      return Status::BoardStopped(
          path + " is " + verdict.detail +
          ", not a journal of this program: nothing was read, "
          "changed or renamed; remove it (it is no file of the board's)");
    case Verdict::kBad: {
      std::string where = path;
      const std::string why =
          verdict.file.empty()
              ? ""
              : " (" + verdict.file + ": " + verdict.detail + ")";
      if (!bad_path.empty()) {
        // Never renamed onto whatever is there already.
        FileFacts there;
        RETURN_IF_ERROR(env->LookUpFile(bad_path, &there));
        if (there.exists) {
          return Status::BoardStopped(
              path + " is damaged or was not written by this program" + why +
              "; it was not applied, and it is kept since " + bad_path +
              " is there already; nothing was changed");
        }
        // Not synced: a power loss that undoes the rename brings back the
        // damaged journal, which the next run sets aside again.
        RETURN_IF_ERROR(env->RenameFile(path, bad_path));
        where = bad_path;
      }
      return Status::BoardStopped(
          path + " is damaged or was not written by this program" + why +
          "; it was not applied and is now " + where + "; nothing was changed");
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
          "; nothing was undone and the journal is kept. Restore " +
          verdict.file +
          " from a backup, or let kestrava --recover undo (or finish) put "
          "back (or finish) what is still the change's");
    case Verdict::kFinish: {
      // What is still the change's gets the rest of it; a file another
      // program wrote on top of it stays as that program left it.
      for (size_t i = 0; i < examined.files.size(); ++i) {
        const Found found = static_cast<Found>(examined.found[i]);
        if (found != Found::kUntouched && found != Found::kPartWay) continue;
        Status s = PutForward(env, examined.paths[i], examined.files[i]);
        if (!s.ok()) {
          return Status::Failure("cannot finish the interrupted change that " +
                                 path + " records: " + s.message());
        }
      }
      // Told of while the journal is there: a stop before it is removed
      // finishes (and tells) again, never loses the lines.
      if (on_finished) RETURN_IF_ERROR(on_finished(examined.note));
      *result = Recovery::kFinished;
      return RemoveDurably(env, path);
    }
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

Status Journal::Force(Env* env, const std::string& path, Direction direction,
                      const std::vector<std::string>& board_files,
                      const std::vector<std::string>& fixed_length,
                      std::vector<std::string>* report) {
  report->clear();
  Verdict verdict;
  Examined examined;
  RETURN_IF_ERROR(ExamineJournal(env, path, board_files, fixed_length, {},
                                 &verdict, &examined));
  switch (verdict.kind) {
    case Verdict::kNone:
      return Status::Refused(path + " is not there: there is nothing to do");
    case Verdict::kPlanted:
    case Verdict::kBad:
    case Verdict::kNotThisBoard:
      // Nothing in it can be trusted to write with.
      {
        Recovery ignored;
        return Recover(env, path, &ignored, board_files, "", fixed_length);
      }
    case Verdict::kCutShort:
    case Verdict::kCommitted:
      report->push_back(verdict.kind == Verdict::kCommitted
                            ? "the change was complete: every file kept"
                            : "the change never reached the files: every "
                              "file kept");
      return RemoveDurably(env, path);
    default:
      break;
  }
  const bool undo = direction == Direction::kUndo;
  for (size_t i = 0; i < examined.files.size(); ++i) {
    // As ExamineJournal found them, under the same locks.
    const std::string& name = examined.paths[i];
    const Found found = static_cast<Found>(examined.found[i]);
    const std::string& why = examined.why[i];
    if (found == Found::kForeign || (undo && found == Found::kGrown)) {
      report->push_back(name +
                        ": left as it is: another program has changed "
                        "it (it " +
                        (found == Found::kGrown
                             ? std::string("has grown past the end the change "
                                           "left")
                             : why) +
                        "); restore it from a backup if it must be " +
                        (undo ? "as before the change" : "as after it"));
      continue;
    }
    if (found == (undo ? Found::kUntouched : Found::kComplete) ||
        found == Found::kGrown) {
      report->push_back(name + ": already " +
                        (undo ? "as before the change" : "holds the change"));
      continue;
    }
    if (!undo && !KeepsItsAppends(examined.files[i])) {
      report->push_back(name +
                        ": left as it is: its journal keeps only hashes of "
                        "what the change appends; restore it from a backup "
                        "or undo the change");
      continue;
    }
    const Status s = undo ? PutBack(env, name, examined.files[i])
                          : PutForward(env, name, examined.files[i]);
    if (!s.ok()) {
      return Status::Failure("cannot " + std::string(undo ? "undo" : "finish") +
                             " the change in " + name + ": " + s.message() +
                             "; " + path + " is kept");
    }
    report->push_back(name + (undo ? ": put back as before the change"
                                   : ": the rest of the change written"));
  }
  return RemoveDurably(env, path);
}

}  // namespace platform
