// SPDX-License-Identifier: MIT
#include "maint/records/user_file.h"

#include <algorithm>

#include "board/ascii_upper.h"

namespace maint {

using board::UserRecord;

using board::AsciiUpper;
using board::kUserRecordSize;
using board::RecordName;

UserFile::UserFile(platform::Env* env, const Settings& settings) {
  if (settings.host == Host::kEleBbs) {
    ele_ = std::make_unique<EleUserFile>(env, settings.bbsDirectory);
  }
}

platform::Status UserFile::Open(platform::Env* env, const std::string& path,
                                platform::AccessMode mode) {
  if (ele_) {
    if (mode != platform::AccessMode::kReadOnly) {
      return platform::Status::Failure(
          path + ": an EleBBS user file is written only through a change");
    }
    return ele_->Open(path);
  }
  return file_.Open(env, path, mode);
}

platform::Status UserFile::Open(platform::Journal* change,
                                const std::string& path) {
  if (ele_) return ele_->Open(change, path);
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(change->OpenHeld(path, &file));
  return file_.Adopt(std::move(file), path);
}

platform::Status UserFile::Read(int64_t record_number, UserRecord* record) {
  if (ele_) return ele_->Read(record_number, record);
  // A scan in order finds most records read ahead already.
  if (const char* held = file_.HeldWhole(record_number)) {
    record->Assign(held, kUserRecordSize);
    return platform::Status::OK();
  }
  std::string_view bytes;
  RETURN_IF_ERROR(file_.Read(record_number, &bytes));
  record->Assign(bytes.data(), bytes.size());
  return platform::Status::OK();
}

platform::Status UserFile::Write(int64_t record_number,
                                 const UserRecord& record) {
  if (ele_) return ele_->Write(record_number, record);
  return file_.Write(record_number, record.bytes());
}

platform::Status UserFile::Close() {
  return ele_ ? ele_->Close() : file_.Close();
}

namespace {

// Whether the name in a record's bytes, upper-cased as the board does it,
// is `name`: RecordName's bytes compared where they lie, without a copy of
// the record or its name (a grant looks through every caller before its
// own).
bool NameIs(std::string_view bytes, std::string_view name) {
  const size_t length =
      std::min<size_t>(static_cast<uint8_t>(bytes[0]), board::kNameChars);
  if (length != name.size()) return false;
  const char* chars = bytes.data() + board::kNameCharsOffset;
  for (size_t i = 0; i < length; ++i) {
    char c = chars[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != name[i]) return false;
  }
  return true;
}

}  // namespace

platform::Status UserFile::FindByName(const std::string& name, int64_t count,
                                      UserRecord* record, int64_t* found) {
  *found = 0;
  const auto matches = [&](int64_t r) {
    if (AsciiUpper(RecordName(*record)) != name) return false;
    *found = r;
    return true;
  };
  if (ele_) {
    for (int64_t r = 1; r <= count; ++r) {
      RETURN_IF_ERROR(ele_->Read(r, record));
      if (matches(r)) break;
    }
    return platform::Status::OK();
  }
  // The records read ahead together go by where they lie.
  return file_.Scan(1, [&](int64_t r, std::string_view bytes) {
    if (r > count) return false;
    if (bytes.size() == kUserRecordSize) {
      if (!NameIs(bytes, name)) return true;
      record->Assign(bytes.data(), bytes.size());
      *found = r;
      return false;
    }
    // A partial last record, read as a record, its missing bytes zero.
    record->Assign(bytes.data(), bytes.size());
    return !matches(r);
  });
}

platform::Status FindUserByName(UserFile* file, const std::string& name,
                                int64_t count, UserRecord* record,
                                int64_t* found) {
  return file->FindByName(name, count, record, found);
}

namespace {

constexpr uint64_t kRemoteAccessRecordSize = 1016;

// A Pascal string of `places` at `at` of a 1016-byte record that reads as
// a date ("MM-DD-YY") or a time ("HH:MM"), as RemoteAccess 2 and EleBBS
// keep a caller's last and first call; a QuickBBS file's dates never lie
// there.
bool HoldsDateText(const char* record, size_t at, size_t places, char mark) {
  if (static_cast<uint8_t>(record[at]) != places) return false;
  for (size_t i = 0; i < places; ++i) {
    const char c = record[at + 1 + i];
    const bool separator = i % 3 == 2;
    if (separator ? c != mark : (c < '0' || c > '9')) return false;
  }
  return true;
}

}  // namespace

namespace {

// Read as 158-byte records, the first records of the file hold names no
// QuickBBS program writes (a length byte above 35) in most of them: the
// file is of no host kestrava knows. A few such records are damage, which
// the commands meet one by one.
bool ReadsAsNoQuickBbsFile(platform::RandomAccessFile* file, uint64_t length) {
  constexpr uint64_t kSampled = 256;
  const uint64_t records = std::min(length / kUserRecordSize, kSampled);
  if (records < 4) return false;
  std::string block;
  if (!file->ReadAt(0, records * kUserRecordSize, &block).ok() ||
      block.size() < records * kUserRecordSize) {
    return false;
  }
  uint64_t unnamed = 0;
  for (uint64_t r = 0; r < records; ++r) {
    if (static_cast<uint8_t>(block[r * kUserRecordSize]) > 35) ++unnamed;
  }
  return 2 * unnamed > records;
}

}  // namespace

std::string ForeignUserFileProblem(platform::Env* env, const std::string& path,
                                   uint64_t length) {
  if (length == 0) return "";
  const std::string theirs =
      path +
      " holds 1016-byte records, as RemoteAccess 2 and EleBBS write them; "
      "kestrava works on QuickBBS 2.x's 158-byte records";
  const bool their_length = length % kRemoteAccessRecordSize == 0;
  // A length that is theirs and not ours is theirs.
  if (their_length && length % kUserRecordSize != 0) return theirs;
  std::unique_ptr<platform::RandomAccessFile> file;
  if (!env->OpenRandomAccess(path, platform::AccessMode::kReadOnly, &file)
           .ok()) {
    return "";  // the command's own open says why
  }
  // A length that is both (79 of theirs are 508 of ours): the records say.
  // EleBBS sets the last and the first call's date of every caller it
  // makes: most records of such a file carry one where it keeps them.
  uint64_t records = 0, dated = 0;
  if (their_length) {
    constexpr size_t kBlock = kRemoteAccessRecordSize * 64;
    std::string block;
    for (uint64_t at = 0; at < length; at += kBlock) {
      if (!file->ReadAt(at, kBlock, &block).ok()) break;
      for (size_t r = 0; r + kRemoteAccessRecordSize <= block.size();
           r += kRemoteAccessRecordSize) {
        const char* record = block.data() + r;
        ++records;
        if (HoldsDateText(record, 425, 8, '-') ||
            HoldsDateText(record, 887, 8, '-') ||
            HoldsDateText(record, 419, 5, ':')) {
          ++dated;
        }
      }
    }
  }
  std::string problem;
  if (records > 0 && 2 * dated >= records) {
    problem = theirs;
  } else if (ReadsAsNoQuickBbsFile(file.get(), length)) {
    problem = path +
              " does not read as QuickBBS 2.x's 158-byte records (most of "
              "its first records hold no name), nor as RemoteAccess 2 or "
              "EleBBS records: it is no user file kestrava knows";
  }
  file->Close().IgnoreError();
  return problem;
}

}  // namespace maint
