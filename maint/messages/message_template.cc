// SPDX-License-Identifier: MIT
#include "maint/messages/message_template.h"

#include <cstring>

#include "board/calendar.h"
#include "board/dos_text.h"
#include "board/identity.h"
#include "maint/config/byte_reader.h"

namespace maint {

using board::kAuthorCredit;
using board::kProgramTitle;

namespace {

using board::kCtrlZ;

constexpr size_t kTemplateCapacity = kMaxTemplateBlocks * kTemplateBlockSize;

// The text that closes every notice: an empty line, then the tear line.
std::string ClosingText() {
  return std::string("\r\n---  ") + kProgramTitle + " by " + kAuthorCredit;
}

// The number of the block that the next character would not yet need: the
// current block of a running text of `length` characters. Block 1 is current
// even while the text is empty, and a block filled to exactly 255 stays
// current.
size_t CurrentBlock(size_t length) {
  if (length == 0) return 1;
  return (length + kTemplateBlockSize - 1) / kTemplateBlockSize;
}

// The most characters of a subject that are kept: the message header holds
// 72. A longer subject is read past, so a file of any size is loaded in the
// same little memory.
constexpr size_t kMaxSubjectKept = 1024;

// Keeps at most `limit` characters of a text that is read past in full.
class BoundedText {
 public:
  explicit BoundedText(size_t limit) : limit_(limit) {}
  void Append(char c) {
    if (text_.size() < limit_) {
      text_ += c;
    } else if (c != ' ') {
      non_blank_past_limit_ = true;
    }
  }
  // Trailing blanks removed, as from the whole text: blanks before the
  // limit are trailing only when nothing but blanks came after them.
  std::string TrimmedText() {
    if (!non_blank_past_limit_) {
      while (!text_.empty() && text_.back() == ' ') text_.pop_back();
    }
    return std::move(text_);
  }
  std::string Text() { return std::move(text_); }

 private:
  size_t limit_;
  std::string text_;
  bool non_blank_past_limit_ = false;
};

// Reads a template file's text the way the DOS program read it: line 1 as
// one comma-delimited input field, every later line whole. A Ctrl-Z ends
// the file.
class TemplateReader {
 public:
  explicit TemplateReader(ByteReader* in) : in_(in) {}

  bool AtEnd() {
    char c;
    return !in_->Peek(&c) || c == kCtrlZ;
  }

  // Reads the subject field of line 1. What is left of line 1 behind a
  // consumed comma, or behind a closing quote and its blanks, stays unread
  // and becomes the first body line.
  std::string ReadSubject() {
    while (!AtEnd() && Next() == ' ') Take();
    if (AtEnd()) return "";
    if (Next() == '"') return ReadQuotedSubject();
    BoundedText subject(kMaxSubjectKept);
    while (!AtEnd()) {
      char c = Take();
      if (c == ',') break;
      if (c == '\r') {
        SkipLineFeed();
        break;
      }
      if (c == '\n') break;  // an LF alone ends the line as CR LF does
      subject.Append(c);
    }
    return subject.TrimmedText();
  }

  // Reads one body line and its line end: CR LF, CR alone or LF alone. NUL
  // is dropped. Of a line longer than
  // `limit` characters, which no template can use, `limit` + 1 are kept.
  std::string ReadBodyLine(size_t limit) {
    BoundedText line(limit + 1);
    while (!AtEnd()) {
      char c = Take();
      if (c == '\r') {
        SkipLineFeed();
        break;
      }
      if (c == '\n') break;
      if (c != '\0') line.Append(c);
    }
    return line.Text();
  }

 private:
  char Next() {
    char c = 0;
    in_->Peek(&c);
    return c;
  }
  char Take() {
    char c = 0;
    in_->Get(&c);
    return c;
  }

  // A quoted subject runs on over line ends to the closing quote (or to the
  // end of the file when there is none).
  std::string ReadQuotedSubject() {
    Take();
    BoundedText subject(kMaxSubjectKept);
    while (!AtEnd()) {
      char c = Take();
      if (c == '"') break;
      subject.Append(c);
    }
    while (!AtEnd() && Next() == ' ') Take();
    if (!AtEnd() && Next() == ',') {
      Take();
    } else if (!AtEnd() && Next() == '\r') {
      Take();
      SkipLineFeed();
    } else if (!AtEnd() && Next() == '\n') {
      Take();
    }
    return subject.Text();
  }

  void SkipLineFeed() {
    if (!AtEnd() && Next() == '\n') Take();
  }

