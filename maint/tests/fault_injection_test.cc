// SPDX-License-Identifier: MIT
// Runs the add command, UPDATE and the report on a small board with the k-th
// file operation failing, for every k and every kind of fault, and checks
// after each run that the program ended with a message naming the file,
// that no file was left half-written, and that one more run of the same
// command leaves every file as one run without a fault does. Then crashes
// each command at every write it makes in turn (the program dies there) and
// checks the same of the run after the crash.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "board/calendar.h"
#include "gtest/gtest.h"
#include "maint/exit_status.h"
#include "maint/session/board_session.h"
#include "maint/session/run_context.h"
#include "maint/startup.h"
#include "platform/coding.h"
#include "platform/fake_env.h"
#include "platform/fault_injection_env.h"
#include "platform/working_directory.h"

namespace maint {
namespace {

using board::DateToDayNumber;
using board::kDayExpired;
using board::kDayUnset;

using platform::FakeEnv;
using platform::Fault;
using platform::FaultInjectionEnv;
using platform::Status;

constexpr char kDir[] = "C:\\BBS\\";
constexpr size_t kUserSize = 158;
constexpr size_t kHeaderSize = 187;

std::string BoardFile(const char* name) { return std::string(kDir) + name; }

std::string UserRecordBytes(const std::string& name, uint8_t attributes,
                            uint8_t flagsA, uint8_t flagsD, int16_t security,
                            int dateSlot, int32_t expiry) {
  std::string r(kUserSize, '\0');
  r[0] = static_cast<char>(name.size());
  r.replace(1, 35, name + std::string(35 - name.size(), ' '));
  r.replace(36, 20, "Harrow Bay          ");  // host bytes passed through
  r[119] = static_cast<char>(attributes);
  r[120] = static_cast<char>(flagsA);
  r[123] = static_cast<char>(flagsD);
  platform::EncodeFixed16(&r[124], 25);
  platform::EncodeFixed16(&r[132], static_cast<uint16_t>(security));
  platform::EncodeFixed16(&r[152], static_cast<uint16_t>(dateSlot));
  platform::EncodeFixed32(&r[154], static_cast<uint32_t>(expiry));
  return r;
}

// What the scenario under test adds to the control file (the sysop's
// summary, the ledger).
std::string extra_control;

std::string Template(const std::string& subject, const std::string& body) {
  return subject + "\r\n" + body + "\r\n";
}

// The board: the sysop, a caller without a date, a paid member, one whose
// date is near, one whose date passed without a sweep (warned and expired
// in one sweep, so the record is written twice), a deleted caller, an
// expired and already warned caller, and a second caller without a date
// (two new slots in one report). The message base holds one message.
void WriteBoard(FakeEnv* env, bool external, int32_t today) {
  std::string ctl =
      "SYSOPNAME Mara_Quill\r\nWARNDAYS 14\r\nRENEWFLAG D8\r\nMAXLEVL 100\r\n"
      "REGUSERSEC 20\r\nREGAFLAG -----\r\nUPGUSERSEC1 30\r\nUPGUSERSEC2 40\r\n"
      "UPGAFLAG1 X\r\nUPGAFLAG2 XX\r\nNETCREDT1 10\r\nNETCREDT2 25\r\n"
      "QBBSBBSDIR C:\\BBS\r\nLOGFILE C:\\BBS\r\n";
  if (external) ctl += "EXTDATEDIR C:\\BBS\r\n";
  // A ladder of reminders takes the single warning's place.
  if (extra_control.find("WARNDAYS") != std::string::npos) {
    for (const char* single : {"WARNDAYS 14\r\n", "RENEWFLAG D8\r\n"}) {
      ctl.erase(ctl.find(single), std::string(single).size());
    }
  }
  env->SetFile("KESTRAVA.CTL", ctl + extra_control);
  env->SetFile("Grace.msg", Template("Your membership is in its grace week",
                                     "Renew now to keep it."));
  env->SetFile("Warning.msg", Template("Your membership ends soon",
                                       "Please renew before it runs out."));
  env->SetFile("Expired.msg", Template("Your membership has ended",
                                       "Renew any time to get it back."));
  env->SetFile("Subscrb0.msg",
               Template("Welcome, member", "Your new access is active."));
  env->SetFile("Subscrb1.msg",
               Template("Welcome to level 1", std::string(300, 'w')));

  struct Caller {
    const char* name;
    uint8_t attributes, flagsA, flagsD;
    int16_t security;
    int slot;
    int32_t date;
  };
  const Caller callers[] = {
      {"Mara Quill", 0x08, 0xFF, 0, 255, 0, kDayUnset},
      {"John Smith", 0, 0, 0, 20, 0, kDayUnset},
      {"Ada Lindqvist", 0x18, 0x03, 0, 40, 1, today + 120},
      {"Bert Okafor", 0x10, 0x01, 0, 30, 2, today + 5},
      {"Cora Halloran", 0x10, 0x07, 0, 50, 3, today - 3},
      {"Edda Vance", 0x11, 0x01, 0, 30, 4, today - 10},
      {"Finn Marchetti", 0, 0, 0x80, 20, 5, kDayExpired},
      {"Gus Nakamura", 0, 0, 0, 20, 0, kDayUnset},
  };
  std::string users, dates;
  for (const Caller& c : callers) {
    const int slot = external ? c.slot : 0;
    // In external mode the birthday field keeps the host's value.
    const int32_t expiry = external ? 130000 + c.security : c.date;
    users += UserRecordBytes(c.name, c.attributes, c.flagsA, c.flagsD,
                             c.security, slot, expiry);
    if (slot > 0)
      dates += platform::Fixed32Bytes(static_cast<uint32_t>(c.date));
  }
  env->SetFile(BoardFile("USERS.BBS"), users);
  if (external) {
    env->SetFile(BoardFile("KESTRAVA.DAT"), dates);
    env->SetFile(BoardFile("ALIAS.BBS"), std::string(5 * 36, ' '));
  }

  std::string info(406, '\0');
  for (size_t offset : {0, 2, 4, 6}) platform::EncodeFixed16(&info[offset], 1);
  env->SetFile(BoardFile("MSGINFO.BBS"), info);
  std::string block(256, ' ');
  block[0] = 5;
  block.replace(1, 5, "Hello");
  env->SetFile(BoardFile("MSGTXT.BBS"), block);
  std::string header(kHeaderSize, '\0');
  platform::EncodeFixed16(&header[0], 1);
  platform::EncodeFixed16(&header[10], 1);
  header[26] = 1;
  header.replace(
      42, 36, UserRecordBytes("Ada Lindqvist", 0, 0, 0, 0, 0, 0).substr(0, 36));
  env->SetFile(BoardFile("MSGHDR.BBS"), header);
  env->SetFile(BoardFile("MSGTOIDX.BBS"), header.substr(42, 36));
  env->SetFile(BoardFile("MSGIDX.BBS"), std::string("\x01\x00\x01", 3));
}

// The log is left out: every run adds its own lines.
const char* const kBoardFiles[] = {
    "USERS.BBS",    "KESTRAVA.DAT", "ALIAS.BBS",    "MSGINFO.BBS",
    "MSGTXT.BBS",   "MSGHDR.BBS",   "MSGTOIDX.BBS", "MSGIDX.BBS",
    "KESTRAVA.JNL", "MBUNLOCK.NOW", "KESTRAVA.LDG"};

// Names the files that differ, rather than printing them all.
std::string Differences(const std::map<std::string, std::string>& got,
                        const std::map<std::string, std::string>& want) {
  std::string names;
  for (const auto& [name, bytes] : want) {
    auto it = got.find(name);
    if (it == got.end() || it->second != bytes) names += " " + name;
  }
  return names;
}

struct Snapshot {
  std::map<std::string, std::string> files;  // by name in kBoardFiles
  const std::string& operator[](const std::string& name) const {
    return files.at(name);
  }
};

Snapshot TakeSnapshot(FakeEnv* env) {
  Snapshot s;
  for (const char* name : kBoardFiles) {
    const std::string path = BoardFile(name);
    s.files[name] = env->HasFile(path) ? env->File(path) : "";
  }
  return s;
}

std::string Record(const std::string& file, uint64_t index, size_t size) {
  return index * size < file.size() ? file.substr(index * size, size) : "";
}

// What the fault-free run did: its end, its files, and every state each
// user record and each date record had at some point of the run, so every
// state the command wrote (the sweep may write a record twice).
struct Baseline {
  Snapshot before, after;
  std::map<uint64_t, std::set<std::string>> userStates;  // by record index
  std::map<uint64_t, std::set<std::string>> dateStates;
  int operations = 0;

