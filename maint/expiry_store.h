// Where a caller's expiration DayNumber lives: the record's birthday field
// (in-record mode) or record dateSlot of "KESTRAVA.DAT" (external mode).
#ifndef MAINT_EXPIRY_STORE_H_
#define MAINT_EXPIRY_STORE_H_

#include <memory>
#include <string>

#include "maint/settings.h"
#include "maint/user_record.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

inline constexpr size_t kDateRecordSize = 4;
inline constexpr size_t kAliasRecordSize = 36;
// dateSlot is read as a signed word, so no slot above this can be stored.
inline constexpr int64_t kMaxDateSlot = 32767;

class ExpiryStore {
 public:
  ExpiryStore(platform::Env* env, const Settings& settings)
      : env_(env), settings_(settings) {}

  bool external() const { return !settings_.extDateFile.empty(); }

  // In external mode, opens "KESTRAVA.DAT" for reading and writing.
  platform::Status Open();
  platform::Status Close();

  // True when the record points at a date record. A dateSlot of 0 is "no
  // entry yet"; a negative one (high bit set) is no valid slot either and is
  // never used as an offset.
  static bool HasDateSlot(const UserRecord& record) {
    return record.dateSlot() > 0;
  }

  // In external mode a record without a slot reads as DayUnset, and a slot
  // beyond the end of the file (or a partial last record) as 0; a short
  // read of a record the file holds whole is a failure.
  platform::Status ReadExpiry(const UserRecord& record, int32_t* day);
  // In-record mode sets the buffer's birthday field; external mode writes
  // the date record at once. A write that fails puts back what the file
  // held there, so no date record is left half written.
  platform::Status WriteExpiry(UserRecord* record, int32_t day);
  // Appends a record of 36 blanks to ALIAS.BBS and stores its number in the
  // record's dateSlot. Refused, with nothing written, once ALIAS.BBS holds
  // kMaxDateSlot records.
  platform::Status AllocateDateSlot(UserRecord* record);

 private:
  platform::Env* env_;
  const Settings& settings_;
  std::unique_ptr<platform::RandomAccessFile> date_file_;
  uint64_t date_file_length_ = 0;  // kept while the file is open
};

}  // namespace maint

#endif  // MAINT_EXPIRY_STORE_H_
