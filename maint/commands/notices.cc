// SPDX-License-Identifier: MIT
#include "maint/commands/notices.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "board/ascii_upper.h"
#include "board/file_names.h"
#include "board/message_base_format.h"
#include "maint/config/control_file.h"
#include "maint/messages/message_template.h"
#include "maint/session/board_session.h"
#include "platform/working_directory.h"

namespace maint {

using board::MessageHeader;
using platform::Status;

namespace {

// The tear line and the line end before it may lie across two blocks.
constexpr int kClosingBlocks = 2;

// The notice's fields are copied out of the header for the list and the rows; the header itself is
// kept because ShowText takes the sender from it. `text` stays empty in a list.
struct FoundNotice {
  PostedNotice notice;
  MessageHeader header;
  std::string text;  // the whole text, of the notice --text asks for
};

// Widens with blanks and never cuts: "To" at width 7 gains five blanks, while a text already
// longer than `width` comes back unchanged.
std::string Padded(std::string text, size_t width) {
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

// The notices of the base, in the order of MSGHDR.BBS, read under the
// message base lock so that a post half done is never read; the notice
// numbered `text_number` with its whole text.
Status ReadNotices(platform::Env* env, const Settings& settings,
                   int text_number, std::vector<FoundNotice>* found) {
  const std::string& dir = settings.bbsDirectory;
  const std::string info_path = dir + board::kMessageBaseNames[board::kMsgInfo];
  const std::string header_path =
      dir + board::kMessageBaseNames[board::kMsgHdr];
  const std::string text_path = dir + board::kMessageBaseNames[board::kMsgTxt];
  for (const std::string& path : {header_path, text_path}) {
    if (!env->FileExists(path)) {
      return Status::BoardStopped(platform::HostPathOf(path) + " not found");
    }
  }
  const std::string seconds = std::to_string(LockWaitSeconds());
  std::unique_ptr<platform::FileLock> lock;
  // The waiting message goes to stderr, which keeps it out of rows that may be on standard output.
  RETURN_IF_ERROR(WaitForMessageBaseLock(
      env, info_path,
      [&] {
        std::fputs(("kestrava: the message base is in use; waiting up to " +
                    seconds + " seconds to read it\n")
                       .c_str(),
                   stderr);
      },
      &lock));
  // An empty `lock` alone does not stop the run. It means a timeout only while the info file
  // exists; without that file there is nothing to lock, and the reading goes on unlocked.
  if (!lock && env->FileExists(info_path)) {
    return Status::BoardStopped("another program kept the message base " +
                                info_path + " locked for " + seconds +
                                " seconds; nothing was read");
  }
  std::string headers;
  RETURN_IF_ERROR(env->ReadWholeFile(header_path, &headers));
  std::unique_ptr<platform::RandomAccessFile> text_file;
  RETURN_IF_ERROR(env->OpenRandomAccess(
      text_path, platform::AccessMode::kReadOnly, &text_file));
  // Cut to the places a header has for a name, since a longer SYSOPNAME could otherwise match no
  // stored sender.
  const std::string sysop =
      settings.sysopName.substr(0, MessageHeader::kNamePlaces);
  Status read;
  std::string text_end;
  // Steps through whole records only, so a partial record at the end of the file is passed over.
  // The first failed read ends the loop through `read.ok()`.
  for (size_t at = 0;
       read.ok() && at + board::kHeaderRecordSize <= headers.size();
       at += board::kHeaderRecordSize) {
    FoundNotice f{
        {}, MessageHeader(headers.substr(at, board::kHeaderRecordSize)), {}};
    const MessageHeader& h = f.header;
    // What the header alone rules out needs no text.
    if (h.deleted() || h.board() != settings.noticeBoard ||
        h.whoFrom() != sysop) {
      continue;
    }
    read = ReadMessageText(text_file.get(), h, kClosingBlocks, &text_end);
    // After a failed read this `continue` leads to the loop's condition, which stops there; the
    // status is returned once the text file is closed.
    if (!read.ok() || !IsNotice(h, text_end, settings)) continue;
    f.notice.number = h.number();
    f.notice.date = h.postDate();
    f.notice.time = h.postTime();
    // The field's first byte is its length and the name starts at 1. The cast keeps a byte above
    // 127 from turning negative, and the minimum holds a damaged length to the field: 10 takes ten
    // characters, 200 takes kNamePlaces.
    f.notice.to = h.whoToField().substr(
        1, std::min<size_t>(static_cast<uint8_t>(h.whoToField()[0]),
                            MessageHeader::kNamePlaces));
    f.notice.subject = h.subject();
    f.notice.received = h.received();
    // A second read, with 0 for all blocks, because `text_end` holds just the closing ones. In a
    // list the number is 0 and no whole text is read.
    if (text_number != 0 && f.notice.number == text_number) {
      read = ReadMessageText(text_file.get(), h, 0, &f.text);
    }
    found->push_back(std::move(f));
  }
  // Closed before either status is looked at, so a failed read closes the file too; the read's
  // failure is reported ahead of the close's.
  Status closed = text_file->Close();
  RETURN_IF_ERROR(read);
  return closed;
}

void ShowList(platform::Console* console,
              const std::vector<const FoundNotice*>& listed, int board) {
  if (listed.empty()) {
    console->Write("(no notices on board " + std::to_string(board) + ")\n");
    return;
  }
  std::vector<std::vector<std::string>> rows = {
      {"Number", "Posted", "To", "Subject", "Read"}};
  for (const FoundNotice* f : listed) {
    const PostedNotice& n = f->notice;
    rows.push_back({std::to_string(n.number), n.date + " " + n.time, n.to,
                    n.subject, n.received ? "yes" : "no"});
  }
  std::vector<size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      // One CP437 character is one byte, so the byte count is the width on the screen. The
      // headings are row 0 and count as well: a column is at least as wide as its heading.
      widths[c] = std::max(widths[c], row[c].size());
    }
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      // Two blanks part the columns, so "Number" over shorter numbers fills 8 places. The last
      // column is not padded, which leaves no blanks at the line's end.
      line += c + 1 < row.size() ? Padded(row[c], widths[c] + 2) : row[c];
    }
    // The names and subjects are CP437 as stored; the console converts
    // them, and shows a control code as its glyph.
    console->WriteUntrusted(line);
    console->Write("\n");
  }
}

