// SPDX-License-Identifier: MIT
#include "door/drop_file.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "board/ascii_upper.h"
#include "board/file_names.h"
#include "door/text_file.h"

namespace door {

namespace {

// The lines read, counted from 1.
constexpr int kDorinfoPortLine = 4;
constexpr int kDoor32CommTypeLine = 1;
constexpr int kDoor32HandleLine = 2;
constexpr int kDoor32UserLine = 5;
constexpr int kDoorSysPortLine = 1;
constexpr int kDoorSysUserLine = 26;

// DOOR32.SYS comm types.
constexpr int kCommLocal = 0;
constexpr int kCommSerial = 1;
constexpr int kCommTelnet = 2;

// A number field holds at most this many digits: far more than any handle,
// port or record number, and never near overflow.
constexpr size_t kMaxDigits = 9;
// How much of a bad field a report quotes.
constexpr size_t kQuotedLength = 20;

std::string Upper(const std::string& text) { return board::AsciiUpper(text); }

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Blanks and tabs around a field are the board's padding.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A field as a report quotes it: short, and without bytes that a terminal
// would act on.
std::string Quoted(const std::string& field) {
  std::string shown;
  for (char c : field.substr(0, kQuotedLength)) {
    const auto ch = static_cast<uint8_t>(c);
    shown.push_back(ch >= 32 && ch < 127 ? c : '?');
  }
  if (field.size() > kQuotedLength) shown += "...";
  return "\"" + shown + "\"";
}

// Digits only, after trimming.
bool ParseNumber(const std::string& text, int32_t* value) {
  const std::string digits = Trimmed(text);
  if (digits.empty() || digits.size() > kMaxDigits ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *value = std::stoi(digits);
  return true;
}

platform::Status BadField(const std::string& path, int line_number,
                          const std::string& what, const std::string& field,
                          const std::string& wanted) {
  return platform::Status::Failure("line " + std::to_string(line_number) +
                                   " of " + path + ": " + what + " " +
                                   Quoted(field) + " is not " + wanted);
}

// A file that is not there, in a directory that is: the next drop file
// is tried.
bool IsFileNotFound(const platform::Status& s) {
  return s.IsIOError() && s.error_number() == ENOENT;
}

// Reads the lines of a drop file up to the ones the door needs.
class DropFileLines {
 public:
  DropFileLines(platform::RandomAccessFile* file, const std::string& path)
      : reader_(file, path), path_(path) {}

  // Line n (counted from 1, never before the last one read). *present is
  // false when the file ends before it; without `present` that is an error.
  platform::Status Line(int n, const std::string& what, std::string* line,
                        bool* present = nullptr) {
    bool got = true;
    while (read_ < n && got) {
      RETURN_IF_ERROR(reader_.ReadLine(&line_, &got));
      if (got) ++read_;
    }
    if (present != nullptr) *present = read_ >= n;
    if (read_ < n && present == nullptr) {
      return platform::Status::Failure(
          "cannot read line " + std::to_string(n) + " (" + what + ") of " +
          path_ + ": the file has " + std::to_string(read_) +
          (read_ == 1 ? " line" : " lines"));
    }
    *line = read_ >= n ? line_ : std::string();
    return platform::Status::OK();
  }

 private:
  TextFileReader reader_;
  std::string path_;
  std::string line_;
  int read_ = 0;
};

// A record number counted from 1 as the caller's index counted from 0.
platform::Status UserIndexOf(const std::string& path, int line_number,
                             const std::string& what, const std::string& field,
                             DropFile* drop) {
  int32_t record = 0;
  if (!ParseNumber(field, &record)) {
    return BadField(path, line_number, what, field, "a number");
  }
  if (record < 1) {
    return BadField(path, line_number, what, field,
                    "a record (they count from 1)");
  }
  drop->hasUserIndex = true;
  drop->userIndex = record - 1;
  return platform::Status::OK();
}

platform::Status ReadDorinfo(DropFileLines* lines, const std::string& path,
                             bool want_user, DropFile* drop) {
  if (want_user) {
    return platform::Status::Failure(
        path + " names no user record: give the caller's user index");
  }
  // Fewer than four lines, or a line 4 without a fourth character, is a
  // local logon; a fourth character that is not a digit counts as 0.
  std::string line;
  bool present;
  RETURN_IF_ERROR(lines->Line(kDorinfoPortLine, "port", &line, &present));
  int16_t port = -1;
  if (present && line.size() >= 4) {
    const char digit = line[3];
    port = (digit >= '0' && digit <= '9') ? digit - '0' - 1 : -1;
  }
  drop->line = CallerLine::Port(port);
  return platform::Status::OK();
}

platform::Status ReadDoor32(DropFileLines* lines, const std::string& path,
                            bool want_user, DropFile* drop) {
  std::string field;
  RETURN_IF_ERROR(lines->Line(kDoor32CommTypeLine, "comm type", &field));
  int32_t comm_type = -1;
  if (!ParseNumber(field, &comm_type) || comm_type > kCommTelnet) {
    return BadField(path, kDoor32CommTypeLine, "comm type", field, "0, 1 or 2");
  }
  RETURN_IF_ERROR(lines->Line(kDoor32HandleLine, "handle", &field));
  if (comm_type != kCommLocal && Trimmed(field) == "-1") {
    // No handle: the board connected the door's standard output to the
    // caller (ENiGMA½ runs every door on a pseudo-terminal so), and
    // escapes nothing of what goes there.
    drop->line.kind = CallerLine::Kind::kDescriptor;
    drop->line.descriptor = STDOUT_FILENO;
    drop->line.telnet = false;
    drop->line.name = path + " handle -1 (standard output)";
  } else if (comm_type != kCommLocal) {
    int32_t handle = -1;
    if (!ParseNumber(field, &handle)) {
      return BadField(path, kDoor32HandleLine, "handle", field,
                      "a descriptor number");
    }
    drop->line.kind = CallerLine::Kind::kDescriptor;
    drop->line.descriptor = handle;
    // A serial handle is written as it is; a telnet socket needs 0xFF
    // doubled to carry it as data.
    drop->line.telnet = comm_type == kCommTelnet;
    drop->line.name =
        path +
        (comm_type == kCommSerial ? " serial handle " : " socket handle ") +
        std::to_string(handle);
  }
  if (!want_user) return platform::Status::OK();
  RETURN_IF_ERROR(lines->Line(kDoor32UserLine, "user record position", &field));
  return UserIndexOf(path, kDoor32UserLine, "user record position", field,
                     drop);
}

platform::Status ReadDoorSys(DropFileLines* lines, const std::string& path,
                             bool want_user, DropFile* drop) {
  std::string field;
  RETURN_IF_ERROR(lines->Line(kDoorSysPortLine, "comm port", &field));
  // "COM1:", the colon optional.
  std::string port = Upper(Trimmed(field));
  if (!port.empty() && port.back() == ':') port.pop_back();
  int32_t com = -1;
  if (port.compare(0, 3, "COM") != 0 || port.size() > 6 ||
      !ParseNumber(port.substr(3), &com)) {
    return BadField(path, kDoorSysPortLine, "comm port", field,
                    "COM0: to COM999:");
  }
  drop->line = CallerLine::Port(static_cast<int16_t>(com - 1));
  if (!want_user) return platform::Status::OK();
  RETURN_IF_ERROR(lines->Line(kDoorSysUserLine, "user record number", &field));
  return UserIndexOf(path, kDoorSysUserLine, "user record number", field, drop);
}

}  // namespace

DropFileKind DropFileKindOfName(const std::string& path, bool* known) {
  const std::string name = Upper(BaseName(path));
  *known = true;
  if (name.compare(0, 6, "DOOR32") == 0) return DropFileKind::kDoor32;
  if (name.compare(0, 7, "DORINFO") == 0) return DropFileKind::kDorinfo;
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".SYS") == 0) {
    return DropFileKind::kDoorSys;
  }
  *known = false;
  return DropFileKind::kDorinfo;
}

