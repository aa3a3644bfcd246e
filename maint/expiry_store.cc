#include "maint/expiry_store.h"

#include "maint/calendar.h"
#include "maint/number_text.h"
#include "platform/coding.h"

namespace maint {

using platform::Status;

Status ExpiryStore::Open() {
  if (!external() || date_file_) return Status::OK();
  return env_->OpenRandomAccess(settings_.extDateFile,
                                platform::AccessMode::kReadWrite, &date_file_);
}

Status ExpiryStore::Close() {
  if (!date_file_) return Status::OK();
  Status s = date_file_->Close();
  date_file_.reset();
  return s;
}

Status ExpiryStore::ReadExpiry(const UserRecord& record, int32_t* day) {
  if (!external()) {
    *day = record.recordExpiry();
    return Status::OK();
  }
  if (!HasDateSlot(record)) {
    *day = kDayUnset;
    return Status::OK();
  }
  RETURN_IF_ERROR(Open());
  std::string bytes;
  RETURN_IF_ERROR(date_file_->ReadAt(
      static_cast<uint64_t>(record.dateSlot() - 1) * kDateRecordSize,
      kDateRecordSize, &bytes));
  *day = bytes.size() == kDateRecordSize
             ? platform::DecodeSigned32(bytes.data())
             : 0;
  return Status::OK();
}

Status ExpiryStore::WriteExpiry(UserRecord* record, int32_t day) {
  if (!external()) {
    record->set_recordExpiry(day);
    return Status::OK();
  }
  if (!HasDateSlot(*record)) {
    return Status::Failure("no date slot to write for " + RecordName(*record));
  }
  RETURN_IF_ERROR(Open());
  return date_file_->WriteAt(
      static_cast<uint64_t>(record->dateSlot() - 1) * kDateRecordSize,
      platform::Fixed32Bytes(static_cast<uint32_t>(day)));
}

Status ExpiryStore::AllocateDateSlot(UserRecord* record) {
  const std::string path = settings_.bbsDirectory + "ALIAS.BBS";
  std::unique_ptr<platform::RandomAccessFile> alias;
  RETURN_IF_ERROR(
      env_->OpenRandomAccess(path, platform::AccessMode::kReadWrite, &alias));
  uint64_t length;
  Status s = alias->Size(&length);
  int64_t slot = 0;
  if (s.ok()) {
    slot = RoundHalfEven(static_cast<double>(length) / kAliasRecordSize + 1);
    if (slot > kMaxDateSlot) {
      s = Status::Failure(path + " already holds " +
                          std::to_string(kMaxDateSlot) +
                          " records, the most a date slot can number: no "
                          "new slot for " +
                          RecordName(*record));
    }
  }
  if (s.ok()) {
    s = alias->WriteAt(static_cast<uint64_t>(slot - 1) * kAliasRecordSize,
                       std::string(kAliasRecordSize, ' '));
  }
  Status c = alias->Close();
  RETURN_IF_ERROR(s);
  RETURN_IF_ERROR(c);
  record->set_dateSlot(static_cast<int32_t>(slot));
  return Status::OK();
}

}  // namespace maint
