// SPDX-License-Identifier: MIT
// The user file of RemoteAccess 2 and EleBBS: USERS.BBS of 1016-byte
// records (EleBBS's USERSrecord, packed, little-endian, each String[n] a
// length byte and n places), and the companions it keeps in step by record
// number. kestrava writes only security, flags, credit and SubDate; every
// other byte passes through as it was read.
#ifndef BOARD_ELEBBS_USER_RECORD_H_
#define BOARD_ELEBBS_USER_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/coding.h"

namespace board::ele {

// One field of a record: where it starts and how many bytes it takes.
struct Field {
  size_t offset;
  size_t size;
  constexpr size_t end() const { return offset + size; }
};
// A Pascal String[n]: the length byte and n places.
constexpr size_t Str(size_t places) { return 1 + places; }
constexpr Field After(Field previous, size_t size) {
  return Field{previous.end(), size};
}

// USERSrecord, every field in the order EleBBS declares it.
inline constexpr Field kName{0, Str(35)};
inline constexpr Field kLocation = After(kName, Str(25));
inline constexpr Field kOrganisation = After(kLocation, Str(50));
inline constexpr Field kAddress1 = After(kOrganisation, Str(50));
inline constexpr Field kAddress2 = After(kAddress1, Str(50));
inline constexpr Field kAddress3 = After(kAddress2, Str(50));
inline constexpr Field kHandle = After(kAddress3, Str(35));
inline constexpr Field kComment = After(kHandle, Str(80));
inline constexpr Field kPasswordCrc = After(kComment, 4);
inline constexpr Field kDataPhone = After(kPasswordCrc, Str(15));
inline constexpr Field kVoicePhone = After(kDataPhone, Str(15));
inline constexpr Field kLastTime = After(kVoicePhone, Str(5));  // "NN:NN"
inline constexpr Field kLastDate = After(kLastTime, Str(8));
inline constexpr Field kAttribute = After(kLastDate, 1);  // kAttr... below
inline constexpr Field kAttribute2 = After(kAttribute, 1);
inline constexpr Field kFlags = After(kAttribute2, 4);  // sets A to D
inline constexpr Field kCredit = After(kFlags, 4);      // LongInt
inline constexpr Field kPending = After(kCredit, 4);
inline constexpr Field kMsgsPosted = After(kPending, 2);
inline constexpr Field kSecurity = After(kMsgsPosted, 2);  // unsigned word
inline constexpr Field kLastRead = After(kSecurity, 4);
inline constexpr Field kNoCalls = After(kLastRead, 4);
inline constexpr Field kUploads = After(kNoCalls, 4);
inline constexpr Field kDownloads = After(kUploads, 4);
inline constexpr Field kUploadsK = After(kDownloads, 4);
inline constexpr Field kDownloadsK = After(kUploadsK, 4);
inline constexpr Field kTodayK = After(kDownloadsK, 4);
inline constexpr Field kElapsed = After(kTodayK, 2);
inline constexpr Field kScreenLength = After(kElapsed, 2);
inline constexpr Field kLastPwdChange = After(kScreenLength, 1);
inline constexpr Field kGroup = After(kLastPwdChange, 2);
inline constexpr Field kCombinedInfo = After(kGroup, 200 * 2);
inline constexpr Field kFirstDate = After(kCombinedInfo, Str(8));
inline constexpr Field kBirthDate = After(kFirstDate, Str(8));
inline constexpr Field kSubDate = After(kBirthDate, Str(8));  // "MM-DD-YY"
inline constexpr Field kScreenWidth = After(kSubDate, 1);
inline constexpr Field kLanguage = After(kScreenWidth, 1);
inline constexpr Field kDateFormat = After(kLanguage, 1);
inline constexpr Field kForwardTo = After(kDateFormat, Str(35));
inline constexpr Field kMsgArea = After(kForwardTo, 2);
inline constexpr Field kFileArea = After(kMsgArea, 2);
inline constexpr Field kDefaultProtocol = After(kFileArea, 1);
inline constexpr Field kFileGroup = After(kDefaultProtocol, 2);
inline constexpr Field kLastDobCheck = After(kFileGroup, 1);
inline constexpr Field kSex = After(kLastDobCheck, 1);
inline constexpr Field kXiRecord = After(kSex, 4);
inline constexpr Field kMsgGroup = After(kXiRecord, 2);
inline constexpr Field kAttribute3 = After(kMsgGroup, 1);
inline constexpr Field kPassWord = After(kAttribute3, Str(15));
inline constexpr Field kFreeSpace = After(kPassWord, 31);

inline constexpr size_t kUserRecordSize = 1016;

// The offsets RemoteAccess 2's and EleBBS's own documentation give.
static_assert(kHandle.offset == 266);
static_assert(kLastTime.offset == 419 && kLastDate.offset == 425);
static_assert(kAttribute.offset == 434 && kAttribute2.offset == 435);
static_assert(kFlags.offset == 436 && kCredit.offset == 440);
static_assert(kSecurity.offset == 450);
static_assert(kFirstDate.offset == 887 && kBirthDate.offset == 896 &&
              kSubDate.offset == 905);
static_assert(kFreeSpace.end() == kUserRecordSize);

// Bits of Attribute. Bit 4 is EleBBS's no-kill mark: kestrava's subscriber
// bit of QuickBBS (0x10) must never be set here, so a member is a caller
// with a date in kestrava's own store, never a bit of the record.
inline constexpr uint8_t kAttrDeleted = 0x01;
inline constexpr uint8_t kAttrAnsi = 0x08;
inline constexpr uint8_t kAttrNoKill = 0x10;

// The companions, one record per USERS.BBS record in the same order:
// USERSIDX.BBS (CRC-32s of the upper-cased name and of the handle),
// LASTREAD.BBS and USERSELE.BBS. Changing security, flags or dates needs
// none of them changed; only adding, removing or renaming callers would.
inline constexpr char kUserIndexFileName[] = "USERSIDX.BBS";
inline constexpr size_t kUserIndexRecordSize = 8;
inline constexpr char kLastReadFileName[] = "LASTREAD.BBS";
inline constexpr size_t kLastReadRecordSize = 400;
inline constexpr char kUserExtraFileName[] = "USERSELE.BBS";
inline constexpr size_t kUserExtraRecordSize = 251;

// A date field is "MM-DD-YY"; a year below 80 is 20YY, 80 and up 19YY.
// A blank date (length 0) is none.
inline constexpr int kCenturyPivot = 80;

// SubDate as EleBBS keeps it for a DayNumber: "MM-DD-YY", or "" (a blank
// date, which EleBBS never acts on) for DayUnset, DayExpired, DayPermanent
// and any date outside 1980 to 2079, which two digits cannot name.
std::string SubDateText(int32_t day);
// The DayNumber of a date field's text "MM-DD-YY"; false for a blank or
// any other text.
bool ParseSubDate(const std::string& text, int32_t* day);

inline uint8_t Byte(const std::string& record, Field field) {
  return static_cast<uint8_t>(record[field.offset]);
}
// The text of a String field (its length byte capped at its places).
inline std::string Text(const std::string& record, Field field) {
  size_t length = Byte(record, field);
  if (length > field.size - 1) length = field.size - 1;
  return record.substr(field.offset + 1, length);
}
// Writes `text` (at most the field's places) as a String field, the
// places past it left as they were.
inline void SetText(std::string* record, Field field, const std::string& text) {
  const size_t length = text.size() < field.size ? text.size() : field.size - 1;
  (*record)[field.offset] = static_cast<char>(length);
  record->replace(field.offset + 1, length, text, 0, length);
}

inline uint16_t Security(const std::string& record) {
  return platform::DecodeFixed16(record.data() + kSecurity.offset);
}
inline void SetSecurity(std::string* record, uint16_t value) {
  platform::EncodeFixed16(record->data() + kSecurity.offset, value);
}
inline int32_t Credit(const std::string& record) {
  return platform::DecodeSigned32(record.data() + kCredit.offset);
}
inline void SetCredit(std::string* record, int32_t value) {
  platform::EncodeFixed32(record->data() + kCredit.offset,
                          static_cast<uint32_t>(value));
}

// USERON.BBS: who is on line, one USERONrecord per line. A record with an
// empty name is a free line. A caller on line has the whole user record
// in memory and writes it back at log-off, so a change made meanwhile is
// lost.
namespace useron {
inline constexpr Field kName{0, Str(35)};
inline constexpr Field kHandle = After(kName, Str(35));
inline constexpr Field kLine = After(kHandle, 1);
inline constexpr Field kBaud = After(kLine, 2);
inline constexpr Field kCity = After(kBaud, Str(25));
inline constexpr Field kStatus = After(kCity, 1);
inline constexpr Field kAttribute = After(kStatus, 1);
inline constexpr Field kStatDesc = After(kAttribute, Str(10));
inline constexpr Field kFreeSpace = After(kStatDesc, 90);
inline constexpr Field kNoCalls = After(kFreeSpace, 2);
inline constexpr Field kNodeNumber = After(kNoCalls, 4);  // LongInt
inline constexpr Field kLastUpdate = After(kNodeNumber, 4);
inline constexpr size_t kRecordSize = 214;
static_assert(kLastUpdate.end() == kRecordSize);
inline constexpr char kFileName[] = "USERON.BBS";
}  // namespace useron

// MESSAGES.RA: one MESSAGErecord per message area. AreaNum is also the
// Hudson board of a Hudson area; Attribute bit 7 makes the area JAM.
namespace areas {
inline constexpr Field kAreaNum{0, 2};
inline constexpr Field kUnused = After(kAreaNum, 2);
inline constexpr Field kName = After(kUnused, Str(40));
inline constexpr Field kTyp = After(kName, 1);
inline constexpr Field kMsgKinds = After(kTyp, 1);
inline constexpr Field kAttribute = After(kMsgKinds, 1);
inline constexpr Field kDaysKill = After(kAttribute, 1);
inline constexpr Field kRecvKill = After(kDaysKill, 1);
inline constexpr Field kCountKill = After(kRecvKill, 2);
inline constexpr Field kReadSecurity = After(kCountKill, 2);
inline constexpr Field kReadFlags = After(kReadSecurity, 4);
inline constexpr Field kReadNotFlags = After(kReadFlags, 4);
inline constexpr Field kWriteSecurity = After(kReadNotFlags, 2);
inline constexpr Field kWriteFlags = After(kWriteSecurity, 4);
inline constexpr Field kWriteNotFlags = After(kWriteFlags, 4);
inline constexpr Field kSysopSecurity = After(kWriteNotFlags, 2);
inline constexpr Field kSysopFlags = After(kSysopSecurity, 4);
inline constexpr Field kSysopNotFlags = After(kSysopFlags, 4);
inline constexpr Field kOriginLine = After(kSysopNotFlags, Str(60));
inline constexpr Field kAkaAddress = After(kOriginLine, 1);
inline constexpr Field kAge = After(kAkaAddress, 1);
inline constexpr Field kJamBase = After(kAge, Str(60));
inline constexpr Field kGroup = After(kJamBase, 2);
inline constexpr Field kAltGroup = After(kGroup, 3 * 2);
inline constexpr Field kAttribute2 = After(kAltGroup, 1);
inline constexpr Field kNetmailArea = After(kAttribute2, 2);
inline constexpr Field kFreeSpace2 = After(kNetmailArea, 7);
inline constexpr size_t kRecordSize = 224;
static_assert(kFreeSpace2.end() == kRecordSize);
inline constexpr uint8_t kAttrJam = 0x80;
inline constexpr char kFileName[] = "MESSAGES.RA";

// MESSAGES.ELE: EleBBS's EleMessageRecord beside it; Attribute bit 2
// makes the area Squish.
namespace ele {
inline constexpr Field kAreaNum{0, 4};  // LongInt
inline constexpr Field kGroupName = After(kAreaNum, Str(128));
inline constexpr Field kAttribute = After(kGroupName, 1);
inline constexpr Field kAccessSettings = After(kAttribute, 1);
inline constexpr Field kAttachArea = After(kAccessSettings, 4);
inline constexpr Field kFreeSpace = After(kAttachArea, 37 * 4);
inline constexpr size_t kRecordSize = 287;
static_assert(kFreeSpace.end() == kRecordSize);
inline constexpr uint8_t kAttrSquish = 0x04;
inline constexpr char kFileName[] = "MESSAGES.ELE";
}  // namespace ele
}  // namespace areas

}  // namespace board::ele

#endif  // BOARD_ELEBBS_USER_RECORD_H_
