#include "door/door.h"

#include <string>

#include "board/calendar.h"
#include "board/date_file.h"
#include "board/directory.h"
#include "board/file_names.h"
#include "board/user_record.h"
#include "door/door_control.h"
#include "door/door_date.h"
#include "door/door_output.h"
#include "door/door_status.h"
#include "door/text_file.h"
#include "platform/coding.h"

namespace door {

namespace {

using platform::Status;

using board::kDateRecordSize;
using board::kUserRecordSize;

// The highest index a signed 16-bit userIndex can hold.
constexpr int32_t kMaxUserIndex = 32767;

constexpr char kExpiryMarker[] = "[expdat]";

Status ReadControl(platform::Env* env, const std::string& controlDirectory,
                   DoorControl* control) {
  const std::string path =
      board::InDirectory(controlDirectory, board::kControlFileName);
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(OpenDoorFile(env, path, &file));
  TextFileReader reader(file.get(), path);
  RETURN_IF_ERROR(ReadDoorControl(&reader, control));
  return file->Close();
}

Status ReadUserRecord(platform::Env* env, const std::string& path,
                      int32_t userIndex, board::UserRecord* record) {
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(OpenDoorFile(env, path, &file));
  const std::string what = "user index " + std::to_string(userIndex);
  // A negative index is never used as an offset.
  if (userIndex < 0 || userIndex > kMaxUserIndex) return ShortRead(what, path);
  std::string bytes;
  RETURN_IF_ERROR(
      file->ReadAt(static_cast<uint64_t>(userIndex) * kUserRecordSize,
                   kUserRecordSize, &bytes));
  if (bytes.size() < kUserRecordSize) return ShortRead(what, path);
  record->Assign(bytes.data(), bytes.size());
  return file->Close();
}

// The caller's DayNumber from the date file at the record's dateSlot.
Status ReadDateFileExpiry(platform::Env* env, const std::string& path,
                          const board::UserRecord& record,
                          int32_t* day_number) {
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(OpenDoorFile(env, path, &file));
  const int32_t dateSlot = record.dateSlot();
  if (!record.HasDateSlot()) {
    // No date record (slot 0, or a negative one with the high bit set):
    // shown as unset, as the maintenance program reads such a caller.
    *day_number = board::kDayUnset;
  } else {
    std::string bytes;
    RETURN_IF_ERROR(
        file->ReadAt(static_cast<uint64_t>(dateSlot - 1) * kDateRecordSize,
                     kDateRecordSize, &bytes));
    if (bytes.size() < kDateRecordSize) {
      return ShortRead("date slot " + std::to_string(dateSlot), path);
    }
    *day_number = platform::DecodeSigned32(bytes.data());
  }
  return file->Close();
}

// Replaces the first marker only; the line stays within the line buffer.
std::string WithDate(std::string line, const std::string& date_text) {
  const size_t marker = line.find(kExpiryMarker);
  if (marker != std::string::npos) {
    line.replace(marker, sizeof kExpiryMarker - 1, date_text);
    if (line.size() > kLineBufferSize) line.resize(kLineBufferSize);
  }
  return line;
}

Status SendDisplayFile(TextFileReader* reader, const std::string& date_text,
                       Fossil* fossil, platform::WritableFile* codes) {
  std::string line;
  bool got_line;
  for (;;) {
    RETURN_IF_ERROR(reader->ReadLine(&line, &got_line));
    if (!got_line) return Status::OK();
    for (char c : WithDate(line, date_text)) {
      const uint8_t ch = static_cast<uint8_t>(c);
      RETURN_IF_ERROR(SendChar(fossil, ch));
      RETURN_IF_ERROR(EchoCode(codes, ch));
    }
    RETURN_IF_ERROR(SendChar(fossil, '\r'));
    RETURN_IF_ERROR(SendChar(fossil, '\n'));
  }
}

}  // namespace

Status ReadFossilPort(platform::Env* env, int16_t* fossilPort) {
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(OpenDoorFile(env, board::kDorinfoFileName, &file));
  TextFileReader reader(file.get(), board::kDorinfoFileName);
  std::string line;
  bool got_line = true;
  for (int n = 1; n <= 4 && got_line; ++n) {
    RETURN_IF_ERROR(reader.ReadLine(&line, &got_line));
  }
  *fossilPort = -1;
  if (got_line && line.size() >= 4) {
    const char digit = line[3];
    *fossilPort = (digit >= '0' && digit <= '9') ? digit - '0' - 1 : -1;
  }
  return file->Close();
}

Status RunDoor(platform::Env* env, const DoorParameters& parameters,
               const FossilOpener& open_fossil, platform::WritableFile* codes) {
  int16_t fossilPort;
  RETURN_IF_ERROR(ReadFossilPort(env, &fossilPort));

  DoorControl control;
  RETURN_IF_ERROR(ReadControl(env, parameters.controlDirectory, &control));
  // Without QBBSBBSDIR the user file is where the maintenance program runs.
  const std::string userFilePath =
      control.hasUserFile ? control.userFilePath
                          : board::InDirectory(parameters.controlDirectory,
                                               board::kUserFileName);

  board::UserRecord record;
  RETURN_IF_ERROR(
      ReadUserRecord(env, userFilePath, parameters.userIndex, &record));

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
  RETURN_IF_ERROR(open_fossil(fossilPort, &fossil));

  TextFileReader reader(display.get(), display_path);
  RETURN_IF_ERROR(
      SendDisplayFile(&reader, DoorDateText(day_number), fossil.get(), codes));
  return display->Close();
}

}  // namespace door
