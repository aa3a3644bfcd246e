// SPDX-License-Identifier: MIT
#include "maint/records/ele_user_file.h"

#include <algorithm>

#include "board/ascii_upper.h"
#include "board/calendar.h"
#include "board/member_file.h"
#include "platform/coding.h"

namespace maint {

using board::AsciiUpper;
using board::UserRecord;
using platform::Status;
namespace ele = board::ele;

namespace {

// Names from the user file, USERON.BBS and the date file are matched upper-cased, so every lookup
// key in this code starts from this form.
std::string UpperName(const std::string& ele_record) {
  return AsciiUpper(ele::Text(ele_record, ele::kName));
}

// Clamps instead of casting: 40000 becomes 32767, where a plain cast would wrap it to -25536 and
// show a large credit as a debt.
int16_t CappedWord(int64_t value) {
  return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

// Starts from an all-zero QuickBBS record, so whatever is not set below reads as zero or empty to
// a command.
UserRecord EleView(const std::string& ele_record, int32_t day) {
  UserRecord view;
  std::string bytes(board::kUserRecordSize, '\0');
  // The name field is laid out as QuickBBS's: a length byte, 35 places.
  bytes.replace(board::kNameLengthOffset, board::kNameFieldSize, ele_record,
                ele::kName.offset, ele::kName.size);
  view = UserRecord(bytes);
  const uint8_t attribute = ele::Byte(ele_record, ele::kAttribute);
  uint8_t attributes = attribute & (board::kAttrDeleted | board::kAttrAnsi);
  // The two sentinel days are no real dates, so a caller holding one of them is shown without the
  // subscriber bit.
  if (day != board::kDayUnset && day != board::kDayExpired) {
    attributes |= board::kAttrSubscriber;
  }
  view.set_attributes(attributes);
  for (int set = 0; set < board::kFlagSets; ++set) {
    view.set_flagSet(
        set, static_cast<uint8_t>(ele_record[ele::kFlags.offset + set]));
  }
  view.set_netmailCredit(CappedWord(ele::Credit(ele_record)));
  view.set_securityLevel(CappedWord(ele::Security(ele_record)));
  view.set_recordExpiry(day);
  return view;
}

// `before` must be the view of this same `ele_record`: fields are compared, not copied, so a value
// that was merely capped for the view is left alone. A security level of 40000, seen as 32767 and
// not touched, stays 40000.
void ApplyEleView(const UserRecord& before, const UserRecord& after,
                  std::string* ele_record) {
  for (int set = 0; set < board::kFlagSets; ++set) {
    if (after.flagSet(set) != before.flagSet(set)) {
      (*ele_record)[ele::kFlags.offset + set] =
          static_cast<char>(after.flagSet(set));
    }
  }
  if (after.securityLevel() != before.securityLevel()) {
    ele::SetSecurity(ele_record, static_cast<uint16_t>(after.securityLevel()));
  }
  // The view's credit is capped to a word: what moved is added to the
  // caller's own LongInt.
  const int64_t moved = int64_t{after.netmailCredit()} - before.netmailCredit();
  if (moved != 0) {
    // With a real credit of 40000 the view shows 32767; a command that takes 100 leaves 32667, so
    // moved is -100 and 39900 is stored. Adding in 64 bits before the clamp keeps the sum from
    // overflowing.
    const int64_t credit = int64_t{ele::Credit(*ele_record)} + moved;
    ele::SetCredit(ele_record, static_cast<int32_t>(std::clamp<int64_t>(
                                   credit, INT32_MIN, INT32_MAX)));
  }
}

std::map<std::string, int64_t> CallersOnLine(platform::Env* env,
                                             const std::string& useron_path) {
  namespace on = ele::useron;
  std::map<std::string, int64_t> callers;
  std::string bytes;
  // A missing or unreadable USERON.BBS gives an empty map, not an error.
  if (!env->FileExists(useron_path) ||
      !env->ReadWholeFile(useron_path, &bytes).ok()) {
    return callers;
  }
  // The bound admits whole records only; a partial one at the end is passed over.
  for (size_t at = 0; at + on::kRecordSize <= bytes.size();
       at += on::kRecordSize) {
    const std::string record = bytes.substr(at, on::kRecordSize);
    const std::string name = AsciiUpper(ele::Text(record, on::kName));
    if (name.empty()) continue;  // a free line
    int64_t node =
        platform::DecodeSigned32(record.data() + on::kNodeNumber.offset);
    // The node comes from the first source above 0: the node number field, then the line byte,
    // then the record's place counted from 1, so the third record falls back to 3.
    if (node <= 0) node = ele::Byte(record, on::kLine);
    if (node <= 0) node = static_cast<int64_t>(at / on::kRecordSize) + 1;
    // emplace keeps the first entry, so a caller listed on several nodes is reported at the
    // earliest one in the file.
    callers.emplace(name, node);
  }
  return callers;
}

std::string EleUserFileProblem(const Settings& settings,
                               const std::string& path, uint64_t length) {
  if (!settings.extDateFile.empty()) {
    return "EXTDATEDIR has no use with HOST " +
           std::string(HostName(settings.host)) +
           ": kestrava keeps the dates in " + board::member::kFileName +
           " beside USERS.BBS; take EXTDATEDIR out of the control file";
  }
  // An empty file passes, as do 2032 bytes (two records); 1500 bytes are refused.
  if (length % ele::kUserRecordSize != 0) {
    return path + " is " + std::to_string(length) +
           " bytes, no whole number of EleBBS's 1016-byte records";
  }
  return "";
}

namespace {

// The first record of `path` (records of `size` bytes) whose area number
// (`area_field`, of `width` bytes) is `board`; "" when none or no file.
std::string AreaRecord(platform::Env* env, const std::string& path, size_t size,
                       ele::Field area_field, int64_t board) {
  std::string bytes;
  if (!env->FileExists(path) || !env->ReadWholeFile(path, &bytes).ok()) {
    return "";
  }
  for (size_t at = 0; at + size <= bytes.size(); at += size) {
    const char* p = bytes.data() + at + area_field.offset;
    // The two area files hold the number in different widths, so the field's own size picks the
    // decoder: two bytes, or else four signed ones.
    const int64_t area = area_field.size == 2 ? platform::DecodeFixed16(p)
                                              : platform::DecodeSigned32(p);
    if (area == board) return bytes.substr(at, size);
  }
  return "";
}

}  // namespace

std::string EleNoticeAreaProblem(platform::Env* env, const Settings& settings) {
  namespace areas = ele::areas;
  const std::string dir = settings.bbsDirectory;
  const std::string board = std::to_string(settings.noticeBoard);
  const std::string ra =
      AreaRecord(env, dir + areas::kFileName, areas::kRecordSize,
                 areas::kAreaNum, settings.noticeBoard);
  // An empty string means no file or no such area, and must be ruled out before the attribute byte
  // is looked at.
  if (!ra.empty() && (ele::Byte(ra, areas::kAttribute) & areas::kAttrJam)) {
    return std::string(areas::kFileName) + " keeps message area " + board +
           " (NOTICEBOARD) as JAM: kestrava posts notices to the Hudson "
           "base only; name a Hudson area with NOTICEBOARD";
  }
  const std::string el =
      AreaRecord(env, dir + areas::ele::kFileName, areas::ele::kRecordSize,
                 areas::ele::kAreaNum, settings.noticeBoard);
  if (!el.empty() &&
      (ele::Byte(el, areas::ele::kAttribute) & areas::ele::kAttrSquish)) {
    return std::string(areas::ele::kFileName) + " keeps message area " + board +
           " (NOTICEBOARD) as Squish: kestrava posts notices to the Hudson "
           "base only; name a Hudson area with NOTICEBOARD";
  }
  return "";
}

EleUserFile::EleUserFile(platform::Env* env, std::string bbs_directory)
    : env_(env),
      member_path_(bbs_directory + board::member::kFileName),
      useron_path_(bbs_directory + ele::useron::kFileName) {}

Status EleUserFile::Open(const std::string& path) {
  // Set before Load, which decides by change_ where the dates are read from; left null, it also
  // makes Write refuse.
  change_ = nullptr;
  RETURN_IF_ERROR(file_.Open(env_, path, platform::AccessMode::kReadOnly));
  return Load(path);
}

Status EleUserFile::Open(platform::Journal* change, const std::string& path) {
  change_ = change;
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(change->OpenHeld(path, &file));
  // file_ takes over the handle, but the journal stays the caller's and must outlive the use of
  // this object up to Close.
  RETURN_IF_ERROR(file_.Adopt(std::move(file), path));
  return Load(path);
}

Status EleUserFile::Load(const std::string& path) {
  (void)path;
  // Clearing first lets one object be opened again without dates or names of the former file
  // showing through.
  members_.clear();
  names_.clear();
  member_length_ = 0;
  std::string members;
  // Dates this change has already written are not on the disk yet, so the held copy is read when
  // there is one. Its length is also where StoreDate appends next.
  if (change_ != nullptr && change_->Holds(member_path_)) {
    RETURN_IF_ERROR(change_->HeldSize(member_path_, &member_length_));
    RETURN_IF_ERROR(
        change_->ReadHeld(member_path_, 0, member_length_, &members));
  } else if (env_->FileExists(member_path_)) {
    RETURN_IF_ERROR(env_->ReadWholeFile(member_path_, &members));
    member_length_ = members.size();
  }
  board::member::ForEachRecord(
      members, [this](uint64_t at, const std::string& name, int32_t day) {
        // Assignment lets the last record of a name win, and StoreDate then overwrites that same
        // one.
        members_[name] = Member{at, day};
      });
  on_line_ = CallersOnLine(env_, useron_path_);
  return file_.ForEach([this](int64_t r, std::string_view bytes) {
    const std::string record(bytes);
    const std::string name =
        record.size() > ele::kName.size ? UpperName(record) : "";
    if (name.empty()) return;
    // A second value of 0 means the name is unique so far. Records 3, 7 and 9 of one name leave
    // the pair (3, 7); the third is not kept.
    auto [it, first] = names_.emplace(name, std::make_pair(r, int64_t{0}));
    if (!first && it->second.second == 0) it->second.second = r;
  });
}

int32_t EleUserFile::StoredDate(const std::string& upper_name) const {
  auto it = members_.find(board::member::Key(upper_name));
  return it == members_.end() ? board::kDayUnset : it->second.day;
}

Status EleUserFile::Read(int64_t record_number, UserRecord* view) {
  std::string_view bytes;
  RETURN_IF_ERROR(file_.Read(record_number, &bytes));
  read_.assign(bytes);
  // Pads a partial last record with zeros, so that the field offsets used by EleView stay within
  // the string.
  read_.resize(ele::kUserRecordSize, '\0');
  *view = EleView(read_, StoredDate(UpperName(read_)));
  return Status::OK();
}

Status EleUserFile::Write(int64_t record_number, const UserRecord& view) {
  if (change_ == nullptr) {
    return Status::Failure(file_.path() + " was opened for reading only");
  }
  std::string_view bytes;
  RETURN_IF_ERROR(file_.Read(record_number, &bytes));
  std::string record(bytes);
  record.resize(ele::kUserRecordSize, '\0');
  // The name is taken from the stored record, not from the view, so the date goes to the caller
  // the file names.
  const std::string name = UpperName(record);
  const int32_t day = StoredDate(name);
  // The view from before the command is rebuilt here from the stored record and date, which spares
  // the caller from keeping it.
  ApplyEleView(EleView(record, day), view, &record);
  if (view.recordExpiry() != day) {
    // The date file comes first: if that fails, the user record is not written at all.
    RETURN_IF_ERROR(StoreDate(name, view.recordExpiry()));
    ele::SetText(&record, ele::kSubDate, ele::SubDateText(view.recordExpiry()));
  }
  return file_.Write(record_number, record);
}

Status EleUserFile::StoreDate(const std::string& upper_name, int32_t day) {
  namespace mb = board::member;
  const std::string key = mb::Key(upper_name);
  if (!env_->FileExists(member_path_)) {
    // Made outside the change, so that the change can append to it, as
    // the ledger is; a change that is undone leaves it empty.
    std::unique_ptr<platform::WritableFile> created;
    RETURN_IF_ERROR(env_->CreateWritable(member_path_, &created));
    RETURN_IF_ERROR(created->Close());
    // Puts the new file's directory entry on the disk before the change begins to rely on it.
    RETURN_IF_ERROR(env_->SyncDirectoryOf(member_path_));
  }
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(change_->OpenHeld(member_path_, &file));
  auto it = members_.find(key);
  Status written;
  if (it != members_.end()) {
    // A known caller's day is overwritten in place, four bytes within the record; the map follows
    // only once the write succeeded.
    written = file->WriteAt(it->second.at + mb::kDayOffset,
                            platform::Fixed32Bytes(static_cast<uint32_t>(day)));
    if (written.ok()) it->second.day = day;
  } else {
    written = file->WriteAt(member_length_, mb::Record(key, day));
    if (written.ok()) {
      members_[key] = Member{member_length_, day};
      // Moves the append point on, so a second new caller in the same change lands behind the
      // first instead of over it.
      member_length_ += mb::kRecordSize;
    }
  }
  // The file is closed even after a failed write, and the write's failure is the one reported.
  Status closed = file->Close();
  return written.ok() ? closed : written;
}

// Answers from what Load gathered; callers who log on later are not seen until the next Open.
std::string EleUserFile::Unchangeable(int64_t record_number,
                                      const UserRecord& view) const {
  const std::string name = AsciiUpper(board::RecordName(view));
  if (name.empty()) return "";
  auto line = on_line_.find(name);
  if (line != on_line_.end()) {
    return "is on line at node " + std::to_string(line->second) +
           " (EleBBS writes the caller's record back at log-off)";
  }
  auto named = names_.find(name);
  if (named != names_.end() && named->second.second != 0) {
    // For the pair (3, 7), record 3 is told of 7, while 7 and any later namesake are told of 3.
    const int64_t other = named->second.first == record_number
                              ? named->second.second
                              : named->second.first;
    return "shares the name with record " + std::to_string(other) +
           " (kestrava keeps dates by name; rename or remove one)";
  }
  return "";
}

Status EleUserFile::Close() {
  // Dropping the journal makes a Write after Close fail with a status instead of reaching a change
  // that may be gone.
  change_ = nullptr;
  return file_.Close();
}

}  // namespace maint