  ByteReader* in_;
};

}  // namespace

std::string NoticeClosingText() { return ClosingText(); }

platform::Status LoadTemplate(platform::Env* env, const std::string& file_name,
                              MessageTemplate* tmpl) {
  *tmpl = MessageTemplate();
  ByteReader in;
  RETURN_IF_ERROR(in.Open(env, file_name));

  // An empty file reads like one whose first line is empty: empty subject,
  // empty body.
  TemplateReader reader(&in);
  tmpl->slots[0] = reader.ReadSubject();

  // Lines are read while block 50 has not been begun, and the line that
  // begins it is used whole. A line is taken only when it, its CR LF and the
  // closing CR LF and tear line all fit into blocks 1 to 50; otherwise reading
  // stops before that line and the rest of the file is ignored. So every line
  // of a notice is whole, and every notice ends with its tear line. Cutting a
  // line to fit would leave a notice ending in half a sentence.
  const std::string closing = ClosingText();
  std::string running;
  while (!reader.AtEnd() && CurrentBlock(running.size()) < kMaxTemplateBlocks) {
    std::string line = reader.ReadBodyLine(kTemplateCapacity);
    if (running.size() + line.size() + 2 + closing.size() > kTemplateCapacity) {
      break;
    }
    running += line;
    running += "\r\n";
    ++tmpl->lineCount;
  }
  tmpl->cut = !reader.AtEnd();
  running += closing;
  RETURN_IF_ERROR(in.Close());

  size_t block_count = CurrentBlock(running.size());
  for (size_t block = 1; block <= block_count; ++block) {
    tmpl->slots[block] =
        running.substr((block - 1) * kTemplateBlockSize, kTemplateBlockSize);
  }
  tmpl->blockCount = static_cast<int16_t>(block_count);
  return platform::Status::OK();
}

NoticeMarkers MarkersFor(int32_t expiry, int32_t today, const std::string& name,
                         int security_level) {
  NoticeMarkers m;
  if (expiry >= board::kDayPermanent) {
    m.expdat = "no expiration date";
    m.daysleft = "unlimited";
  } else {
    m.expdat = board::DayNumberToDate(expiry);
    m.daysleft = std::to_string(int64_t{expiry} - today);
  }
  m.name = name;
  m.level = std::to_string(security_level);
  return m;
}

namespace {

// Replaces every marker in one pass: a replacement is never looked at
// again, so a name holding "[level]" stays as it is.
std::string ReplaceMarkers(const std::string& text, const NoticeMarkers& m) {
  const std::pair<const char*, const std::string*> markers[] = {
      {"[expdat]", &m.expdat},
      {"[daysleft]", &m.daysleft},
      {"[name]", &m.name},
      {"[level]", &m.level}};
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find('[', i);
    if (open == std::string::npos) break;
    out.append(text, i, open - i);
    bool replaced = false;
    for (const auto& [marker, value] : markers) {
      const size_t length = std::strlen(marker);
      if (text.compare(open, length, marker) == 0) {
        out += *value;
        i = open + length;
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      out += '[';
      i = open + 1;
    }
  }
  out.append(text, i, std::string::npos);
  return out;
}

bool HoldsMarkerStart(const MessageTemplate& tmpl) {
  for (int slot = 0; slot <= tmpl.blockCount; ++slot) {
    if (tmpl.slots[slot].find('[') != std::string::npos) return true;
  }
  return false;
}

}  // namespace

void PackNoticeText(std::string body, MessageTemplate* tmpl) {
  const std::string closing = ClosingText();
  if (body.size() + closing.size() > kTemplateCapacity) {
    // Whole lines only: cut behind the last line end that leaves room.
    const size_t room = kTemplateCapacity - closing.size();
    const size_t end = body.rfind("\r\n", room >= 2 ? room - 2 : 0);
    body.resize(end == std::string::npos ? 0 : end + 2);
  }
  const std::string running = body + closing;
  const size_t block_count = CurrentBlock(running.size());
  for (size_t block = 1; block <= kMaxTemplateBlocks; ++block) {
    tmpl->slots[block] = block <= block_count
                             ? running.substr((block - 1) * kTemplateBlockSize,
                                              kTemplateBlockSize)
                             : std::string();
  }
  tmpl->blockCount = static_cast<int16_t>(block_count);
}

size_t NoticeBodyRoom() { return kTemplateCapacity - ClosingText().size(); }

bool HasMarkers(const MessageTemplate& tmpl) {
  return tmpl.blockCount > 0 && HoldsMarkerStart(tmpl);
}

MessageTemplate WithMarkers(const MessageTemplate& tmpl,
                            const NoticeMarkers& markers) {
  if (!HasMarkers(tmpl)) return tmpl;
  MessageTemplate out = tmpl;
  out.slots[0] = ReplaceMarkers(tmpl.slots[0], markers);
  std::string running;
  for (int block = 1; block <= tmpl.blockCount; ++block) {
    running += tmpl.slots[block];
  }
  // Every loaded notice ends with the closing text; the markers are
  // replaced in what comes before it.
  const std::string closing = ClosingText();
  if (running.size() >= closing.size() &&
      running.compare(running.size() - closing.size(), closing.size(),
                      closing) == 0) {
    running.resize(running.size() - closing.size());
  }
  PackNoticeText(ReplaceMarkers(running, markers), &out);
  return out;
}

const MessageTemplate& TemplateStores::ForStage(int16_t days) const {
  for (const auto& [stage_days, tmpl] : stages) {
    if (stage_days == days && tmpl.blockCount > 0) return tmpl;
  }
  return warning;
}

const MessageTemplate& TemplateStores::ForLevel(int level,
                                                int* level_used) const {
  // Only levels 1 to 5 have templates of their own; anything else (which no
  // caller passes) gets level 0's rather than a read outside the table.
  int used = level;
  if (used < 1 || used > 5 || levels[used].blockCount == 0) used = 0;
  *level_used = used;
  return levels[used];
}

}  // namespace maint
