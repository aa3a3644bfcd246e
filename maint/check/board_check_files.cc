// SPDX-License-Identifier: MIT
// The files part of the board check: the log, the templates, the user
// file, the journal, the date file and ALIAS.BBS, the message base.
#include <algorithm>
#include <functional>
#include <memory>

#include "board/date_file.h"
#include "board/file_names.h"
#include "board/member_file.h"
#include "board/message_base_format.h"
#include "board/message_records.h"
#include "board/user_record.h"
#include "maint/check/board_check.h"
#include "maint/check/board_check_parts.h"
#include "maint/messages/message_template.h"
#include "maint/records/board_damage.h"
#include "maint/records/ele_user_file.h"
#include "maint/records/ledger.h"
#include "maint/records/user_file.h"
#include "maint/session/board_session.h"
#include "maint/sweep/reminder_ladder.h"
#include "platform/status.h"
#include "platform/working_directory.h"

namespace maint {

using board::MessageBaseFile;

using board::kMessageBaseFiles;
using board::kMessageBaseNames;
using board::kMessageBaseRecordSizes;
using board::kMsgHdr;
using board::kMsgInfo;
using board::kMsgTxt;
namespace check {

namespace {

using board::kMaxMessages;
using board::kSubjectPlaces;
using board::kUserRecordSize;
using platform::FileFacts;
using platform::Status;

// Widened to 64 bits to match the block count it is compared with and subtracted from in
// CheckMessageBaseFiles.
constexpr uint64_t kMaxTextBlocks = board::kMaxTextBlock;

// What a command does with the file: kRead has ShowFile ask only whether this user can read it,
// kReadWrite also whether this user and the nightly account can write it.
enum class Use { kRead, kReadWrite };

// One line for a file a command uses; false (and a problem) when it is not
// there as it must be.
using Details = std::function<std::string(const FileFacts&)>;

// For files with nothing to add: on an empty string ShowFile leaves out the comma too.
std::string NoDetails(const FileFacts&) { return ""; }

// The nightly sweep runs as the owner of the board's directory, where
// KESTRAVA.CTL lies (the packaged service starts it so): a file it must
// write that the account may not write stops it, whoever runs the check.
// `path` is the file, `facts` those of the file or, for a file not there
// yet, of the directory it is created in.
void CheckNightlyAccess(platform::Env* env, CheckReport* report,
                        const std::string& path, const FileFacts& facts,
                        bool directory) {
  // The owner of "." stands for the nightly account. When the lookup fails or the owner is not
  // known there is no account to judge by, and nothing is said.
  FileFacts board;
  if (!env->LookUpFile(".", &board).ok() || !board.ownerKnown) return;
  const uint32_t nightly = board.owner;
  // When the check runs as that same account, the `writable` tests of the callers have already
  // answered for it, so a second line would repeat them.
  if (nightly == env->RunAccount() || env->AccountMayWrite(nightly, facts)) {
    return;
  }
  const std::string owner = env->AccountName(nightly);
  // The same place is named in the complaint and in the chown command: the directory for a file
  // still to be created, otherwise the file itself.
  const std::string where =
      directory ? platform::HostDirectoryOf(path) : platform::HostPathOf(path);
  report->Problem(
      path + ": " + (directory ? "its directory " + where + " is " : "") +
      OwnerAndMode(env, facts) + ": the nightly sweep, run as " + owner +
      " (the owner of the board's directory), cannot write it; sudo chown " +
      owner + ":" + env->GroupName(board.group) + " " + where);
}

// True means a regular file is there, even if a problem with reading or writing it was reported.
// False covers a failed lookup, a missing file and one of another kind; a caller that must tell
// these apart looks at `facts->exists` afterwards.
bool ShowFile(platform::Env* env, CheckReport* report, const std::string& path,
              bool required, Use use, const Details& details,
              FileFacts* facts) {
  Status looked = env->LookUpFile(path, facts);
  if (!looked.ok()) {
    report->Problem(looked.message());
    return false;
  }
  // A missing file that is not required passes without a line: what its absence means differs per
  // file, so the caller says it.
  if (!facts->exists) {
    if (required) report->Problem(path + ": not found");
    return false;
  }
  if (!facts->regular) {
    report->Problem(path + ": " + facts->kind + ", not a regular file");
    return false;
  }
  std::string line = path;
  if (facts->hostPath != path) line += ", found at " + facts->hostPath;
  const std::string more = details(*facts);
  if (!more.empty()) line += ", " + more;
  report->Info(line);
  if (!facts->readable) report->Problem(path + ": not readable by this user");
  // The two tests exclude each other, so a file that this user cannot write gets one line about
  // writing, not a second one about the nightly account.
  if (use == Use::kReadWrite && !facts->writable) {
    report->Problem(path + ": not writable by this user");
  } else if (use == Use::kReadWrite) {
    CheckNightlyAccess(env, report, path, *facts, false);
  }
  return true;
}

// The log need not exist, as the first run creates it. When it is missing the question moves to
// its directory, which must then be there and be writable.
void CheckLog(platform::Env* env, const Settings& settings,
              CheckReport* report) {
  const std::string path = settings.logDirectory + board::kLogFileName;
  FileFacts facts;
  if (ShowFile(
          env, report, path, false, Use::kReadWrite,
          [](const FileFacts&) { return std::string("appended to"); },
          &facts)) {
    return;
  }
  // Something that exists under the log's name but is no regular file has been reported by
  // ShowFile; looking at the directory would add nothing.
  if (facts.exists) return;
  // An empty setting means the current directory, which can be looked up only as ".". The path
  // itself is plain concatenation, so a directory that is given must end in its separator.
  const std::string directory =
      settings.logDirectory.empty() ? "." : settings.logDirectory;
  FileFacts dir;
  Status looked = env->LookUpFile(directory, &dir);
  if (!looked.ok()) {
    report->Problem(looked.message());
  } else if (!dir.exists || dir.regular) {
    report->Problem(path + ": its directory " + directory +
                    " does not exist: every command stops");
  } else if (!dir.writable) {
    report->Problem(path + ": its directory " + directory +
                    " is not writable by this user: every command stops");
  } else {
    report->Info(path + ": not there yet; the first run begins it");
    // There is no log to judge yet, so the nightly account is held against the directory, and the
    // chown it may suggest names the directory.
    CheckNightlyAccess(env, report, path, dir, true);
  }
}

// With LEDGER YES, every change of a membership appends to the ledger
// beside the log, and a change that cannot write it is not made.
void CheckLedger(platform::Env* env, const Settings& settings,
                 CheckReport* report) {
  const std::string path = LedgerPath(settings);
  FileFacts facts;
  // Without LEDGER YES nothing is written to the ledger, so its access rights do not matter; only
  // a ledger left from before is mentioned, as its lines have stopped growing.
  if (!settings.ledger) {
    Status looked = env->LookUpFile(path, &facts);
    if (looked.ok() && facts.exists) {
      report->Info(path +
                   ": kept, but LEDGER YES is not set: no line is "
                   "added to it");
    }
    return;
  }
  // The second test catches a ledger that exists but is no regular file: ShowFile has reported it,
  // and "not there yet" would be untrue.
  if (ShowFile(
          env, report, path, false, Use::kReadWrite,
          [](const FileFacts&) { return std::string("the ledger"); }, &facts) ||
      facts.exists) {
    return;
  }
  report->Info(path +
               ": not there yet; the first change of a membership "
               "begins it");
}

// Every change is first written to the rollback journal beside USERS.BBS.
// A journal that is there was left by a run that was stopped part way: the
// check says what the next command does with it, and what the sysop does
// with one that every command refuses.
void CheckJournal(platform::Env* env, const Settings& settings,
                  CheckReport* report) {
  // Three things are looked at in turn: a journal set aside earlier, a journal waiting to be dealt
  // with, and the directory in which the next one is created.
  const std::string path = settings.bbsDirectory + board::kJournalFileName;
  const std::string bad = settings.bbsDirectory + board::kBadJournalFileName;
  FileFacts facts;
  Status looked = env->LookUpFile(bad, &facts);
  // A link is refused whatever it leads to, even a regular file, and is named as a link before its
  // kind is considered. The advice differs too: such a thing is simply removed, where a real
  // journal set aside calls for a check of the board's files first.
  if (looked.ok() && facts.exists && (facts.link || !facts.regular)) {
    report->Problem(bad + ": " +
                    (facts.link ? std::string("a symbolic link") : facts.kind) +
                    ", not a journal set aside by this program; every "
                    "command stops while it is there: remove it");
  } else if (looked.ok() && facts.exists) {
    report->Problem(
        bad +
        ": a journal that was damaged or not written by this program, "
        "set aside unapplied; every command stops while it is there. Check "
        "the board's files (restore them from a backup if the message base "
        "or USERS.BBS is damaged), then remove " +
        bad);
  }
  looked = env->LookUpFile(path, &facts);
  if (!looked.ok()) {
    report->Problem(looked.message());
    return;
  }
  if (facts.exists) {
    // Examine only gives its verdict here. The branches follow one rule: a journal the next
    // command settles by itself (kUndo, kFinish, kCommitted, kCutShort) is information, while one
    // that makes commands stop (kChangedSince, kNotThisBoard, kPlanted, kBad) is a problem.
    platform::Journal::Verdict verdict;
    const std::string user_file = settings.bbsDirectory + board::kUserFileName;
    looked = platform::Journal::Examine(
        env, path, JournaledFiles(settings, user_file), &verdict,
        FixedLengthFiles(settings, user_file),
        {settings.bbsDirectory + kMessageInfoFileName});
    using Verdict = platform::Journal::Verdict;
    // The verdict means something only when Examine succeeded, so its failure has to be the first
    // branch.
    if (!looked.ok()) {
      report->Problem(looked.message());
    } else if (verdict.kind == Verdict::kUndo) {
      report->Info(path +
                   ": left by a run that was stopped part way; the "
                   "next command first undoes the change it records");
    } else if (verdict.kind == Verdict::kFinish) {
      report->Info(path +
                   ": left by a run that was stopped part way, and another "
                   "program has since built on its change; the next command "
                   "finishes the change from it, keeping that program's work");
    } else if (verdict.kind == Verdict::kCommitted ||
               verdict.kind == Verdict::kCutShort) {
      report->Info(path +
                   ": left by a run that was stopped once its change "
                   "was complete (or before it began); the next command "
                   "keeps the files as they are and removes it");
    } else if (verdict.kind == Verdict::kChangedSince) {
      report->Problem(
          path +
          ": records a change that was stopped part way, but another "
          "program has since changed " +
          verdict.file + " (it " + verdict.detail +
          "), so it is neither undone nor finished: every command stops. "
          "Restore " +
          verdict.file +
          " from a backup, or run kestrava --recover undo (or finish): it "
          "puts back (or finishes) what is still the change's, leaves what "
          "the other program wrote, and says per file what it did");
    } else if (verdict.kind == Verdict::kNotThisBoard) {
      report->Problem(
          path + ": records a change to " + verdict.file + " (" +
          verdict.detail +
          "), which is none of this board's files (a "
          "journal copied from another board?): every command stops until "
          "it is removed");
    } else if (verdict.kind == Verdict::kPlanted) {
      report->Problem(path + ": " + verdict.detail +
                      ", not a journal of this program: every command "
                      "stops while it is there; remove it");
    } else if (verdict.kind == Verdict::kBad) {
      report->Problem(path +
                      ": damaged or not written by this program; "
                      "the next command sets it aside as " +
                      bad + " and stops");
    }
  }
  // This is asked whether or not a journal is there now, because each change first creates one in
  // this directory: a writable USERS.BBS is not enough.
  const std::string directory =
      settings.bbsDirectory.empty() ? "." : settings.bbsDirectory;
  FileFacts dir;
  looked = env->LookUpFile(directory, &dir);
  if (!looked.ok()) {
    report->Problem(looked.message());
  } else if (dir.exists && !dir.regular && !dir.writable) {
    report->Problem(path + ": its directory " + directory +
                    " is not writable by this user: every command that "
                    "writes stops");
  } else if (dir.exists && !dir.regular) {
    CheckNightlyAccess(env, report, path, dir, true);
  }
}

// Shows one notice template with its subject and length, loading it with LoadTemplate.
// `when_missing` says what happens instead of the notice; it is used only for a template that is
// not required.
void CheckTemplate(platform::Env* env, const std::string& name, bool required,
                   const std::string& when_missing, CheckReport* report) {
  FileFacts facts;
  Status looked = env->LookUpFile(name, &facts);
  // A required template that is missing, and a lookup that failed, both fall through to ShowFile,
  // which looks again and reports them.
  if (looked.ok() && !facts.exists && !required) {
    report->Info(name + ": none; " + when_missing);
    return;
  }
  if (!ShowFile(env, report, name, required, Use::kRead, NoDetails, &facts)) {
    return;
  }
  // An empty file is caught before it is loaded, so that it gets this one plain problem and no
  // lines about its subject and blocks.
  if (facts.size == 0) {
    report->Problem(name + ": empty: the notice has no subject and no text");
    return;
  }
  MessageTemplate tmpl;
  Status loaded = LoadTemplate(env, name, &tmpl);
  if (!loaded.ok()) {
    report->Problem(loaded.message());
    return;
  }
  // Slot 0 of a loaded template is its subject.
  const std::string& subject = tmpl.slots[0];
  std::string text = "    subject " + Quoted(subject.substr(0, kSubjectPlaces));
  // A subject of 80 characters is shown cut, with "(cut to 72 of its 80 characters)". The 72 is
  // written out in the text, so it has to be changed along with kSubjectPlaces.
  if (subject.size() > kSubjectPlaces) {
    text +=
        " (cut to 72 of its " + std::to_string(subject.size()) + " characters)";
  }
  if (subject.empty()) text = "    no subject";
  report->Info(
      text + ", " + Plural(tmpl.blockCount, "text block", "text blocks"), "");
  // A template that is too long is still posted in part, so its subject and blocks are shown first
  // and the problem says how many lines get through.
  if (tmpl.cut) {
    report->Problem(name +
                    ": longer than a notice holds (50 blocks of 255 "
                    "characters with the tear line): only its first " +
                    Plural(tmpl.lineCount, "text line is", "text lines are") +
                    " posted");
  }
}

void CheckTemplates(platform::Env* env, const Settings& settings,
                    CheckReport* report) {
  // These two are required, so a missing one is a problem. The templates after them are optional,
  // and each passes the words for what is done without it.
  CheckTemplate(env, "Warning.msg", true, "", report);
  CheckTemplate(env, "Expired.msg", true, "", report);
  // The ladder's own notices: each stage's where there are stages (or
  // where the one warning's file is there), Grace.msg with days of grace.
  for (const ReminderStage& stage : ReminderStages(settings)) {
    const std::string name = StageTemplateName(stage.days);
    FileFacts facts;
    const bool there = env->LookUpFile(name, &facts).ok() && facts.exists;
    // A board without stages still has one warning here. Its own template is mentioned only when
    // it exists, so that a board that uses Warning.msg alone is not told of a file it never
    // needed.
    if (HasReminderStages(settings) || there) {
      CheckTemplate(env, name, false,
                    "the stage of " + std::to_string(stage.days) +
                        (stage.days == 1 ? " day" : " days") +
                        " posts Warning.msg",
                    report);
    }
  }
  if (settings.graceDays > 0) {
    CheckTemplate(env, kGraceTemplateName, false,
                  "the grace begins without a notice", report);
  }
  // Looked up ahead of the level templates because their wording depends on it: with no
  // Subscrb3.msg the line says "level 3 posts Subscrb0.msg" when that file is there, and "level 3
  // posts no notice" when it is not.
  FileFacts level0;
  const bool has_level0 =
      env->LookUpFile("Subscrb0.msg", &level0).ok() && level0.exists;
  CheckTemplate(env, "Subscrb0.msg", false,
                "a level without a notice of its own posts nothing", report);
  for (int level = 1; level <= board::kPaidLevels; ++level) {
    const std::string digit = std::to_string(level);
    CheckTemplate(env, "Subscrb" + digit + ".msg", false,
                  has_level0 ? "level " + digit + " posts Subscrb0.msg"
                             : "level " + digit + " posts no notice",
                  report);
  }
}

// Works in two halves: InspectMessageBase gathers the findings and the shape of the base while the
// lock is held, and everything after the release is written from these two, apart from the fresh
// lookup ShowFile makes of each file.
void CheckMessageBaseFiles(platform::Env* env, const Settings& settings,
                           CheckReport* report) {
  const std::string& directory = settings.bbsDirectory;
  Findings findings;
  MessageBaseShape shape;
  // Read under the message base lock, as a post reads it, so that another
  // writer half way through a post is not taken for damage; the report is
  // written once the lock is let go.
  std::unique_ptr<platform::FileLock> lock;
  const std::string info_path = directory + kMessageBaseNames[kMsgInfo];
  const std::string seconds = std::to_string(LockWaitSeconds());
  // The callback tells the sysop why the check seems to hang; it speaks while the lock is still
  // another program's.
  Status s = WaitForMessageBaseLock(
      env, info_path,
      [&] {
        report->Info("the message base is in use; waiting up to " + seconds +
                     " seconds to read it");
      },
      &lock);
  // A lock that cannot be taken at all (a MSGINFO.BBS this user may only
  // read; its own problem line says so) leaves the base read without it.
  const bool kept_elsewhere = s.ok() && !lock && env->FileExists(info_path);
  // The status of the lock is overwritten here, so whatever depends on it has to be worked out
  // above this line.
  s = InspectMessageBase(env, directory, &findings, &shape);
  lock.reset();
  // An OK status without a lock means the wait ran out. The base was read all the same, so this
  // line comes ahead of the findings: some of them may be no more than the other program's
  // half-written post.
  if (kept_elsewhere) {
    report->Problem("another program kept the message base " + info_path +
                    " locked for " + seconds +
                    " seconds: it was read while that program may be "
                    "writing it");
  }
  // Without an inspection there is no shape to describe, so the lines per file and the room left
  // are skipped as well.
  if (!s.ok()) {
    report->Problem(s.message());
    return;
  }
  for (int f = 0; f < kMessageBaseFiles; ++f) {
    const std::string path = directory + kMessageBaseNames[f];
    std::string details;
    // A file that is not there keeps empty details; ShowFile below reports it as not found.
    if (shape.present[f]) {
      const uint64_t n = shape.Records(static_cast<MessageBaseFile>(f));
      switch (f) {
        case kMsgInfo:
          // The counters are fields of one whole record, so a shorter MSGINFO.BBS gets its line
          // without them.
          if (shape.info.size() >= kMessageBaseRecordSizes[kMsgInfo]) {
            const board::MessageInfo info(shape.info);
            // The counters are 16 bits wide and would show as negative above 32767. Cast to
            // unsigned, a damaged value held as -25536 is shown as 40000, the number a reader
            // would find in the file.
            details = "highest message number " +
                      std::to_string(static_cast<uint16_t>(info.highest())) +
                      ", " +
                      Plural(static_cast<uint16_t>(info.total()), "message",
                             "messages") +
                      ", " +
                      std::to_string(static_cast<uint16_t>(
                          info.boardCount(settings.noticeBoard))) +
                      " on board " + std::to_string(settings.noticeBoard);
          }
          break;
        case kMsgTxt:
          details = Plural(n, "text block", "text blocks");
          break;
        case kMsgHdr:
          details = Plural(n, "header", "headers");
          break;
        default:
          details = Plural(n, "record", "records");
      }
    }
    FileFacts facts;
    ShowFile(
        env, report, path, true, Use::kReadWrite,
        [&details](const FileFacts&) { return details; }, &facts);
  }
  ShowFindings(findings, report);
  // Counts taken from a damaged base would promise room that is not there, so any finding ends the
  // section. The second test makes sure that MessageInfo below has a whole record to read.
  if (!findings.empty() ||
      shape.info.size() < kMessageBaseRecordSizes[kMsgInfo]) {
    return;
  }
  // Room left: each of the totals and the header count stops at 32767,
  // and a message's first text block must be at most 65535.
  int64_t room = kMaxMessages - static_cast<int64_t>(shape.Records(kMsgHdr));
  const board::MessageInfo info(shape.info);
  // The tightest limit decides. With 32000 headers, a highest number of 32700, 31000 messages and
  // 500 on the notice board, the highest number leaves the least: 32767 - 32700 = 67 more
  // messages.
  for (int16_t used :
       {info.highest(), info.total(), info.boardCount(settings.noticeBoard)}) {
    room = std::min<int64_t>(room, kMaxMessages - used);
  }
  const uint64_t blocks = shape.Records(kMsgTxt);
  // The numbers are unsigned: a base already past the limit would wrap round to an enormous number
  // of blocks left, so it is set to 0 before any subtraction.
  const uint64_t blocks_left =
      blocks > kMaxTextBlocks ? 0 : kMaxTextBlocks - blocks;
  report->Info("room for " + Plural(room, "more message", "more messages") +
               " and about " +
               Plural(blocks_left, "more text block", "more text blocks") +
               " (a base holds at most 32767 messages and 65535 blocks)");
  // A notice takes a message as well as text blocks, so either limit alone fills the base.
  if (room <= 0 || blocks_left == 0) {
    report->Problem("the message base is full: no notice can be posted");
  }
}

}  // namespace

namespace {

// The files of the RemoteAccess 2 family beside USERS.BBS: kestrava's
// own dates, who is on line, and the notice area's kind.
void CheckEleFiles(platform::Env* env, const Settings& settings,
                   CheckReport* report) {
  const std::string dir = settings.bbsDirectory;
  uint64_t size = 0;
  const std::string members = dir + board::member::kFileName;
  if (env->FileExists(members) && env->FileSize(members, &size).ok()) {
    // The division counts whole records only, and the test below reports what is left over: a file
    // of 100 bytes is shown as 2 members' dates and then as a problem, as 20 bytes remain.
    report->Info(members + ", " +
                 Plural(static_cast<int64_t>(size / board::member::kRecordSize),
                        "member's date", "members' dates") +
                 " kept by name");
    if (size % board::member::kRecordSize != 0) {
      report->Problem(members + ": its " + std::to_string(size) +
                      " bytes are not a whole number of 40-byte records");
    }
  } else {
    report->Info(members + ": none yet (the first grant makes it)");
  }
  // Someone being on line is information, not a problem: it holds up only that caller's own record
  // and does not stop UPDATE.
  const auto on_line = CallersOnLine(env, dir + board::ele::useron::kFileName);
  for (const auto& [name, node] : on_line) {
    report->Info(name + " is on line at node " + std::to_string(node) +
                 ": UPDATE passes the caller over, a grant is refused");
  }
  // An empty string means the notice area is as it should be.
  const std::string area = EleNoticeAreaProblem(env, settings);
  if (!area.empty()) {
    report->Problem(area + "; UPDATE and the grants refuse to run");
  }
}

}  // namespace

// Besides its report this fills `files`, from which CheckCallers later works: the paths, sizes and
// dates found here decide what it reads. It must therefore run first, with the settings already
// read from the control file.
void CheckFiles(platform::Env* env, const Settings& settings,
                CheckReport* report, BoardFiles* files) {
  report->Heading("Files");
  CheckLog(env, settings, report);
  CheckLedger(env, settings, report);
  CheckTemplates(env, settings, report);

  files->userPath = settings.bbsDirectory + board::kUserFileName;
  const std::string& user_path = files->userPath;
  const bool external = !settings.extDateFile.empty();
  FileFacts& user_facts = files->userFacts;
  // The size of a record depends on the host, so the count shown does too.
  files->usersThere = ShowFile(
      env, report, user_path, true, Use::kReadWrite,
      [&settings](const FileFacts& f) {
        return Plural(
            settings.host == Host::kEleBbs
                ? static_cast<int64_t>(f.size / board::ele::kUserRecordSize)
                : board::UserRecordCount(f.size),
            "record", "records");
      },
      &user_facts);
  const bool ele = settings.host == Host::kEleBbs;
  const std::string foreign =
      ele ? EleUserFileProblem(settings, user_path, user_facts.size)
          : ForeignUserFileProblem(env, user_path, user_facts.size);
  // The EleBBS files are shown even if the user file turns out to be foreign just below, as they
  // do not depend on its records.
  if (ele && files->usersThere) CheckEleFiles(env, settings, report);
  if (files->usersThere && !foreign.empty()) {
    // Its callers are not read: as 158-byte records they would be garbage.
    report->Problem(foreign);
    // With this cleared, CheckCallers does nothing at all: the survey, the date file and ALIAS.BBS
    // comparisons and the callers' report each test it.
    files->usersThere = false;
  } else if (files->usersThere && !ele &&
             user_facts.size % kUserRecordSize != 0) {
    // The record count shown above leaves out a part record at the end, so the leftover bytes are
    // reported here. Unlike a foreign file, this one is still surveyed.
    report->Problem(user_path + ": its " + std::to_string(user_facts.size) +
                    " bytes are not a whole number of 158-byte records");
  }
  CheckJournal(env, settings, report);

  if (external) {
    files->datesThere = ShowFile(
        env, report, settings.extDateFile, true, Use::kReadWrite,
        [](const FileFacts& f) {
          return Plural(f.size / board::kDateRecordSize, "date", "dates");
        },
        &files->dateFacts);
    files->aliasThere = ShowFile(
        env, report, settings.bbsDirectory + board::kAliasFileName, true,
        Use::kReadWrite,
        [](const FileFacts& f) {
          // Slots are counted from 1, so the next new slot is one more than the number of records:
          // a next slot of 11 is shown as "10 records, the next new slot 11".
          const int64_t next = board::NextDateSlot(f.size);
          return Plural(next - 1, "record", "records") +
                 ", the next new slot " + std::to_string(next);
        },
        &files->aliasFacts);
    // The dates are kept in memory for the sweep forecast. SurveyRecord counts a caller whose slot
    // lies past the end of what was read as having no date, so a short date file needs no special
    // case here.
    if (files->datesThere) {
      // No slot can lie beyond 32767: nothing past its date is read.
      Status s = ReadAtMost(env, settings.extDateFile, 0,
                            board::kMaxDateSlot * board::kDateRecordSize,
                            &files->dates);
      if (!s.ok()) report->Problem(s.message());
    }
  } else {
    report->Info("KESTRAVA.DAT and ALIAS.BBS: not used (no EXTDATEDIR)");
  }

  // This may wait for the lock on the message base, and by then the other files have been
  // reported.
  CheckMessageBaseFiles(env, settings, report);
}

}  // namespace check
}  // namespace maint