  void AddStates(FakeEnv* env) {
    const std::string& users = env->File(BoardFile("USERS.BBS"));
    for (uint64_t i = 0; i * kUserSize < users.size(); ++i) {
      userStates[i].insert(Record(users, i, kUserSize));
    }
    if (!env->HasFile(BoardFile("KESTRAVA.DAT"))) return;
    const std::string& dates = env->File(BoardFile("KESTRAVA.DAT"));
    for (uint64_t i = 0; i * 4 < dates.size(); ++i) {
      dateStates[i].insert(Record(dates, i, 4));
    }
  }
};

struct RunResult {
  Status status;
  Snapshot after;
  bool injected = false;
  std::string faultPath;  // the file of the failed operation
  std::string faultOp;
  std::string log;        // the log after the run after this one
  Snapshot afterNextRun;  // the files after one more run, faultless
  Status nextStatus;
  int writes = 0;      // the writes of the run
  std::string screen;  // what the run showed
};

// One run on a fresh board with operation k failing (none for k = 0), or
// crashing at write crash_at; then, with `next_run`, one more run of the
// same command without faults on the files as that left them. With
// `baseline`, takes the states of the records before every operation and
// at the end.
RunResult RunOnce(const std::string& tail, bool external, int k, Fault fault,
                  Baseline* baseline = nullptr, int crash_at = 0,
                  bool next_run = false) {
  FakeEnv fake;
  fake.now = {1993, 3, 3, 14, 5, 0};
  int32_t today;
  EXPECT_TRUE(DateToDayNumber("03-03-1993", &today));
  WriteBoard(&fake, external, today);
  if (baseline) baseline->before = TakeSnapshot(&fake);
  FaultInjectionEnv env(&fake);
  env.FailOperation(k, fault);
  env.CrashAtWrite(crash_at);
  RunResult run;
  int count = 0;
  env.observer = [&](const std::string& path, const char* op) {
    if (baseline) baseline->AddStates(&fake);
    if (++count == k) {
      run.faultPath = path;
      run.faultOp = op;
    }
  };
  {
    platform::FakeConsole console;
    RunContext ctx(&env, &console);
    run.status = RunMaintenance(&ctx, tail);
    run.screen = console.screen;
  }
  run.after = TakeSnapshot(&fake);
  run.injected = env.injected();
  run.writes = env.writes();
  if (next_run) {
    platform::FakeConsole console;
    RunContext ctx(&fake, &console);
    run.nextStatus = RunMaintenance(&ctx, tail);
    run.afterNextRun = TakeSnapshot(&fake);
    run.log = fake.File(BoardFile("KESTRAVA.LOG"));
  }
  if (baseline) {
    baseline->AddStates(&fake);
    baseline->operations = env.operations();
  }
  return run;
}

Baseline FaultFree(const std::string& tail, bool external) {
  Baseline b;
  RunResult run = RunOnce(tail, external, 0, Fault::kIoError, &b);
  EXPECT_TRUE(run.status.ended()) << run.status.message();
  b.after = run.after;
  return b;
}

// The invariants after a run that ended part way.
void CheckFiles(const Baseline& b, const Snapshot& got, bool external) {
  const std::string& users = got["USERS.BBS"];
  ASSERT_EQ(users.size(), b.before["USERS.BBS"].size());

  // ALIAS.BBS and KESTRAVA.DAT hold whole records, each as before or as
  // written; every slot a user record names has its date record.
  const std::string& alias = got["ALIAS.BBS"];
  EXPECT_EQ(alias.size() % 36, 0u);
  EXPECT_LE(alias.size(), b.after["ALIAS.BBS"].size());
  EXPECT_EQ(alias.find_first_not_of(' '), std::string::npos);
  const std::string& dates = got["KESTRAVA.DAT"];
  EXPECT_EQ(dates.size() % 4, 0u);
  if (external) {
    for (uint64_t i = 0; i * kUserSize < users.size(); ++i) {
      const int slot = platform::DecodeFixed16(&users[i * kUserSize + 152]);
      EXPECT_LE(static_cast<size_t>(slot) * 4, dates.size())
          << "user record " << i + 1 << " names slot " << slot
          << " that has no date record";
      EXPECT_LE(static_cast<size_t>(slot) * 36, alias.size());
    }
  }

  // The message base holds the messages before the run and the first j of
  // the fault-free run's, whole, and the totals count exactly those.
  const std::string& headers = got["MSGHDR.BBS"];
  ASSERT_EQ(headers.size() % kHeaderSize, 0u);
  const size_t before = b.before["MSGHDR.BBS"].size() / kHeaderSize;
  const size_t count = headers.size() / kHeaderSize;
  ASSERT_GE(count, before);
  const size_t j = count - before;
  EXPECT_EQ(headers, b.after["MSGHDR.BBS"].substr(0, headers.size()));
  EXPECT_EQ(got["MSGTOIDX.BBS"], b.after["MSGTOIDX.BBS"].substr(0, count * 36));
  EXPECT_EQ(got["MSGIDX.BBS"], b.after["MSGIDX.BBS"].substr(0, count * 3));
  size_t blocks = b.before["MSGTXT.BBS"].size() / 256;
  for (size_t h = before; h < count; ++h) {
    blocks += platform::DecodeFixed16(&headers[h * kHeaderSize + 10]);
  }
  EXPECT_EQ(got["MSGTXT.BBS"], b.after["MSGTXT.BBS"].substr(0, blocks * 256));
  std::string info = b.before["MSGINFO.BBS"];
  for (size_t offset : {2, 4, 6}) {
    platform::EncodeFixed16(
        &info[offset],
        static_cast<uint16_t>(platform::DecodeFixed16(&info[offset]) + j));
  }
  EXPECT_EQ(got["MSGINFO.BBS"], info);
}

// A journal that ends with its whole commit mark.
bool IsCommitted(const std::string& journal) {
  return journal.size() >= 12 &&
         journal.compare(journal.size() - 12, 4, "KJOK") == 0;
}

struct Scenario {
  const char* name;
  const char* tail;
  bool external;
  const char* control = "";  // added to the control file
};

void PrintTo(const Scenario& scenario, std::ostream* os) {
  *os << scenario.tail << (scenario.external ? " (external)" : "");
}

class FaultInjectionTest : public testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override { extra_control = GetParam().control; }
  void TearDown() override { extra_control.clear(); }
};

TEST_P(FaultInjectionTest, EveryFailedOperationEndsCleanly) {
  const Scenario& scenario = GetParam();
  const Baseline baseline = FaultFree(scenario.tail, scenario.external);
  ASSERT_GT(baseline.operations, 0);
  RecordProperty("operations", baseline.operations);

  for (Fault fault : {Fault::kMissing, Fault::kAccessDenied, Fault::kIoError,
                      Fault::kDiskFull, Fault::kShortRead}) {
    for (int k = 1;; ++k) {
      SCOPED_TRACE("fault kind " + std::to_string(static_cast<int>(fault)) +
                   " at operation " + std::to_string(k));
      RunResult run =
          RunOnce(scenario.tail, scenario.external, k, fault, nullptr, 0, true);
      if (!run.injected) {
        // Past the last operation: the run is the fault-free one.
        EXPECT_EQ(k, baseline.operations + 1);
        EXPECT_TRUE(run.status.ended());
        EXPECT_EQ(Differences(run.after.files, baseline.after.files), "");
        break;
      }
      // The control file and templates are read whole: the platform reads
      // on over short reads of the system, so a "short" whole-file read is
      // a shorter file, which is input, not a fault.
      const bool whole_file = run.faultPath.find(".msg") != std::string::npos ||
                              run.faultPath == "KESTRAVA.CTL";
      if (fault == Fault::kShortRead && whole_file && run.faultOp == "read") {
        continue;
      }
      SCOPED_TRACE(run.faultOp + " of " + run.faultPath);
      if (run.status.ok() || run.status.ended()) {
        // A fault that changed nothing the program reads (a short read at
        // the end of a file): the run is the fault-free one.
        EXPECT_EQ(Differences(run.after.files, baseline.after.files), "");
        continue;
      }
      const std::string& message = run.status.message();
      // Named as the run was told it, or where it lies on this machine.
      EXPECT_TRUE(message.find(run.faultPath) != std::string::npos ||
                  message.find(platform::ShownPath(run.faultPath)) !=
                      std::string::npos)
          << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      // With the sysop's summary, a failed run sums up the notices it kept
      // in their change: its base is no longer a part of the fault-free
      // run's.
      const bool summed =
          std::string(scenario.control).find("SUMMARY") != std::string::npos;
      if (!summed) CheckFiles(baseline, run.after, scenario.external);
      // A change that was undone (its commit mark could not be written or
      // synced) is told of by the failure alone, never by its lines.
      if (run.after["MSGHDR.BBS"] == baseline.before.files.at("MSGHDR.BBS") &&
          run.after["USERS.BBS"] == baseline.before.files.at("USERS.BBS")) {
        EXPECT_EQ(run.screen.find("msg written to"), std::string::npos)
            << run.screen;
        EXPECT_EQ(run.screen.find("successfully upgrade"), std::string::npos)
            << run.screen;
      }
      // A failure to remove the journal of a complete change leaves the
      // change, and the next run keeps it.
      if (!run.after["KESTRAVA.JNL"].empty()) {
        EXPECT_NE(message.find("must be confirmed by the next run"),
                  std::string::npos)
            << message;
        Snapshot done = run.after;
        done.files["KESTRAVA.JNL"] = "";
        EXPECT_EQ(Differences(done.files, baseline.after.files), "");
        EXPECT_NE(run.log.find("Kept a change that was complete"),
                  std::string::npos);
        EXPECT_TRUE(run.afterNextRun["KESTRAVA.JNL"].empty());
        continue;
      }
      // A failure once the command's last change was on the disk (closing
      // a file after it) leaves the work done; any other leaves whole
      // changes only, and the next run does the rest.
      if (Differences(run.after.files, baseline.after.files).empty()) continue;
      EXPECT_TRUE(run.nextStatus.ended()) << run.nextStatus.message();
      if (summed) {
        // The notices kept of the failed run were summed up by it, the
        // rest by the next: the callers' files end as after one run.
        for (const char* name : {"USERS.BBS", "KESTRAVA.DAT", "ALIAS.BBS"}) {
          EXPECT_EQ(run.afterNextRun[name], baseline.after[name]) << name;
        }
        continue;
      }
      EXPECT_EQ(Differences(run.afterNextRun.files, baseline.after.files), "");
    }
  }
}

// kill -9 or a power loss at any write: the run after it undoes the change
// that was in progress, says so in the log, and then does the command's
// work, so that the files end as after one run that was never stopped: no
// notice lost or doubled, no credit or date added twice.
TEST_P(FaultInjectionTest, CrashAtEveryWriteIsMadeGoodByTheNextRun) {
  const Scenario& scenario = GetParam();
  const Baseline baseline = FaultFree(scenario.tail, scenario.external);
  const RunResult clean =
      RunOnce(scenario.tail, scenario.external, 0, Fault::kIoError);
  ASSERT_GT(clean.writes, 0);
  for (int w = 1; w <= clean.writes; ++w) {
    SCOPED_TRACE("crash at write " + std::to_string(w));
    RunResult run = RunOnce(scenario.tail, scenario.external, 0,
                            Fault::kIoError, nullptr, w, true);
    ASSERT_TRUE(run.injected);
    EXPECT_TRUE(run.nextStatus.ended()) << run.nextStatus.message();
    const std::string& journal = run.after["KESTRAVA.JNL"];
    bool touched = false;
    for (const auto& [name, bytes] : run.after.files) {
      if (name != "KESTRAVA.JNL" && bytes != baseline.before[name]) {
        touched = true;
      }
    }
    // An emptied journal with files changed is one being removed.
    if (IsCommitted(journal) || (journal.empty() && touched)) {
      // Stopped once the change was committed: it is complete and kept
      // (a command run again then does its work again).
      Snapshot done = run.after;
      done.files["KESTRAVA.JNL"] = "";
      EXPECT_EQ(Differences(done.files, baseline.after.files), "");
      EXPECT_EQ(run.log.find("Undid an interrupted change"), std::string::npos);
      if (scenario.tail[0] != '*') {
        EXPECT_EQ(Differences(run.afterNextRun.files, baseline.after.files),
                  "");
      }
      continue;
    }
    // A crash while the journal was written touched no other file: the
    // journal, not whole, is only removed. One that touched files is
    // undone, or finished once the base's totals hold it (a grant run
    // again then grants again, as after a committed one).
    const bool undid =
        run.log.find("Undid an interrupted change") != std::string::npos;
    const bool finished =
        run.log.find("Finished an interrupted change") != std::string::npos;
    if (!finished || scenario.tail[0] != '*') {
      EXPECT_EQ(Differences(run.afterNextRun.files, baseline.after.files), "");
    }
    EXPECT_EQ(undid || finished, touched && !journal.empty());
    EXPECT_FALSE(undid && finished);
    if (finished) {
      EXPECT_NE(run.after["MSGINFO.BBS"], baseline.before["MSGINFO.BBS"]);
    }
  }
}

// The board's files without the journal and the unlock request, which
// must be gone after a recovery, and the log, which is compared apart.
std::map<std::string, std::string> Board(const Snapshot& s) {
  std::map<std::string, std::string> files = s.files;
  files.erase("KESTRAVA.JNL");
  files.erase("MBUNLOCK.NOW");
  return files;
}

// What start-up gives a board session of the test board.
void SetUpSession(RunContext* ctx, bool external) {
  ctx->settings.bbsDirectory = kDir;
  ctx->settings.logDirectory = kDir;
  ctx->settings.sysopName = "Mara Quill";
  if (external) ctx->settings.extDateFile = BoardFile("KESTRAVA.DAT");
  ctx->userFilePath = BoardFile("USERS.BBS");
  ctx->log = ActivityLog(ctx->env, BoardFile("KESTRAVA.LOG"));
}

// Only what a run does at its start: takes the run lock and puts back or
// keeps what a journal records.
Status RecoverOnly(FakeEnv* env, bool external) {
  platform::FakeConsole console;
  RunContext ctx(env, &console);
  SetUpSession(&ctx, external);
  BoardSession session(ctx);
  return session.Begin();
}

void Apply(FakeEnv* fake,
           const std::map<std::string, std::optional<std::string>>& state) {
  for (const auto& [path, bytes] : state) {
    if (bytes) {
      fake->SetFile(path, *bytes);
    } else if (fake->HasFile(path)) {
      EXPECT_TRUE(fake->RemoveFile(path).ok());
    }
  }
}

// The states a power loss may leave the board in, once recovered: before
// the command, or after any of its changes, with the log lines of every
// change kept.
struct ChangeStates {
  std::vector<std::map<std::string, std::string>> files;
  std::vector<std::string> logs;
  int points = 0;

