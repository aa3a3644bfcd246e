// SPDX-License-Identifier: MIT
#include "door/door.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "board/ascii_upper.h"
#include "board/calendar.h"
#include "board/date_file.h"
#include "board/directory.h"
#include "board/elebbs_user_record.h"
#include "board/file_names.h"
#include "board/member_file.h"
#include "board/record_file.h"
#include "board/user_record.h"
#include "door/door_control.h"
#include "door/door_date.h"
#include "door/drop_file.h"
#include "door/markers.h"
#include "door/text_file.h"

namespace door {

namespace {

using board::kDateRecordSize;
using board::kUserRecordSize;

// The highest index a signed 16-bit userIndex can hold.
constexpr int32_t kMaxUserIndex = 32767;

// A record read that got fewer bytes than the record size.
platform::Status ShortRead(const std::string& what, const std::string& path) {
  return platform::Status::IOError("cannot read", what + " of " + path, 0);
}

platform::Status ReadControl(platform::Env* env,
                             const std::string& control_directory,
                             DoorControl* control) {
  const std::string path =
      board::InDirectory(control_directory, board::kControlFileName);
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(OpenDoorFile(env, path, &file));
  TextFileReader reader(file.get(), path);
  RETURN_IF_ERROR(ReadDoorControl(&reader, control));
  return file->Close();
}

// The caller's DayNumber from the date file at the record's dateSlot.
platform::Status ReadDateFileExpiry(platform::Env* env, const std::string& path,
                                    const board::UserRecord& record,
                                    int32_t* day_number) {
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(OpenDoorFile(env, path, &file));
  // The door reads the slot unsigned, 1 to 65535: the record of the date
  // file that the slot names, wherever it lies.
  const uint16_t date_slot = static_cast<uint16_t>(record.dateSlot());
  if (date_slot == 0) {
    // No date record yet: shown as unset, as the maintenance program
    // reads such a caller.
    *day_number = board::kDayUnset;
  } else {
    std::string bytes;
    RETURN_IF_ERROR(file->ReadAt(board::DateSlotOffset(date_slot),
                                 kDateRecordSize, &bytes));
    if (bytes.size() < kDateRecordSize) {
      return ShortRead("date slot " + std::to_string(date_slot), path);
    }
    *day_number = board::DecodeDate(bytes.data());
  }
  return file->Close();
}

// What the display needs of the caller.
struct Caller {
  bool ansi = false;
  int32_t dayNumber = board::kDayUnset;
  std::string name;  // as the record holds it
};

// The caller's index: the command line's, or the drop file's for "-";
// *what names it for a report. An index that is not a number names no
// caller; it is never read as 0, the sysop's record.
platform::Status CallerIndex(const DoorParameters& parameters,
                             const DropFile& drop, int32_t* user_index,
                             std::string* what) {
  const bool from_drop_file = parameters.userFromDropFile && drop.hasUserIndex;
  if (!from_drop_file && !parameters.userIndexIsNumber) {
    return platform::Status::Failure(
        "user index \"" + parameters.userIndexText + "\" is not a number");
  }
  *user_index = from_drop_file ? drop.userIndex : parameters.userIndex;
  *what = from_drop_file ? "user record " + std::to_string(*user_index + 1) +
                               " (named by " + drop.path + ")"
                         : "user index " + std::to_string(*user_index);
  return platform::Status::OK();
}

// The record at the caller's index in a file of `record_size` records.
platform::Status ReadRecordAtIndex(platform::Env* env, const std::string& path,
                                   const DoorParameters& parameters,
                                   const DropFile& drop, size_t record_size,
                                   std::string* record) {
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(OpenDoorFile(env, path, &file));
  int32_t user_index = 0;
  std::string what;
  RETURN_IF_ERROR(CallerIndex(parameters, drop, &user_index, &what));
  // A negative index is never used as an offset.
  if (user_index < 0 || user_index > kMaxUserIndex) {
    return ShortRead(what, path);
  }
  // Index 0 is record 1, the sysop's.
  board::RecordFile users(record_size, record_size);
  RETURN_IF_ERROR(users.Adopt(std::move(file), path));
  std::string_view bytes;
  RETURN_IF_ERROR(users.Read(user_index + 1, &bytes));
  if (bytes.size() < record_size) return ShortRead(what, path);
  record->assign(bytes);
  return users.Close();
}

// QuickBBS: the record at the caller's index, the date from the date file
// at its slot, or without EXTDATEDIR from the record's birthday field,
// where the maintenance program then keeps it.
platform::Status ReadQuickBbsCaller(platform::Env* env,
                                    const DoorControl& control,
                                    const std::string& user_file_path,
                                    const DoorParameters& parameters,
                                    const DropFile& drop, Caller* caller) {
  std::string bytes;
  RETURN_IF_ERROR(ReadRecordAtIndex(env, user_file_path, parameters, drop,
                                    kUserRecordSize, &bytes));
  board::UserRecord record;
  record.Assign(bytes.data(), bytes.size());
  if (control.hasDateFile) {
    RETURN_IF_ERROR(ReadDateFileExpiry(env, control.dateFilePath, record,
                                       &caller->dayNumber));
  } else {
    caller->dayNumber = record.recordExpiry();
  }
  caller->ansi = record.HasAttribute(board::kAttrAnsi);
  caller->name = board::RecordName(record);
  return platform::Status::OK();
}

// EleBBS: the first record not deleted whose name or handle, upper-cased,
// is `name` upper-cased, as EleBBS finds a caller.
platform::Status FindEleRecordByName(platform::Env* env,
                                     const std::string& path,
                                     const std::string& name,
                                     const std::string& named_by,
                                     std::string* record) {
  namespace ele = board::ele;
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(OpenDoorFile(env, path, &file));
  board::RecordFile users(ele::kUserRecordSize);
  RETURN_IF_ERROR(users.Adopt(std::move(file), path));
  const std::string wanted = board::AsciiUpper(name);
  bool found = false;
  RETURN_IF_ERROR(users.ForEach([&](int64_t, std::string_view bytes) {
    // A torn last record is no caller's.
    if (found || bytes.size() < ele::kUserRecordSize) return;
    const std::string candidate(bytes);
    if (ele::Byte(candidate, ele::kAttribute) & ele::kAttrDeleted) return;
    if (board::AsciiUpper(ele::Text(candidate, ele::kName)) == wanted ||
        board::AsciiUpper(ele::Text(candidate, ele::kHandle)) == wanted) {
      *record = candidate;
      found = true;
    }
  }));
  RETURN_IF_ERROR(users.Close());
  if (!found) {
    return platform::Status::Failure("no caller named " + name + " (named by " +
                                     named_by + ") in " + path);
  }
  return platform::Status::OK();
}

// The whole of KESTRAVA.MBR; *present is false when there is none yet
// (kestrava makes it with its first date).
platform::Status ReadMemberFile(platform::Env* env, const std::string& path,
                                std::string* bytes, bool* present) {
  std::unique_ptr<platform::RandomAccessFile> file;
  platform::Status opened = OpenDoorFile(env, path, &file);
  *present = !(opened.IsIOError() && opened.error_number() == ENOENT);
  if (!*present) return platform::Status::OK();
  RETURN_IF_ERROR(opened);
  uint64_t size = 0;
  RETURN_IF_ERROR(file->Size(&size));
  RETURN_IF_ERROR(file->ReadAt(0, size, bytes));
  if (bytes->size() < size) return ShortRead("the whole", path);
  return file->Close();
}

// EleBBS: the record at the caller's index, or the one the drop file
// names; the date kestrava keeps for the caller's name in KESTRAVA.MBR
// beside the user file, else the record's SubDate (which EleBBS blanks at
// logon once it is due, and which also holds dates EleBBS's sysop set).
platform::Status ReadEleCaller(platform::Env* env, const DoorControl& control,
                               const DoorParameters& parameters,
                               const std::string& user_file_path,
                               const DropFile& drop, Caller* caller) {
  namespace ele = board::ele;
  std::string record;
  if (parameters.userFromDropFile && !drop.hasUserIndex && drop.hasUserName) {
    RETURN_IF_ERROR(FindEleRecordByName(env, user_file_path, drop.userName,
                                        drop.path, &record));
  } else {
    RETURN_IF_ERROR(ReadRecordAtIndex(env, user_file_path, parameters, drop,
                                      ele::kUserRecordSize, &record));
  }
  const std::string member_path =
      control.hasUserFile ? control.memberFilePath
                          : board::InDirectory(parameters.controlDirectory,
                                               board::member::kFileName);
  std::string members;
  bool has_members = false;
  RETURN_IF_ERROR(ReadMemberFile(env, member_path, &members, &has_members));
  caller->name = ele::Text(record, ele::kName);
  if (!board::member::FindDay(members, board::member::Key(caller->name),
                              &caller->dayNumber) &&
      !ele::ParseSubDate(ele::Text(record, ele::kSubDate),
                         &caller->dayNumber)) {
    caller->dayNumber = board::kDayUnset;
  }
  caller->ansi = (ele::Byte(record, ele::kAttribute) & ele::kAttrAnsi) != 0;
  return platform::Status::OK();
}

platform::Status SendDisplayFile(TextFileReader* reader,
                                 const MarkerTexts& texts, DoorOutput* output) {
  std::string read_line;
  ReplacedLine replaced;
  for (;;) {
    // Most lines lie whole in what has been read and fit in the block:
    // neither is copied but into the block.
    std::string_view line;
    if (!reader->NextBufferedLine(&line)) {
      bool got_line;
      RETURN_IF_ERROR(reader->ReadLine(&read_line, &got_line));
      if (!got_line) return platform::Status::OK();
      line = read_line;
    }
    ReplaceMarkers(line, texts, &replaced);
    if (output->GatherLine(replaced.pieces.data(), replaced.count)) continue;
    for (size_t i = 0; i < replaced.count; ++i) {
      RETURN_IF_ERROR(output->Display(replaced.pieces[i]));
    }
    RETURN_IF_ERROR(output->LineEnd());
  }
}

}  // namespace

platform::Status RunDoor(platform::Env* env, const DoorParameters& parameters,
                         const FossilOpener& open_fossil, CodeOutput* codes) {
  if (!parameters.optionError.empty()) {
    return platform::Status::Refused(parameters.optionError);
  }
  // The command line's index, when it gives one, wins over the drop file's.
  // The control file names the host, whose drop files the door then reads
  // in its forms; a control file that cannot be read is told only after
  // the drop file's line is known, so that its report keeps off the line.
  DoorControl control;
  const platform::Status controlled =
      ReadControl(env, parameters.controlDirectory, &control);
  const bool ele = control.host == DoorHost::kEleBbs;
  DropFile drop;
  const platform::Status dropped = ReadDropFile(
      env, parameters.dropFilePath, parameters.userFromDropFile,
      parameters.node, &drop, ele ? kEleBbsDropFiles : DropFileHost());
  // Told even when a later line of the drop file is bad, so that its report
  // keeps off the line the file named before it.
  if (codes != nullptr) codes->CallerLineIs(drop.line);
  RETURN_IF_ERROR(dropped);
  RETURN_IF_ERROR(controlled);

  // Without QBBSBBSDIR the user file is where the maintenance program runs.
  const std::string user_file_path =
      control.hasUserFile ? control.userFilePath
                          : board::InDirectory(parameters.controlDirectory,
                                               board::kUserFileName);
  Caller caller;
  if (ele) {
    RETURN_IF_ERROR(
        ReadEleCaller(env, control, parameters, user_file_path, drop, &caller));
  } else {
    RETURN_IF_ERROR(ReadQuickBbsCaller(env, control, user_file_path, parameters,
                                       drop, &caller));
  }

  const std::string display_path =
      parameters.screenName + (caller.ansi ? ".ANS" : ".ASC");
  std::unique_ptr<platform::RandomAccessFile> display;
  RETURN_IF_ERROR(OpenDoorFile(env, display_path, &display));

  std::unique_ptr<Fossil> fossil;
  RETURN_IF_ERROR(open_fossil(drop.line, &fossil));
  DoorOutput output(fossil.get(), codes != nullptr && codes->Wanted(*fossil)
                                      ? codes
                                      : nullptr);

  TextFileReader reader(display.get(), display_path);
  MarkerTexts texts;
  texts.expiryDate = DoorDateText(caller.dayNumber);
  texts.daysLeft = DaysLeftText(caller.dayNumber, board::TodayDayNumber(env));
  texts.name = CallerNameText(caller.name);
  platform::Status sent = SendDisplayFile(&reader, texts, &output);
  if (sent.ok()) sent = display->Close();
  // What is queued goes out before a failure is reported, if it can.
  platform::Status flushed = output.Flush();
  if (!sent.ok()) return sent;
  // The whole screen sent, the door waits until the line has it all: a
  // door that ends sooner may take its last part with it.
  if (flushed.ok()) fossil->FossilFlushOutput();
  return flushed;
}

}  // namespace door