platform::Status ReadDropFile(platform::Env* env, const std::string& path,
                              bool want_user, DropFile* drop) {
  *drop = DropFile();
  std::unique_ptr<platform::RandomAccessFile> file;
  bool known = true;
  if (!path.empty()) {
    drop->kind = DropFileKindOfName(path, &known);
    drop->path = path;
    RETURN_IF_ERROR(OpenDoorFile(env, path, &file));
  } else {
    // The first that the board wrote; a file that is there but cannot be
    // read ends the door, it is never passed over. dorinfo1.def names no
    // record, so when the caller's record is wanted it comes last: a board
    // that writes it beside DOOR.SYS or DOOR32.SYS has the caller's record
    // (and line) taken from the one that names it.
    struct Searched {
      const char* name;
      DropFileKind kind;
    };
    const Searched kDorinfo = {board::kDorinfoFileName, DropFileKind::kDorinfo};
    const Searched kDoor32 = {board::kDoor32FileName, DropFileKind::kDoor32};
    const Searched kDoorSys = {board::kDoorSysFileName, DropFileKind::kDoorSys};
    const Searched kLineOnly[] = {kDorinfo, kDoor32, kDoorSys};
    const Searched kWithUser[] = {kDoor32, kDoorSys, kDorinfo};
    // Of those there, the newest: a board writes its drop files afresh
    // for each caller, and one of another kind may be left from before (an
    // old dorinfo1.def beside this call's DOOR32.SYS), as OpenDoors takes
    // it. Files written for the same call (within seconds of each other,
    // as EleBBS writes dorinfo1.def with DOOR.SYS) keep the order above;
    // dorinfo1.def stays last while the caller's record is wanted.
    constexpr int64_t kSameCall = int64_t{10} * 1000000000;
    const Searched* newest = nullptr;
    int64_t newest_time = 0;
    for (const Searched& searched : want_user ? kWithUser : kLineOnly) {
      platform::FileFacts facts;
      if (!env->LookUpFile(searched.name, &facts).ok() || !facts.exists) {
        continue;
      }
      if (want_user && searched.kind == DropFileKind::kDorinfo &&
          newest != nullptr) {
        continue;
      }
      if (newest == nullptr || facts.modified > newest_time + kSameCall) {
        newest = &searched;
        newest_time = facts.modified;
      }
    }
    platform::Status opened;
    for (const Searched& searched : want_user ? kWithUser : kLineOnly) {
      if (newest != nullptr && &searched != newest) continue;
      drop->kind = searched.kind;
      drop->path = searched.name;
      opened = OpenDoorFile(env, searched.name, &file);
      if (!IsFileNotFound(opened)) break;
    }
    if (IsFileNotFound(opened)) {
      return platform::Status::IOError("cannot open",
                                       std::string(board::kDorinfoFileName) +
                                           ", " + board::kDoor32FileName +
                                           " or " + board::kDoorSysFileName,
                                       ENOENT);
    }
    RETURN_IF_ERROR(opened);
  }

  DropFileLines lines(file.get(), drop->path);
  if (!known) {
    // A name of the board's own: the first line tells.
    std::string first;
    bool present;
    RETURN_IF_ERROR(lines.Line(1, "first line", &first, &present));
    const std::string upper = Upper(Trimmed(first));
    int32_t digit;
    if (upper.compare(0, 3, "COM") == 0 && upper.back() == ':') {
      drop->kind = DropFileKind::kDoorSys;
    } else if (upper.size() == 1 && ParseNumber(upper, &digit)) {
      drop->kind = DropFileKind::kDoor32;
    }
  }
  switch (drop->kind) {
    case DropFileKind::kDorinfo:
      RETURN_IF_ERROR(ReadDorinfo(&lines, drop->path, want_user, drop));
      break;
    case DropFileKind::kDoor32:
      RETURN_IF_ERROR(ReadDoor32(&lines, drop->path, want_user, drop));
      break;
    case DropFileKind::kDoorSys:
      RETURN_IF_ERROR(ReadDoorSys(&lines, drop->path, want_user, drop));
      break;
  }
  return file->Close();
}

}  // namespace door