  // Which state `fake` is in; -1 for none.
  int Find(FakeEnv* fake) const {
    const auto board = Board(TakeSnapshot(fake));
    for (size_t i = 0; i < files.size(); ++i) {
      if (board == files[i]) return static_cast<int>(i);
    }
    return -1;
  }
};

FakeEnv* FreshBoard(FakeEnv* fake, bool external) {
  fake->now = {1993, 3, 3, 14, 5, 0};
  int32_t today;
  EXPECT_TRUE(DateToDayNumber("03-03-1993", &today));
  WriteBoard(fake, external, today);
  return fake;
}

Status RunCommand(platform::Env* env, const std::string& tail) {
  platform::FakeConsole console;
  RunContext ctx(env, &console);
  return RunMaintenance(&ctx, tail);
}

ChangeStates CleanChanges(const Scenario& scenario) {
  ChangeStates states;
  FakeEnv fake;
  FreshBoard(&fake, scenario.external);
  states.files.push_back(Board(TakeSnapshot(&fake)));
  states.logs.push_back("");
  FaultInjectionEnv env(&fake);
  env.PowerLossAt(0);
  // A change is complete when its journal is removed.
  env.observer = [&](const std::string& path, const char* op) {
    if (std::string(op) == "remove" && path == BoardFile("KESTRAVA.JNL")) {
      states.files.push_back(Board(TakeSnapshot(&fake)));
      states.logs.push_back(fake.HasFile(BoardFile("KESTRAVA.LOG"))
                                ? fake.File(BoardFile("KESTRAVA.LOG"))
                                : "");
    }
  };
  EXPECT_TRUE(RunCommand(&env, scenario.tail).ended());
  states.points = env.points();
  return states;
}

// Recovers and checks the board is in one of the states; true when it is.
bool RecoversToAState(FakeEnv* fake, const Scenario& scenario,
                      const ChangeStates& states) {
  const Status s = RecoverOnly(fake, scenario.external);
  EXPECT_TRUE(s.ok()) << s.message();
  EXPECT_FALSE(fake->HasFile(BoardFile("KESTRAVA.JNL")));
  const int found = states.Find(fake);
  EXPECT_GE(found, 0) << "the board is in none of the states before or "
                         "after a change";
  if (found < 0) return false;
  const std::string log = fake->HasFile(BoardFile("KESTRAVA.LOG"))
                              ? fake->File(BoardFile("KESTRAVA.LOG"))
                              : "";
  const size_t finished = log.find("Finished an interrupted change");
  if (finished != std::string::npos) {
    // Lines written before the change and never synced may be gone with
    // the power; the change's own lines are logged by the recovery, just
    // before the line that says it finished the change.
    const std::string& want = states.logs[found];
    const size_t last = want.rfind("\r\n", want.size() - 3);
    const std::string told =
        want.substr(last == std::string::npos ? 0 : last + 2);
    const size_t line = log.rfind("\r\n", finished);
    const size_t at = line == std::string::npos ? 0 : line + 2;
    EXPECT_TRUE(at >= told.size() &&
                log.compare(at - told.size(), told.size(), told) == 0)
        << "the log lines of a finished change are missing:\n"
        << log;
    return s.ok();
  }
  EXPECT_EQ(log.compare(0, states.logs[found].size(), states.logs[found]), 0)
      << "the log lines of a kept change are missing:\n"
      << log;
  return s.ok();
}

// A power loss at every point of the command, with the disk keeping any of
// what was not synced (torn and reordered a sector or a page at a time,
// unwritten sectors past a file's end reading as zeroes): after recovery the
// board is as before a change or as after it, never between, and a kept change
// has its log lines. Then the same with the power lost again at every point of
// the recovery.
TEST_P(FaultInjectionTest, PowerLossLeavesEachChangeWholeOrUndone) {
  using Survival = FaultInjectionEnv::Survival;
  const Scenario& scenario = GetParam();
  const ChangeStates states = CleanChanges(scenario);
  ASSERT_GT(states.points, 0);
  RecordProperty("points", states.points);
  RecordProperty("changes", static_cast<int>(states.files.size()) - 1);
  const std::vector<std::pair<Survival, uint32_t>> survivals = {
      {Survival::kDropAll, 0},  {Survival::kKeepAll, 0},
      {Survival::kTearLast, 0}, {Survival::kSome, 1},
      {Survival::kSome, 2},     {Survival::kSome, 3},
      {Survival::kPieces, 1},   {Survival::kPieces, 2},
      {Survival::kPieces, 3},   {Survival::kPieces, 4},
      {Survival::kPieces, 5},   {Survival::kPieces, 6}};
  for (int k = 1; k <= states.points; ++k) {
    for (const auto& [survival, seed] : survivals) {
      SCOPED_TRACE("power lost at point " + std::to_string(k) + ", survival " +
                   std::to_string(static_cast<int>(survival)) + "/" +
                   std::to_string(seed));
      FakeEnv fake;
      FreshBoard(&fake, scenario.external);
      FaultInjectionEnv env(&fake);
      env.PowerLossAt(k);
      RunCommand(&env, scenario.tail).IgnoreError();  // the power goes
      ASSERT_TRUE(env.crashed());
      const auto lost = env.StateAfterPowerLoss(survival, seed);
      Apply(&fake, lost);
      if (!RecoversToAState(&fake, scenario, states)) continue;
      if (survival != Survival::kDropAll && survival != Survival::kTearLast) {
        continue;
      }
      // The power lost again during the recovery.
      for (int j = 1;; ++j) {
        SCOPED_TRACE("and at point " + std::to_string(j) + " of the recovery");
        FakeEnv again;
        FreshBoard(&again, scenario.external);
        Apply(&again, lost);
        FaultInjectionEnv recovering(&again);
        recovering.PowerLossAt(j);
        {
          platform::FakeConsole console;
          RunContext ctx(&recovering, &console);
          ctx.settings.bbsDirectory = kDir;
          ctx.settings.logDirectory = kDir;
          if (scenario.external) {
            ctx.settings.extDateFile = BoardFile("KESTRAVA.DAT");
          }
          ctx.userFilePath = BoardFile("USERS.BBS");
          ctx.log = ActivityLog(&recovering, BoardFile("KESTRAVA.LOG"));
          BoardSession session(ctx);
          const Status begun = session.Begin();
          if (!recovering.crashed()) {
            EXPECT_TRUE(begun.ok()) << begun.message();
          }
        }
        if (!recovering.crashed()) break;
        Apply(&again, recovering.StateAfterPowerLoss(survival));
        RecoversToAState(&again, scenario, states);
      }
    }
  }
}

// A run killed at any write of its commit, before any recovery: a Hudson
// reader that knows nothing of the journal finds a base it can read. The
// text comes before the headers that point into it, the headers before
// the indexes, and the totals last.
TEST_P(FaultInjectionTest, AKilledCommitLeavesTheBaseInWriteOrder) {
  const Scenario& scenario = GetParam();
  const ChangeStates states = CleanChanges(scenario);
  if (states.files.size() != 2) return;  // no change, or more than one
  const auto& before = states.files[0];
  const auto& after = states.files[1];
  if (before.at("MSGINFO.BBS") == after.at("MSGINFO.BBS")) return;
  const RunResult clean =
      RunOnce(scenario.tail, scenario.external, 0, Fault::kIoError);
  for (int w = 1; w <= clean.writes; ++w) {
    SCOPED_TRACE("killed at write " + std::to_string(w));
    const RunResult run = RunOnce(scenario.tail, scenario.external, 0,
                                  Fault::kIoError, nullptr, w);
    const auto& got = run.after.files;
    const auto changed = [&](const char* name) {
      return got.at(name) != before.at(name);
    };
    const auto done = [&](const char* name) {
      return got.at(name) == after.at(name);
    };
    if (changed("MSGINFO.BBS")) {
      for (const char* name :
           {"MSGTXT.BBS", "MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS"}) {
        EXPECT_TRUE(done(name)) << name << " not whole under new totals";
      }
    }
    if (changed("MSGIDX.BBS") || changed("MSGTOIDX.BBS")) {
      EXPECT_TRUE(done("MSGHDR.BBS")) << "an index ahead of the headers";
    }
    if (changed("MSGHDR.BBS")) {
      EXPECT_TRUE(done("MSGTXT.BBS")) << "a header ahead of its text";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FaultInjectionTest,
    testing::Values(
        Scenario{"AddNewCaller", "*1 JOHN SMITH +30", false},
        Scenario{"AddNewCallerExternal", "*1 JOHN SMITH +30", true},
        Scenario{"ExtendMember", "*2 ADA LINDQVIST +30", false},
        Scenario{"ExtendMemberExternal", "*2 ADA LINDQVIST +30", true},
        Scenario{"Sweep", "UPDATE", false},
        Scenario{"SweepExternal", "UPDATE", true},
        Scenario{"SweepWithSummaryAndLedger", "UPDATE", true,
                 "SUMMARY YES\r\nLEDGER YES\r\n"},
        Scenario{"LadderSweep", "UPDATE", true,
                 "WARNDAYS 30,7,1\r\nRENEWFLAG D6,D7,D8\r\nGRACEDAYS 7\r\n"
                 "GRACEFLAG C8\r\nSUMMARY YES\r\nLEDGER YES\r\n"},
        Scenario{"AddWithLedger", "*1 JOHN SMITH +30", true, "LEDGER YES\r\n"},
        Scenario{"Report", "STATS", false},
        Scenario{"ReportExternal", "STATS", true},
        Scenario{"ReportToFileExternal", "STATSSUBONLY REPORT.TXT", true}),
    [](const testing::TestParamInfo<Scenario>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace maint

namespace maint {
namespace {

// The run lock and the message base lock, held by another process: the
// run waits a minute, counted in pauses, and gives up with nothing
// written; a lock let go in time is taken and the run does its work.
TEST(BoardLocks, WaitThenGiveUpOrGoOn) {
  struct Case {
    const char* file;
    uint64_t held_for;  // microseconds of pauses
    bool gives_up;
  };
  const Case cases[] = {
      {"USERS.BBS", UINT64_MAX, true},
      {"MSGINFO.BBS", UINT64_MAX, true},
      {"USERS.BBS", 2000000, false},
      {"MSGINFO.BBS", 59000000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.held_for));
    FakeEnv fake;
    FreshBoard(&fake, false);
    const Snapshot before = TakeSnapshot(&fake);
    fake.HoldLockElsewhere(BoardFile(c.file), c.held_for);
    platform::FakeConsole console;
    RunContext ctx(&fake, &console);
    const Status s = RunMaintenance(&ctx, "UPDATE");
    EXPECT_FALSE(fake.HasFile(BoardFile("MBUNLOCK.NOW")));
    if (c.gives_up) {
      EXPECT_EQ(s.code(), Status::Code::kBoardStopped) << s.message();
      EXPECT_EQ(ExitStatusOf(s), 3);
      EXPECT_EQ(fake.micros, 60000000u);
      EXPECT_EQ(Differences(TakeSnapshot(&fake).files, before.files), "");
    } else {
      EXPECT_TRUE(s.ended()) << s.message();
      EXPECT_NE(TakeSnapshot(&fake)["MSGHDR.BBS"], before["MSGHDR.BBS"]);
    }
  }
}

// A signal held since the sweep began: the run stops at the end of the
// first change (here before the first notice, so nothing is written) with
// 128 plus the signal's number. The black-box tests send one in the middle
// of a change.
TEST(HeldSignals, TheChangeIsCompletedFirst) {
  FakeEnv fake;
  FreshBoard(&fake, false);
  fake.pendingInterrupt = 15;
  platform::FakeConsole console;
  RunContext ctx(&fake, &console);
  const Status s = RunMaintenance(&ctx, "UPDATE");
  EXPECT_EQ(s.code(), Status::Code::kInterrupted);
  EXPECT_EQ(ExitStatusOf(s), 143);
  EXPECT_FALSE(fake.HasFile(BoardFile("KESTRAVA.JNL")));
  EXPECT_EQ(fake.File(BoardFile("MSGHDR.BBS")).size(), kHeaderSize);
}

// A run killed part way through a post leaves its journal; the next run
// puts the message base back only while it holds the base's lock, so that
// another program writing the base meanwhile is never written over. While
// the lock stays held elsewhere, nothing is put back and the journal stays.
TEST(BoardLocks, AnInterruptedPostIsUndoneUnderTheMessageBaseLock) {
  bool tried = false;
  for (int w = 1; w < 40; ++w) {
    SCOPED_TRACE("crash at write " + std::to_string(w));
    FakeEnv fake;
    FreshBoard(&fake, false);
    const Snapshot before = TakeSnapshot(&fake);
    {
      FaultInjectionEnv crashing(&fake);
      crashing.CrashAtWrite(w);
      platform::FakeConsole console;
      RunContext ctx(&crashing, &console);
      RunMaintenance(&ctx, "UPDATE").IgnoreError();  // it crashes
      if (!crashing.injected()) break;
    }
    const Snapshot crashed = TakeSnapshot(&fake);
    if (crashed["KESTRAVA.JNL"].empty() ||
        crashed["MSGINFO.BBS"] == before["MSGINFO.BBS"]) {
      continue;
    }
    tried = true;
    fake.HoldLockElsewhere(BoardFile("MSGINFO.BBS"));
    platform::FakeConsole console;
    RunContext ctx(&fake, &console);
    const Status s = RunMaintenance(&ctx, "UPDATE");
    EXPECT_EQ(ExitStatusOf(s), 3) << s.message();
    EXPECT_EQ(Differences(TakeSnapshot(&fake).files, crashed.files), "");
  }
  EXPECT_TRUE(tried);
}

}  // namespace
}  // namespace maint

namespace maint {
namespace {

// Another program's post, as a Hudson writer makes it: its text block,
// header, both index records and the totals counted up.
void PostElsewhere(FakeEnv* env, int16_t number, const std::string& text) {
  std::string& blocks =
      const_cast<std::string&>(env->File(BoardFile("MSGTXT.BBS")));
  std::string block(256, ' ');
  block[0] = static_cast<char>(text.size());
  block.replace(1, text.size(), text);
  const uint16_t first = static_cast<uint16_t>(blocks.size() / 256);
  blocks += block;
  std::string header(kHeaderSize, '\0');
  platform::EncodeFixed16(&header[0], static_cast<uint16_t>(number));
  platform::EncodeFixed16(&header[8], first);
  platform::EncodeFixed16(&header[10], 1);
  header[26] = 1;
  header.replace(
      42, 36, UserRecordBytes("Bert Okafor", 0, 0, 0, 0, 0, 0).substr(0, 36));
  const_cast<std::string&>(env->File(BoardFile("MSGHDR.BBS"))) += header;
  const_cast<std::string&>(env->File(BoardFile("MSGTOIDX.BBS"))) +=
      header.substr(42, 36);
  std::string index(3, '\x01');
  platform::EncodeFixed16(&index[0], static_cast<uint16_t>(number));
  const_cast<std::string&>(env->File(BoardFile("MSGIDX.BBS"))) += index;
  std::string& info =
      const_cast<std::string&>(env->File(BoardFile("MSGINFO.BBS")));
  platform::EncodeFixed16(&info[2], static_cast<uint16_t>(number));
  for (size_t offset : {4, 6}) {
    platform::EncodeFixed16(
        &info[offset],
        static_cast<uint16_t>(platform::DecodeFixed16(&info[offset]) + 1));
  }
}

TEST(BoardSessionPosts, EachChangeReadsTheBaseOtherWritersLeft) {
  // Two changes of one run, each of two posts; between them, with the
  // message base lock let go, another program posts message 9. The second
  // change numbers after it and writes past its records, never over them.
  FakeEnv fake;
  FreshBoard(&fake, false);
  platform::FakeConsole console;
  RunContext ctx(&fake, &console);
  SetUpSession(&ctx, false);
  MessageTemplate notice;
  notice.slots[0] = "Notice";
  notice.slots[1] = "two blocks, ";
  notice.slots[2] = "the second";
  notice.blockCount = 2;
  const std::string to =
      UserRecordBytes("John Smith", 0, 0, 0, 0, 0, 0).substr(0, 36);
  std::string other_text;
  {
    BoardSession session(ctx);
    ASSERT_TRUE(session.Begin().ok());
    ASSERT_TRUE(session.RefuseDamagedBoard({.messageBase = true}).ok());
    for (int change = 0; change < 2; ++change) {
      SCOPED_TRACE("change " + std::to_string(change + 1));
      for (int post = 0; post < 2; ++post) {
        const Status s = session.Post(to, notice);
        ASSERT_TRUE(s.ok()) << s.message();
      }
      ASSERT_TRUE(session.Commit().ok());
      if (change == 0) {
        PostElsewhere(&fake, 9, "another program's post");
        other_text = fake.File(BoardFile("MSGTXT.BBS")).substr(5 * 256);
      }
    }
  }
  // Message 1 was there; 2 and 3 the first change's, 9 the other
  // program's, 10 and 11 the second change's.
  const std::string& headers = fake.File(BoardFile("MSGHDR.BBS"));
  ASSERT_EQ(headers.size(), 6 * kHeaderSize);
  const int numbers[] = {1, 2, 3, 9, 10, 11};
  const int first_blocks[] = {0, 1, 3, 5, 6, 8};
  for (size_t h = 0; h < 6; ++h) {
    SCOPED_TRACE("header " + std::to_string(h + 1));
    EXPECT_EQ(platform::DecodeFixed16(&headers[h * kHeaderSize]), numbers[h]);
    EXPECT_EQ(platform::DecodeFixed16(&headers[h * kHeaderSize + 8]),
              first_blocks[h]);
  }
  const std::string& text = fake.File(BoardFile("MSGTXT.BBS"));
  ASSERT_EQ(text.size(), 10u * 256);
  EXPECT_EQ(text.substr(5 * 256, 256), other_text);
  EXPECT_EQ(fake.File(BoardFile("MSGIDX.BBS")).size(), 6u * 3);
  EXPECT_EQ(fake.File(BoardFile("MSGTOIDX.BBS")).size(), 6u * 36);
  const std::string& info = fake.File(BoardFile("MSGINFO.BBS"));
  EXPECT_EQ(platform::DecodeFixed16(&info[2]), 11);
  EXPECT_EQ(platform::DecodeFixed16(&info[4]), 6);
  EXPECT_EQ(platform::DecodeFixed16(&info[6]), 6);
}

// The damage checks read the files on the disk, so a change that holds
// writes they would not see is refused them; once the change is gone they
// run again.
TEST(BoardSessionChecks, AreRefusedWhileTheChangeHoldsWrites) {
  FakeEnv fake;
  FreshBoard(&fake, false);
  platform::FakeConsole console;
  RunContext ctx(&fake, &console);
  SetUpSession(&ctx, false);
  BoardSession session(ctx);
  ASSERT_TRUE(session.Begin().ok());
  ASSERT_TRUE(session.RefuseDamagedBoard({.messageBase = true}).ok());
  std::unique_ptr<platform::RandomAccessFile> users;
  ASSERT_TRUE(session.journal()->OpenHeld(ctx.userFilePath, &users).ok());
  ASSERT_TRUE(users->WriteAt(1, "Z").ok());
  const Status refused = session.RefuseDamagedBoard({});
  EXPECT_EQ(refused.message(),
            "the board's files are checked before a change writes to them");
  session.Discard();
  EXPECT_TRUE(session.RefuseDamagedBoard({.messageBase = true}).ok());
}

}  // namespace
}  // namespace maint
