// SPDX-License-Identifier: MIT
#include "door/drop_file.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "board/ascii_upper.h"
#include "board/file_names.h"
#include "door/text_file.h"

namespace door {

namespace {

// The lines read, counted from 1.
constexpr int kDorinfoPortLine = 4;
constexpr int kDorinfoFirstNameLine = 7;
constexpr int kDorinfoLastNameLine = 8;
constexpr int kDoor32CommTypeLine = 1;
constexpr int kDoor32HandleLine = 2;
constexpr int kDoor32UserLine = 5;
constexpr int kDoor32NodeLine = 11;
constexpr int kDoorSysPortLine = 1;
constexpr int kDoorSysNodeLine = 4;
constexpr int kDoorSysUserLine = 26;
constexpr int kChainUserLine = 1;
constexpr int kChainPortLine = 21;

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

// A record number counted from 1 (or from 0, `first` 0) as the caller's
// index counted from 0.
platform::Status UserIndexOf(const std::string& path, int line_number,
                             const std::string& what, const std::string& field,
                             DropFile* drop, int32_t first = 1) {
  int32_t record = 0;
  if (!ParseNumber(field, &record)) {
    return BadField(path, line_number, what, field, "a number");
  }
  if (record < first) {
    return BadField(path, line_number, what, field,
                    "a record (they count from " + std::to_string(first) + ")");
  }
  drop->hasUserIndex = true;
  drop->userIndex = record - first;
  return platform::Status::OK();
}

// The caller's name from dorinfo1.def's lines 7 and 8, as one blank
// between them; a file without a first name names nobody.
platform::Status ReadDorinfoName(DropFileLines* lines, const std::string& path,
                                 DropFile* drop) {
  std::string first;
  std::string last;
  RETURN_IF_ERROR(
      lines->Line(kDorinfoFirstNameLine, "caller's first name", &first));
  bool present;
  RETURN_IF_ERROR(
      lines->Line(kDorinfoLastNameLine, "caller's last name", &last, &present));
  first = Trimmed(first);
  last = Trimmed(last);
  if (first.empty()) {
    return BadField(path, kDorinfoFirstNameLine, "caller's first name", first,
                    "a name");
  }
  drop->hasUserName = true;
  drop->userName = last.empty() ? first : first + " " + last;
  return platform::Status::OK();
}

platform::Status ReadDorinfo(DropFileLines* lines, const std::string& path,
                             bool want_user, const DropFileHost& host,
                             DropFile* drop) {
  if (want_user && !host.dorinfoNamesCaller) {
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
  if (!want_user) return platform::Status::OK();
  return ReadDorinfoName(lines, path, drop);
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
  if (comm_type == kCommLocal) {
    // The board gives the door no handle: it connected the door's standard
    // output to the caller (WWIV always, Synchronet for its stdio doors),
    // or the sysop is at the console, whose screen that is. The handle
    // line may hold anything.
    drop->line = CallerLine::StandardOutput(path + " comm type 0");
  } else if (Trimmed(field) == "-1") {
    // No handle either: ENiGMA½ runs every door on a pseudo-terminal, the
    // door's standard output, and escapes what goes there itself.
    drop->line = CallerLine::StandardOutput(path + " handle -1");
  } else {
    int32_t handle = -1;
    if (!ParseNumber(field, &handle)) {
      return BadField(path, kDoor32HandleLine, "handle", field,
                      "a descriptor number");
    }
    drop->line.kind = CallerLine::Kind::kDescriptor;
    drop->line.descriptor = handle;
    // A serial handle is written as it is; a telnet socket may need 0xFF
    // doubled to carry it as data.
    drop->line.telnet = comm_type == kCommTelnet;
    drop->line.boardsHandle = true;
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

// DOOR.SYS's "COM0:" forms, as OpenDoors reads them.
constexpr char kStdioSuffix[] = "STDIO";
constexpr char kSocketPrefix[] = "SOCKET";

platform::Status ReadDoorSys(DropFileLines* lines, const std::string& path,
                             bool want_user, const DropFileHost& host,
                             DropFile* drop) {
  std::string field;
  RETURN_IF_ERROR(lines->Line(kDoorSysPortLine, "comm port", &field));
  // "COM1:", the colon optional; "COM0:STDIO" and "COM0:SOCKET5" name the
  // door's standard output and a socket the board passed.
  std::string port = Upper(Trimmed(field));
  std::string tail;
  const size_t colon = port.find(':');
  if (colon != std::string::npos) {
    tail = port.substr(colon + 1);
    port.resize(colon);
  }
  int32_t com = -1;
  int32_t socket = -1;
  const bool com_ok = port.compare(0, 3, "COM") == 0 && port.size() <= 6 &&
                      ParseNumber(port.substr(3), &com);
  const bool tail_ok =
      tail.empty() || (com == 0 && (tail == kStdioSuffix ||
                                    (tail.compare(0, 6, kSocketPrefix) == 0 &&
                                     ParseNumber(tail.substr(6), &socket))));
  if (!com_ok || !tail_ok) {
    return BadField(path, kDoorSysPortLine, "comm port", field,
                    "COM0: to COM999:, COM0:STDIO or COM0:SOCKETn");
  }
  if (socket >= 0) {
    drop->line.kind = CallerLine::Kind::kDescriptor;
    drop->line.descriptor = socket;
    drop->line.telnet = true;
    drop->line.boardsHandle = true;
    drop->line.name = path + " socket handle " + std::to_string(socket);
  } else if (com == 0) {
    // No port: the caller is on the door's standard output, as on a board
    // that runs doors there, or the sysop at the console is.
    drop->line = CallerLine::StandardOutput(path + " " + Trimmed(field));
  } else {
    drop->line = CallerLine::Port(static_cast<int16_t>(com - 1));
  }
  if (!want_user) return platform::Status::OK();
  RETURN_IF_ERROR(lines->Line(kDoorSysUserLine, "user record number", &field));
  return UserIndexOf(path, kDoorSysUserLine, "user record number", field, drop,
                     host.doorSysRecordFromZero ? 0 : 1);
}

// WWIV's CHAIN.TXT: the user number first, the com port on line 21 (after
// the time left, the two directories, the log's name and the baud rate).
platform::Status ReadChain(DropFileLines* lines, const std::string& path,
                           bool want_user, DropFile* drop) {
  std::string field;
  if (want_user) {
    RETURN_IF_ERROR(lines->Line(kChainUserLine, "user number", &field));
    RETURN_IF_ERROR(
        UserIndexOf(path, kChainUserLine, "user number", field, drop));
  }
  RETURN_IF_ERROR(lines->Line(kChainPortLine, "com port", &field));
  int32_t com = -1;
  if (!ParseNumber(field, &com) || com > 999) {
    return BadField(path, kChainPortLine, "com port", field, "0 to 999");
  }
  drop->line = com == 0 ? CallerLine::StandardOutput(path + " com port 0")
                        : CallerLine::Port(static_cast<int16_t>(com - 1));
  return platform::Status::OK();
}

// The node a DOOR32.SYS or DOOR.SYS names, or 0 when it names none that
// can be read: only a hint of which dorinfo file is the node's.
int NodeNamedBy(platform::Env* env, const std::string& path,
                DropFileKind kind) {
  std::unique_ptr<platform::RandomAccessFile> file;
  if (!OpenDoorFile(env, path, &file).ok()) return 0;
  DropFileLines lines(file.get(), path);
  std::string field;
  bool present = false;
  const int line =
      kind == DropFileKind::kDoor32 ? kDoor32NodeLine : kDoorSysNodeLine;
  int32_t node = 0;
  if (!lines.Line(line, "node", &field, &present).ok() || !present ||
      !ParseNumber(field, &node)) {
    node = 0;
  }
  // Read only: a failed close loses nothing.
  file->Close().IgnoreError();
  return node;
}

}  // namespace

DropFileKind DropFileKindOfName(const std::string& path, bool* known) {
  const std::string name = Upper(BaseName(path));
  *known = true;
  if (name.compare(0, 6, "DOOR32") == 0) return DropFileKind::kDoor32;
  if (name.compare(0, 7, "DORINFO") == 0) return DropFileKind::kDorinfo;
  if (name.compare(0, 5, "CHAIN") == 0) return DropFileKind::kChain;
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".SYS") == 0) {
    return DropFileKind::kDoorSys;
  }
  *known = false;
  return DropFileKind::kDorinfo;
}

std::string DorinfoNameOfNode(int node) {
  if (node < 1 || node > 35) return "";
  const char digit =
      static_cast<char>(node < 10 ? '0' + node : 'A' + node - 10);
  return std::string("DORINFO") + digit + ".DEF";
}

namespace {

// A drop file that is there: the spelling of its name that was written
// last, when a board left more than one.
struct Candidate {
  DropFileKind kind;
  std::string path;
  int64_t modified = 0;
};

// The newest spelling of `name` in the current directory; false when there
// is none.
bool FindNewest(platform::Env* env, const std::string& name, DropFileKind kind,
                Candidate* found) {
  std::vector<std::string> paths;
  if (!env->FindEveryCase(name, &paths).ok()) return false;
  bool any = false;
  for (const std::string& path : paths) {
    platform::FileFacts facts;
    if (!env->LookUpFile(path, &facts).ok() || !facts.exists) continue;
    if (!any || facts.modified > found->modified) {
      *found = {kind, path, facts.modified};
      any = true;
    }
  }
  return any;
}

// The drop files that are in the current directory, in the order
// dorinfo1.def, DOOR32.SYS, DOOR.SYS, CHAIN.TXT; *looked_for gets the
// names looked for, in that order. The dorinfo file is the node's own where
// there is one (node 0: the node DOOR32.SYS or DOOR.SYS names), else
// dorinfo1.def, which some boards write on every node.
std::vector<Candidate> FindDropFiles(platform::Env* env, int node,
                                     std::vector<std::string>* looked_for) {
  const struct {
    const char* name;
    DropFileKind kind;
  } kOthers[] = {{board::kDoor32FileName, DropFileKind::kDoor32},
                 {board::kDoorSysFileName, DropFileKind::kDoorSys},
                 {board::kChainFileName, DropFileKind::kChain}};
  std::vector<Candidate> others;
  for (const auto& other : kOthers) {
    Candidate candidate;
    if (FindNewest(env, other.name, other.kind, &candidate)) {
      others.push_back(candidate);
    }
  }
  for (const Candidate& other : others) {
    if (node != 0) break;
    if (other.kind != DropFileKind::kChain) {
      node = NodeNamedBy(env, other.path, other.kind);
    }
  }
  std::vector<Candidate> found;
  Candidate dorinfo;
  const std::string own = DorinfoNameOfNode(node);
  if (!own.empty() && Upper(own) != Upper(board::kDorinfoFileName)) {
    looked_for->push_back(own);
    if (FindNewest(env, own, DropFileKind::kDorinfo, &dorinfo)) {
      found.push_back(dorinfo);
    }
  }
  if (found.empty()) {
    looked_for->push_back(board::kDorinfoFileName);
    if (FindNewest(env, board::kDorinfoFileName, DropFileKind::kDorinfo,
                   &dorinfo)) {
      found.push_back(dorinfo);
    }
  }
  for (const auto& other : kOthers) looked_for->push_back(other.name);
  found.insert(found.end(), others.begin(), others.end());
  return found;
}

// "A, B or C".
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

platform::Status ReadDropFile(platform::Env* env, const std::string& path,
                              bool want_user, int node, DropFile* drop,
                              const DropFileHost& host) {
  *drop = DropFile();
  std::unique_ptr<platform::RandomAccessFile> file;
  bool known = true;
  if (!path.empty()) {
    drop->kind = DropFileKindOfName(path, &known);
    drop->path = path;
  } else {
    std::vector<std::string> looked_for;
    const std::vector<Candidate> found = FindDropFiles(env, node, &looked_for);
    // Of those there, the newest: a board writes its drop files afresh for
    // each caller, and one of another kind may be left from before (an old
    // dorinfo1.def beside this call's DOOR32.SYS), as OpenDoors takes it.
    // Files written for the same call (within seconds of each other, as
    // WWIV writes all of them, and EleBBS dorinfo1.def with DOOR.SYS) go
    // in the order dorinfo1.def, DOOR32.SYS, DOOR.SYS, CHAIN.TXT, with
    // dorinfo1.def last while the caller's record is wanted (it names
    // none): a board that writes it beside another has the caller's record
    // and line taken from the other.
    constexpr int64_t kSameCall = int64_t{10} * 1000000000;
    std::vector<const Candidate*> order;
    for (const Candidate& c : found) {
      if (!want_user || c.kind != DropFileKind::kDorinfo) order.push_back(&c);
    }
    if (order.empty() && !found.empty()) order.push_back(&found.front());
    const Candidate* newest = nullptr;
    for (const Candidate* c : order) {
      if (newest == nullptr || c->modified > newest->modified + kSameCall) {
        newest = c;
      }
    }
    if (newest == nullptr) {
      return platform::Status::IOError("cannot open", Listed(looked_for),
                                       ENOENT);
    }
    drop->kind = newest->kind;
    drop->path = newest->path;
  }
  // A file that is there but cannot be read ends the door; it is never
  // passed over for the next.
  drop->line.dropFilePath = drop->path;
  RETURN_IF_ERROR(OpenDoorFile(env, drop->path, &file));

  DropFileLines lines(file.get(), drop->path);
  if (!known) {
    // A name of the board's own: the first line tells.
    std::string first;
    bool present;
    RETURN_IF_ERROR(lines.Line(1, "first line", &first, &present));
    const std::string upper = Upper(Trimmed(first));
    int32_t digit;
    if (upper.compare(0, 3, "COM") == 0 &&
        upper.find(':') != std::string::npos) {
      drop->kind = DropFileKind::kDoorSys;
    } else if (upper.size() == 1 && ParseNumber(upper, &digit)) {
      drop->kind = DropFileKind::kDoor32;
    }
  }
  platform::Status read;
  switch (drop->kind) {
    case DropFileKind::kDorinfo:
      read = ReadDorinfo(&lines, drop->path, want_user, host, drop);
      break;
    case DropFileKind::kDoor32:
      read = ReadDoor32(&lines, drop->path, want_user, drop);
      break;
    case DropFileKind::kDoorSys:
      read = ReadDoorSys(&lines, drop->path, want_user, host, drop);
      break;
    case DropFileKind::kChain:
      read = ReadChain(&lines, drop->path, want_user, drop);
      break;
  }
  drop->line.dropFilePath = drop->path;  // the readers set the line anew
  RETURN_IF_ERROR(read);
  return file->Close();
}

}  // namespace door
