#include "maint/messages/message_template.h"

#include <string_view>

#include "maint/identity.h"

namespace maint {

namespace {

constexpr char kCtrlZ = 26;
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

// Reads a template file's text the way the DOS program read it: line 1 as
// one comma-delimited input field, every later line whole.
class TemplateReader {
 public:
  explicit TemplateReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }

  // Reads the subject field of line 1. What is left of line 1 behind a
  // consumed comma, or behind a closing quote and its blanks, stays unread
  // and becomes the first body line.
  std::string ReadSubject() {
    while (!AtEnd() && text_[pos_] == ' ') ++pos_;
    if (AtEnd()) return "";
    if (text_[pos_] == '"') return ReadQuotedSubject();
    std::string subject;
    while (!AtEnd()) {
      char c = text_[pos_++];
      if (c == ',') break;
      if (c == '\r') {
        SkipLineFeed();
        break;
      }
      if (c == '\n') continue;  // a lone LF does not end the field
      subject += c;
    }
    while (!subject.empty() && subject.back() == ' ') subject.pop_back();
    return subject;
  }

  // Reads one body line and its line end. Only CR ends a line; NUL is
  // dropped and a lone LF stays in the line.
  std::string ReadBodyLine() {
    std::string line;
    while (!AtEnd()) {
      char c = text_[pos_++];
      if (c == '\r') {
        SkipLineFeed();
        break;
      }
      if (c != '\0') line += c;
    }
    return line;
  }

 private:
  // A quoted subject runs on over line ends to the closing quote (or to the
  // end of the file when there is none).
  std::string ReadQuotedSubject() {
    ++pos_;
    size_t close = text_.find('"', pos_);
    if (close == std::string_view::npos) close = text_.size();
    std::string subject(text_.substr(pos_, close - pos_));
    pos_ = close < text_.size() ? close + 1 : close;
    while (!AtEnd() && text_[pos_] == ' ') ++pos_;
    if (!AtEnd() && text_[pos_] == ',') {
      ++pos_;
    } else if (!AtEnd() && text_[pos_] == '\r') {
      ++pos_;
      SkipLineFeed();
    }
    return subject;
  }

  void SkipLineFeed() {
    if (!AtEnd() && text_[pos_] == '\n') ++pos_;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

platform::Status LoadTemplate(platform::Env* env, const std::string& file_name,
                              MessageTemplate* tmpl) {
  *tmpl = MessageTemplate();
  std::string contents;
  RETURN_IF_ERROR(env->ReadWholeFile(file_name, &contents));
  std::string_view text(contents);
  size_t ctrl_z = text.find(kCtrlZ);
  if (ctrl_z != std::string_view::npos) text = text.substr(0, ctrl_z);

  // An empty file reads like one whose first line is empty: empty subject,
  // empty body.
  TemplateReader reader(text);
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
    std::string line = reader.ReadBodyLine();
    if (running.size() + line.size() + 2 + closing.size() > kTemplateCapacity) {
      break;
    }
    running += line;
    running += "\r\n";
  }
  running += closing;

  size_t block_count = CurrentBlock(running.size());
  for (size_t block = 1; block <= block_count; ++block) {
    tmpl->slots[block] =
        running.substr((block - 1) * kTemplateBlockSize, kTemplateBlockSize);
  }
  tmpl->blockCount = static_cast<int16_t>(block_count);
  return platform::Status::OK();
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
