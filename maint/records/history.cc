// SPDX-License-Identifier: MIT
#include "maint/records/history.h"

#include <algorithm>
#include <vector>

#include "board/ascii_upper.h"
#include "board/file_names.h"
#include "maint/config/control_file.h"
#include "maint/config/data_formats.h"
#include "maint/records/ledger.h"
#include "platform/cp437.h"

namespace maint {

using platform::Status;

namespace {

// The ledger's field that names the caller.
constexpr size_t kNameField = 3;

// The headings of the table, one per field of the ledger.
const std::vector<std::string>& TableHeadings() {
  static const std::vector<std::string> headings = {
      "Time",     "Event",    "Record", "Name", "Level",
      "Old date", "New date", "Credit", "Note"};
  return headings;
}

// A cell as the terminal may show it, and how many columns it takes (one
// per character).
std::string Shown(const std::string& cell, bool utf8, size_t* width) {
  std::string out;
  *width = 0;
  for (size_t i = 0; i < cell.size();) {
    const unsigned char lead = static_cast<unsigned char>(cell[i]);
    size_t length = 1;
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    length = std::min(length, cell.size() - i);
    const std::string character = cell.substr(i, length);
    i += length;
    ++*width;
    // A hand-edited ledger may hold anything: no byte of it acts on the
    // terminal. C1 controls are U+0080 to U+009F, C2 80 to C2 9F.
    const bool control = lead < 0x20 || lead == 0x7F ||
                         (lead == 0xC2 && length == 2 &&
                          static_cast<unsigned char>(character[1]) < 0xA0) ||
                         (lead >= 0x80 && lead < 0xC0);
    if (control || (lead >= 0x80 && !utf8)) {
      out += '?';
    } else {
      out += character;
    }
  }
  return out;
}

}  // namespace

std::string FormatTable(const std::vector<std::vector<std::string>>& rows,
                        bool utf8) {
  std::vector<size_t> widths;
  std::vector<std::vector<std::pair<std::string, size_t>>> shown;
  for (const auto& row : rows) {
    shown.emplace_back();
    for (size_t c = 0; c < row.size(); ++c) {
      size_t width = 0;
      shown.back().emplace_back(Shown(row[c], utf8, &width), width);
      if (widths.size() <= c) widths.push_back(0);
      widths[c] = std::max(widths[c], width);
    }
  }
  std::string out;
  for (const auto& row : shown) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      line += row[c].first;
      if (c + 1 < row.size()) {
        line += std::string(widths[c] - row[c].second + 2, ' ');
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

Status ShowHistory(platform::Env* env, platform::Console* console,
                   const std::string& name) {
  Settings settings;
  RETURN_IF_ERROR(ReadBoardControlFile(env, &settings));
  const std::string path = LedgerPath(settings);
  std::string text;
  if (env->FileExists(path)) {
    RETURN_IF_ERROR(env->ReadWholeFile(path, &text));
  } else if (!settings.ledger) {
    return Status::BoardStopped("no ledger to list: " + path +
                                " is not there, and KESTRAVA.CTL does not "
                                "set LEDGER YES");
  }
  const bool terminal = console->IsTerminal();
  // The last lines may belong to a change that the next run undoes.
  const std::string journal = settings.bbsDirectory + board::kJournalFileName;
  if (env->FileExists(journal)) {
    console->MoveTextToStandardError();
    console->Write("kestrava: " + journal +
                   " records an interrupted change; the next run undoes "
                   "it, and with it its lines of the ledger\n");
  }
  std::vector<CsvRecord> records = ParseCsv(text);
  // The header line, written with the ledger's first line.
  const std::string header = std::string(kLedgerHeader) + "\r\n";
  size_t first = 0;
  if (!records.empty() &&
      text.compare(records[0].begin, records[0].end - records[0].begin,
                   header) == 0) {
    first = 1;
  }
  std::vector<const CsvRecord*> listed;
  for (size_t i = first; i < records.size(); ++i) {
    const CsvRecord& r = records[i];
    if (!name.empty() && (r.fields.size() <= kNameField ||
                          board::AsciiUpper(r.fields[kNameField]) != name)) {
      continue;
    }
    listed.push_back(&r);
  }
  // A name nobody in the ledger has (a typing mistake, or a caller never
  // granted since LEDGER YES): said, not an empty list that looks right.
  if (!name.empty() && listed.empty()) {
    return Status::BoardStopped("the ledger " + path + " has no line for " +
                                name);
  }
  if (!terminal) {
    std::string out = header;
    for (const CsvRecord* r : listed) {
      out += text.substr(r->begin, r->end - r->begin);
    }
    console->WriteData(out);
    return Status::OK();
  }
  std::vector<std::vector<std::string>> rows = {TableHeadings()};
  for (const CsvRecord* r : listed) rows.push_back(r->fields);
  std::string out = FormatTable(rows, platform::LocaleIsUtf8());
  if (listed.empty()) {
    out += "(the ledger has no lines yet)\n";
  }
  console->WriteData(out);
  return Status::OK();
}

}  // namespace maint