// Unlike the screen list, names and subjects are converted here, before the writer gets them. An
// empty list still passes through Begin and End, so it yields whatever the format writes around no
// rows.
std::string RowsText(const std::vector<const FoundNotice*>& listed,
                     DataFormat format) {
  DataWriter writer(format,
                    {"number", "date", "time", "to", "subject", "read"});
  std::string out;
  writer.Begin(&out);
  for (const FoundNotice* f : listed) {
    const PostedNotice& n = f->notice;
    writer.Row(
        {DataValue::Number(n.number), DataValue::Text(n.date),
         DataValue::Text(n.time), DataValue::Text(NameUtf8(n.to)),
         DataValue::Text(NameUtf8(n.subject)), DataValue::Flag(n.received)},
        &out);
  }
  writer.End(&out);
  return out;
}

void ShowText(platform::Console* console, const Settings& settings,
              const FoundNotice& f) {
  const PostedNotice& n = f.notice;
  for (const std::string& line :
       {"Message " + std::to_string(n.number) + " of board " +
            std::to_string(settings.noticeBoard) + ", " + n.date + " " +
            n.time + (n.received ? ", read" : ", not read yet"),
        "From: " + f.header.whoFrom(), "To:   " + n.to, "Subj: " + n.subject,
        std::string()}) {
    console->WriteUntrusted(line);
    console->Write("\n");
  }
  for (const std::string& line : MessageLines(f.text)) {
    console->WriteUntrusted(line);
    console->Write("\n");
  }
}

}  // namespace

bool IsNotice(const MessageHeader& header, const std::string& text_end,
              const Settings& settings) {
  const std::string closing = NoticeClosingText();
  // The size is tested before the subtraction: with a shorter text the unsigned difference would
  // wrap and `compare` would throw. For a closing of 33 characters and a `text_end` of 40, the
  // comparison starts at 7.
  return !header.deleted() && header.board() == settings.noticeBoard &&
         header.whoFrom() ==
             settings.sysopName.substr(0, MessageHeader::kNamePlaces) &&
         text_end.size() >= closing.size() &&
         text_end.compare(text_end.size() - closing.size(), closing.size(),
                          closing) == 0;
}

