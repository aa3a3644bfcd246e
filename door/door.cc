#include "door/door.h"

#include <string>

#include "door/door_control.h"
#include "door/door_date.h"
#include "door/door_output.h"
#include "door/door_status.h"
#include "door/text_file.h"
#include "platform/coding.h"

namespace door {

namespace {

using platform::Status;

constexpr size_t kUserRecordSize = 158;
constexpr size_t kAttributesOffset = 119;
constexpr uint8_t kAttrAnsi = 0x08;
constexpr size_t kDateSlotOffset = 152;
constexpr size_t kRecordExpiryOffset = 154;
constexpr size_t kDateRecordSize = 4;
constexpr int32_t kDayUnset = -1;
// The highest index a signed 16-bit userIndex can hold.
constexpr int32_t kMaxUserIndex = 32767;

constexpr char kDorinfoName[] = "dorinfo1.def";
constexpr char kControlName[] = "KESTRAVA.CTL";
constexpr char kUserFileName[] = "USERS.BBS";
constexpr char kExpiryMarker[] = "[expdat]";

// The directory, a backslash unless it already ends with one, the name.
std::string InDirectory(const std::string& directory, const char* name) {
  if (!directory.empty() &&
      (directory.back() == '\\' || directory.back() == '/')) {
    return directory + name;
  }
  return directory + "\\" + name;
}

Status ReadControl(platform::Env* env, const std::string& controlDirectory,
                   DoorControl* control) {
  const std::string path = InDirectory(controlDirectory, kControlName);
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(OpenDoorFile(env, path, &file));
  TextFileReader reader(file.get(), path);
  RETURN_IF_ERROR(ReadDoorControl(&reader, control));
  return file->Close();
}

Status ReadUserRecord(platform::Env* env, const std::string& path,
                      int32_t userIndex, std::string* record) {
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(OpenDoorFile(env, path, &file));
  const std::string what = "user index " + std::to_string(userIndex);
  // A negative index is never used as an offset.
  if (userIndex < 0 || userIndex > kMaxUserIndex) return ShortRead(what, path);
  RETURN_IF_ERROR(
      file->ReadAt(static_cast<uint64_t>(userIndex) * kUserRecordSize,
                   kUserRecordSize, record));
  if (record->size() < kUserRecordSize) return ShortRead(what, path);
  return file->Close();
}

// The caller's DayNumber from the date file at the record's dateSlot.
Status ReadDateFileExpiry(platform::Env* env, const std::string& path,
                          const std::string& record, int32_t* day_number) {
  std::unique_ptr<platform::RandomAccessFile> file;
  RETURN_IF_ERROR(OpenDoorFile(env, path, &file));
  const uint16_t dateSlot =
      platform::DecodeFixed16(record.data() + kDateSlotOffset);
  if (dateSlot == 0) {
    // No date record yet: shown as unset, as the report leaves such a
    // caller.
    *day_number = kDayUnset;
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
  RETURN_IF_ERROR(OpenDoorFile(env, kDorinfoName, &file));
  TextFileReader reader(file.get(), kDorinfoName);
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
      control.hasUserFile
          ? control.userFilePath
          : InDirectory(parameters.controlDirectory, kUserFileName);

  std::string record;
  RETURN_IF_ERROR(
      ReadUserRecord(env, userFilePath, parameters.userIndex, &record));

  int32_t day_number = kDayUnset;
  if (control.hasDateFile) {
    RETURN_IF_ERROR(
        ReadDateFileExpiry(env, control.dateFilePath, record, &day_number));
  } else {
    // Without EXTDATEDIR the maintenance program keeps the date in the
    // record's birthday field.
    day_number = platform::DecodeSigned32(record.data() + kRecordExpiryOffset);
  }

  const bool ansi =
      (static_cast<uint8_t>(record[kAttributesOffset]) & kAttrAnsi) != 0;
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
