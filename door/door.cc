// SPDX-License-Identifier: MIT
#include "door/door.h"

#include <string>
#include <string_view>
#include <utility>

#include "board/calendar.h"
#include "board/date_file.h"
#include "board/directory.h"
#include "board/file_names.h"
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

// The caller's index: the command line's, or the drop file's for "-".
platform::Status ReadUserRecord(platform::Env* env, const std::string& path,
                                const DoorParameters& parameters,
                                const DropFile& drop,
                                board::UserRecord* record) {
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(OpenDoorFile(env, path, &file));
  const bool from_drop_file = parameters.userFromDropFile && drop.hasUserIndex;
  // An index that is not a number names no caller; it is never read as 0,
  // the sysop's record.
  if (!from_drop_file && !parameters.userIndexIsNumber) {
    return platform::Status::Failure(
        "user index \"" + parameters.userIndexText + "\" is not a number");
  }
  const int32_t user_index =
      from_drop_file ? drop.userIndex : parameters.userIndex;
  const std::string what =
      from_drop_file ? "user record " + std::to_string(user_index + 1) +
                           " (named by " + drop.path + ")"
                     : "user index " + std::to_string(user_index);
  // A negative index is never used as an offset.
  if (user_index < 0 || user_index > kMaxUserIndex) {
    return ShortRead(what, path);
  }
  // Index 0 is record 1, the sysop's.
  board::RecordFile users(kUserRecordSize, kUserRecordSize);
  RETURN_IF_ERROR(users.Adopt(std::move(file), path));
  std::string_view bytes;
  RETURN_IF_ERROR(users.Read(user_index + 1, &bytes));
  if (bytes.size() < kUserRecordSize) return ShortRead(what, path);
  record->Assign(bytes.data(), bytes.size());
  return users.Close();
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

platform::Status SendDisplayFile(TextFileReader* reader,
                                 const MarkerTexts& texts, DoorOutput* output) {
  std::string line;
  bool got_line;
  for (;;) {
    RETURN_IF_ERROR(reader->ReadLine(&line, &got_line));
    if (!got_line) return platform::Status::OK();
    RETURN_IF_ERROR(output->Display(ReplaceMarkers(line, texts)));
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
  DropFile drop;
  const platform::Status dropped =
      ReadDropFile(env, parameters.dropFilePath, parameters.userFromDropFile,
                   parameters.node, &drop);
  // Told even when a later line of the drop file is bad, so that its report
  // keeps off the line the file named before it.
  if (codes != nullptr) codes->CallerLineIs(drop.line);
  RETURN_IF_ERROR(dropped);

  DoorControl control;
  RETURN_IF_ERROR(ReadControl(env, parameters.controlDirectory, &control));
  // Without QBBSBBSDIR the user file is where the maintenance program runs.
  const std::string user_file_path =
      control.hasUserFile ? control.userFilePath
                          : board::InDirectory(parameters.controlDirectory,
                                               board::kUserFileName);

  board::UserRecord record;
  RETURN_IF_ERROR(
      ReadUserRecord(env, user_file_path, parameters, drop, &record));

  int32_t day_number = board::kDayUnset;
  if (control.hasDateFile) {
    RETURN_IF_ERROR(
        ReadDateFileExpiry(env, control.dateFilePath, record, &day_number));
  } else {
    // Without EXTDATEDIR the maintenance program keeps the date in the
    // record's birthday field.
    day_number = record.recordExpiry();
  }

  const bool ansi = record.HasAttribute(board::kAttrAnsi);
  const std::string display_path =
      parameters.screenName + (ansi ? ".ANS" : ".ASC");
  std::unique_ptr<platform::RandomAccessFile> display;
  RETURN_IF_ERROR(OpenDoorFile(env, display_path, &display));

  std::unique_ptr<Fossil> fossil;
  RETURN_IF_ERROR(open_fossil(drop.line, &fossil));
  DoorOutput output(fossil.get(), codes != nullptr && codes->Wanted(*fossil)
                                      ? codes
                                      : nullptr);

  TextFileReader reader(display.get(), display_path);
  MarkerTexts texts;
  texts.expiryDate = DoorDateText(day_number);
  texts.daysLeft = DaysLeftText(day_number, board::TodayDayNumber(env));
  texts.name = CallerNameText(record);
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