Status ReadMessageText(platform::RandomAccessFile* text_file,
                       const MessageHeader& header, int last_blocks,
                       std::string* text) {
  // Cleared first because ReadNotices reuses one string for all messages; a message without blocks
  // must not show the ending of the one before.
  text->clear();
  const int64_t count = header.blockCount();
  if (count <= 0) return Status::OK();
  int64_t first = header.firstBlock();
  int64_t blocks = count;
  // Skips to the tail: first block 100, count 7 and `last_blocks` 2 read blocks 105 and 106. A
  // message with fewer blocks is read whole.
  if (last_blocks > 0 && blocks > last_blocks) {
    first += blocks - last_blocks;
    blocks = last_blocks;
  }
  std::string bytes;
  RETURN_IF_ERROR(text_file->ReadAt(
      static_cast<uint64_t>(first) * board::kTextRecordSize,
      static_cast<size_t>(blocks) * board::kTextRecordSize, &bytes));
  // A block the file does not hold whole is no text of this message.
  for (size_t at = 0; at + board::kTextRecordSize <= bytes.size();
       at += board::kTextRecordSize) {
    // Each block begins with the count of its used characters. A count beyond the block is held to
    // what follows that byte, so the append stays inside this block.
    const size_t used = std::min<size_t>(static_cast<uint8_t>(bytes[at]),
                                         board::kTextRecordSize - 1);
    text->append(bytes, at + 1, used);
  }
  return Status::OK();
}

// Starts with one open line, and each line end opens another. "A", CR LF, "B", CR LF gives A, B
// and an empty third line, which is dropped below.
std::vector<std::string> MessageLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  // Drops just the one line opened by the final line end, so blank lines before it stay. An empty
  // text gives no lines at all.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

Status CheckNoticeNumber(const std::string& word) {
  // Five digits at most, so `stoi` cannot overflow or throw. "32768" passes here and fails the
  // range below; "-5", "" and "000007" become 0 and are refused, while "00007" is accepted as 7.
  const bool digits = !word.empty() && word.size() <= 5 &&
                      std::all_of(word.begin(), word.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  const int value = digits ? std::stoi(word) : 0;
  return value >= 1 && value <= board::kMaxMessages
             ? Status::OK()
             : Status::Refused("is a message number, 1 to 32767");
}

Status ShowNotices(platform::Env* env, platform::Console* console,
                   const std::string& name, int text_number, bool rows,
                   DataFormat format) {
  Settings settings;
  RETURN_IF_ERROR(ReadBoardControlFile(env, &settings));
  std::vector<FoundNotice> found;
  RETURN_IF_ERROR(ReadNotices(env, settings, text_number, &found));
  const std::string board_text =
      "board " + std::to_string(settings.noticeBoard);
  // Newest first: the highest number first, whatever the headers' order.
  std::vector<const FoundNotice*> listed;
  // `listed` points into `found`, which must not grow or be reordered from here on. Only the
  // stored name is raised to upper case; `name` must arrive that way.
  for (const FoundNotice& f : found) {
    if (text_number != 0 && f.notice.number != text_number) continue;
    if (!name.empty() && board::AsciiUpper(f.notice.to) != name) continue;
    listed.push_back(&f);
  }
  // Stable, so notices sharing a number keep the order of their headers, and `front()` below shows
  // the earliest of them.
  std::stable_sort(listed.begin(), listed.end(),
                   [](const FoundNotice* a, const FoundNotice* b) {
                     return a->notice.number > b->notice.number;
                   });
  if (text_number != 0) {
    if (listed.empty()) {
      return Status::BoardStopped(
          "no notice number " + std::to_string(text_number) + " on " +
          board_text + " (kestrava --notices lists them)");
    }
    ShowText(console, settings, *listed.front());
  } else if (!name.empty() && listed.empty()) {
    // A typing mistake, or a caller never written to: said, not an empty
    // list that looks right.
    return Status::BoardStopped("no notice to " + name + " on " + board_text +
                                " of the message base");
  } else if (rows) {
    console->WriteData(RowsText(listed, format));
  } else {
    ShowList(console, listed, settings.noticeBoard);
  }
  // The base may hold notices of a change that the next run undoes.
  const std::string journal = settings.bbsDirectory + board::kJournalFileName;
  // Reached only after output succeeded, and the status stays OK. Text is moved to standard error
  // first, so the warning does not mix with the list or rows just written.
  if (env->FileExists(journal)) {
    console->MoveTextToStandardError();
    console->Write("kestrava: " + journal +
                   " records an interrupted change; the next run undoes "
                   "it, and with it the notices it posted\n");
  }
  return Status::OK();
}

}  // namespace maint
