// SPDX-License-Identifier: MIT
#include "maint/commands/html_report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "board/calendar.h"
#include "board/file_names.h"
#include "board/identity.h"
#include "maint/commands/report_target.h"
#include "maint/config/data_formats.h"
#include "maint/records/ledger.h"
#include "maint/session/board_view.h"
#include "maint/sweep/forecast.h"
#include "maint/sweep/reminder_ladder.h"
#include "maint/sweep/sweep_decision.h"

namespace maint {

using platform::Status;

namespace {

// The charts' drawing sizes, in the units of their viewBox; the page
// scales them to its width.
constexpr int kChartWidth = 480;
// Labels start at x 0 and bars at 170. The longest bar ends at 170 + 260 = 430, which leaves the
// last 50 of the 480 units for the number written 6 units after it, so a wider label column or
// longer bar has to leave that room.
constexpr int kLabelWidth = 170;
constexpr int kBarLength = 260;
// One row holds a bar 20 high with 4 units free above and below it.
constexpr int kBarRow = 28;
// The height of the tallest column alone; ColumnChart adds room above it for the number and below
// it for the label.
constexpr int kColumnHeight = 160;

// The class names are shared with the markup built below: ColumnChart gives series N the class sN
// on its columns and kN in its legend, so the two rules of a series must keep the same colour.
const char kStyle[] = R"(
:root { color-scheme: light; }
body { font-family: system-ui, sans-serif; margin: 0 auto; max-width: 60em;
  padding: 0 1em 2em; color: #1b1b1b; background: #fff; line-height: 1.4; }
h1 { font-size: 1.6em; margin-bottom: 0; }
.when { margin-top: .2em; color: #555; }
dl.summary { display: grid; grid-template-columns: repeat(auto-fill,
  minmax(9em, 1fr)); gap: .5em; }
dl.summary div { border: 1px solid #ccc; border-radius: 4px; padding: .4em; }
dl.summary dt { font-size: .85em; color: #555; }
dl.summary dd { margin: 0; font-size: 1.4em; font-weight: bold; }
.charts { display: grid; grid-template-columns: repeat(auto-fit,
  minmax(20em, 1fr)); gap: 1em; }
figure { margin: 0; border: 1px solid #ccc; border-radius: 4px;
  padding: .5em; break-inside: avoid; }
figcaption { font-weight: bold; }
svg { width: 100%; height: auto; display: block; }
svg text { font-size: 16px; fill: #1b1b1b; }
svg text.small { font-size: 12px; }
.s0 { fill: #2b6cb0; } .s1 { fill: #c05621; } .s2 { fill: #2f855a; }
.legend { font-size: .85em; }
.legend span::before { content: ""; display: inline-block; width: .8em;
  height: .8em; margin: 0 .3em 0 .8em; vertical-align: middle; }
.legend .k0::before { background: #2b6cb0; }
.legend .k1::before { background: #c05621; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; width: 100%; font-size: .9em; }
th, td { border-bottom: 1px solid #ddd; padding: .25em .5em;
  text-align: left; white-space: nowrap; }
td.n, th.n { text-align: right; }
thead th { position: sticky; top: 0; background: #f3f3f3; }
footer { margin-top: 2em; font-size: .8em; color: #555; }
@media print {
  body { max-width: none; font-size: 10pt; }
  figure, dl.summary div { border-color: #999; }
  thead th { position: static; }
  tr { break-inside: avoid; }
}
)";

std::string Number(int64_t n) { return std::to_string(n); }

// An attribute: a blank, the name and the escaped value in quotes.
std::string Attribute(const std::string& name, const std::string& value) {
  // Only the value is escaped; the name goes in as it is and must be a plain attribute name. The
  // leading blank lets several results be joined directly after a tag's name.
  return " " + name + "=\"" + HtmlEscape(value) + "\"";
}

// The length of a bar of `value` where the longest, of `most`, is `full`.
int64_t Scaled(int64_t value, int64_t most, int64_t full) {
  // With every count 0 there is no longest bar, and the test keeps the division from a zero
  // divisor. The division rounds down: 1 of 300 at a full length of 260 gives 0, a bar of no width
  // whose number still tells the count.
  return most <= 0 ? 0 : value * full / most;
}

// Each caller is in exactly one of the states. A caller is counted in due or in grace, never in
// both, and only when counted in members too. The levels go by ReportState but members by
// IsPaidNow, so the two totals need not agree.
struct Counts {
  int64_t callers = 0, members = 0, due = 0, grace = 0;
  std::map<std::string, int64_t> states;
  // Members (a date or permanent) by security level.
  std::map<int, int64_t> levels;
};

// The order of the bars in the state chart. The names must be spelled as ReportState returns them:
// a state that is not listed here would be counted but get no bar.
const std::vector<std::string>& StatesInOrder() {
  static const std::vector<std::string> states = {"member", "permanent",
                                                  "expired", "new", "no date"};
  return states;
}

Counts CountCallers(const BoardView& view) {
  Counts c;
  // Every state starts at 0, so that a state no caller is in still has its entry; Summary and Page
  // read the entries with at(), which throws for a missing one.
  for (const std::string& state : StatesInOrder()) c.states[state] = 0;
  for (const CallerState& caller : view.callers) {
    ++c.callers;
    const std::string state = ReportState(caller.expiry);
    ++c.states[state];
    if (state == "member" || state == "permanent") {
      ++c.levels[caller.record.securityLevel()];
    }
    // The states and levels above count every caller; from here on only those paid today count.
    if (!IsPaidNow(caller, view.today)) continue;
    ++c.members;
    if (caller.graceEnd != 0) ++c.grace;
    // With a warning time of 10 days and today at day 1000, a date of 1010 is due and 1011 is not.
    // A date already behind today gives a negative difference and would pass as well, which is why
    // callers in grace are kept out here.
    if (caller.graceEnd == 0 && caller.expiry != board::kDayPermanent &&
        caller.expiry - view.today <= view.settings.warnDays) {
      ++c.due;
    }
  }
  return c;
}

// What the forecast of the next weeks sends, week by week: reminders and
// expiries.
std::vector<ChartGroup> WeeksAhead(const BoardView& view, platform::Env* env) {
  std::vector<ForecastCaller> callers;
  for (const CallerState& c : view.callers) {
    // The callers a sweep examines at all, as --forecast takes them.
    if (c.expiry == board::kDayUnset ||
        c.record.securityLevel() > view.settings.maxLevel) {
      continue;
    }
    callers.push_back({c.recordNumber, c.record, c.expiry});
  }
  // The same condition as in the sweep, which posts a grace notice only when there is a grace
  // template.
  const bool grace_notice =
      view.settings.graceDays > 0 && env->FileExists(kGraceTemplateName);
  const std::vector<ForecastRow> rows =
      ForecastNights(std::move(callers), SweepRulesFrom(view.settings),
                     view.today, 7 * kReportWeeks, grace_notice);
  // One group for each week, filled in advance, so that a week in which nothing is sent still
  // shows in the chart. The chart's title in Page spells the number of weeks out and has to follow
  // a change of kReportWeeks.
  std::vector<ChartGroup> weeks(kReportWeeks);
  for (int w = 0; w < kReportWeeks; ++w) {
    // Weeks are counted from today, not from a calendar week's first day: week 0 is today and the
    // six days after it.
    const int32_t first = view.today + 7 * w;
    const std::string date = board::DayNumberToDate(first);
    // The label keeps the first five characters of the date to fit its narrow column; the whole
    // date goes into data-week.
    weeks[w].label = date.substr(0, 5);
    weeks[w].attributes = Attribute("data-week", IsoDate(first));
    weeks[w].values = {0, 0};
  }
  for (const ForecastRow& row : rows) {
    // Today + 6 falls in week 0 and today + 7 in week 1. The index is not checked, so the nights
    // must lie within the 7 * kReportWeeks days asked for above.
    const int w = (row.night - view.today) / 7;
    // The order of the two values is that of the series names Page hands to ColumnChart:
    // reminders, then expiries. A row that sends anything else adds to neither.
    if (row.sends == ForecastRow::Sends::kReminder) ++weeks[w].values[0];
    if (row.sends == ForecastRow::Sends::kExpired) ++weeks[w].values[1];
  }
  return weeks;
}

// The ledger's grants and extensions of each of the last months.
Status MonthsBack(const BoardView& view, platform::Env* env,
                  std::vector<ChartGroup>* months) {
  const board::DateParts now = board::DayNumberToDateParts(view.today);
  // From a month as "1993-03" to its place in *months, so that each ledger line finds its group
  // directly.
  std::map<std::string, size_t> index;
  // Oldest month first, the current one last, as the chart runs from left to right.
  for (int m = kReportMonths - 1; m >= 0; --m) {
    int64_t month = now.month - m, year = now.year;
    // Steps back over the turn of the year: in March, 4 months back is 3 - 4 = -1, which becomes
    // month 11 of the year before. The loop also covers a span of more than one year.
    while (month < 1) {
      month += 12;
      --year;
    }
    char key[48], label[48];
    std::snprintf(key, sizeof key, "%04lld-%02lld",
                  static_cast<long long>(year), static_cast<long long>(month));
    // "03/93": a label that fits its column.
    std::snprintf(label, sizeof label, "%02lld/%02lld",
                  static_cast<long long>(month),
                  static_cast<long long>(year % 100));
    // The size before the push is the place the new group gets, so this line must stay ahead of
    // the push_back.
    index[key] = months->size();
    months->push_back({label, Attribute("data-month", key), {0, 0}});
  }
  const std::string path = LedgerPath(view.settings);
  // A ledger that has no file yet is no failure: the chart shows its months with zeros.
  if (!env->FileExists(path)) return Status::OK();
  std::string text;
  RETURN_IF_ERROR(env->ReadWholeFile(path, &text));
  for (const CsvRecord& record : ParseCsv(text)) {
    // Lines without an event, or with a first field too short to hold a year and month, are passed
    // over; the first seven characters are then compared with the keys made above.
    if (record.fields.size() < 2 || record.fields[0].size() < 7) continue;
    const auto it = index.find(record.fields[0].substr(0, 7));
    // A line from before the first month shown finds no group and is left out.
    if (it == index.end()) continue;
    // Only these two events are charted; the lines the sweep writes ("reminded 10", "grace",
    // "expired") count for neither column.
    if (record.fields[1] == "granted") ++(*months)[it->second].values[0];
    if (record.fields[1] == "extended") ++(*months)[it->second].values[1];
  }
  return Status::OK();
}

std::string Summary(const BoardView& view, const Counts& c) {
  const std::string warn = Number(view.settings.warnDays);
  // The figures overlap and do not add up to the number of callers: those due and those in grace
  // are among the members too.
  const std::pair<std::string, int64_t> items[] = {
      {"Callers", c.callers},
      {"Members now", c.members},
      {"Due within " + warn + (warn == "1" ? " day" : " days"), c.due},
      {"In grace", c.grace},
      {"Permanent", c.states.at("permanent")},
      {"Expired", c.states.at("expired")},
      {"No date yet", c.states.at("new")},
  };
  std::string out =
      "<section id=\"summary\">\n<h2>Summary</h2>\n"
      "<dl class=\"summary\">\n";
  for (const auto& [what, n] : items) {
    out += "<div><dt>" + HtmlEscape(what) + "</dt><dd>" + Number(n) +
           "</dd></div>\n";
  }
  return out + "</dl>\n</section>\n";
}

std::string CallerTable(const BoardView& view) {
  // The headings and kNumeric go by the cells of ReportRow, in the same order. The row loop below
  // indexes kNumeric by cell, so a cell added to ReportRow needs an entry in both arrays.
  static const char* const kHeadings[] = {
      "User",     "Name",       "State",          "Expires", "Days left",
      "Security", "Subscriber", "Reminders sent", "Grace"};
  static const bool kNumeric[] = {true, false, false, false, true,
                                  true, false, false, false};
  std::string out =
      "<section id=\"callers\">\n<h2>Callers</h2>\n<div class=\"scroll\">\n"
      "<table id=\"caller-table\">\n<thead><tr>";
  for (size_t i = 0; i < std::size(kHeadings); ++i) {
    out += std::string(kNumeric[i] ? "<th class=\"n\">" : "<th>") +
           kHeadings[i] + "</th>";
  }
  out += "</tr></thead>\n<tbody>\n";
  // The stages depend on the settings alone, so they are worked out once for all rows.
  const std::vector<ReminderStage> stages = ReminderStages(view.settings);
  for (const CallerState& c : view.callers) {
    // The row of STATS --format csv, cell for cell.
    const std::vector<DataValue> row = ReportRow(
        c.recordNumber, c.record, c.expiry, view.today, stages, c.graceEnd);
    out += "<tr>";
    for (size_t i = 0; i < row.size(); ++i) {
      out += std::string(kNumeric[i] ? "<td class=\"n\">" : "<td>") +
             HtmlEscape(row[i].CsvText()) + "</td>";
    }
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table>\n</div>\n</section>\n";
}

std::string Page(const BoardView& view, const Counts& counts,
                 const std::vector<ChartGroup>& weeks,
                 const std::vector<ChartGroup>* months) {
  const std::string date = board::DayNumberToDate(view.today);
  std::vector<ChartGroup> states, levels;
  // Taken from the list and not from the map, which would put the states in alphabetical order.
  for (const std::string& state : StatesInOrder()) {
    states.push_back(
        {state, Attribute("data-state", state), {counts.states.at(state)}});
  }
  // The map gives the levels by rising security. A security without a level name reads "security
  // 20", one with a name "level 2, security 20".
  for (const auto& [security, n] : counts.levels) {
    const std::string level = LevelOfSecurity(view.settings, security);
    levels.push_back(
        {(level.empty() ? "security " : "level " + level + ", security ") +
             Number(security),
         Attribute("data-security", Number(security)),
         {n}});
  }
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n"
      // Self-contained: nothing is loaded, no script runs.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
      "'none'; style-src 'unsafe-inline'\">\n"
      "<title>Membership report " +
      date + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n" +
      "<h1>Membership report</h1>\n<p class=\"when\">" + date +
      ", from the board's files as they were then</p>\n" +
      Summary(view, counts) +
      "<section id=\"charts\">\n<h2>Charts</h2>\n<div class=\"charts\">\n" +
      HorizontalBarChart("Callers by state", states) +
      HorizontalBarChart("Members by level", levels) +
      ColumnChart(
          "Reminders and expiries per week, next 12 weeks, if "
          "nobody renews",
          {"reminders", "expiries"}, weeks);
  // A null pointer means that the ledger is switched off and leaves the chart out; a ledger with
  // nothing in it still gets a chart of zeros.
  if (months != nullptr) {
    page += ColumnChart("Grants and extensions per month (the ledger)",
                        {"grants", "extensions"}, *months);
  }
  page += "</div>\n</section>\n" + CallerTable(view) + "<footer>kestrava " +
          std::string(board::kProgramTitle) + " by " + board::kAuthorCredit +
          "</footer>\n</body>\n</html>\n";
  return page;
}

}  // namespace

// Works byte by byte, which is right for UTF-8 because every byte of a multi-byte character is
// above the ASCII range. Both kinds of quotes are replaced, so the result fits element text and
// quoted attribute values alike. Text must pass through once only: a second pass would turn
// "&amp;" into "&amp;amp;".
std::string HtmlEscape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Draws one row for each group from its first value, so every group must hold at least one. The
// labels are escaped here, but the attributes go in as they are and have to come from Attribute.
std::string HorizontalBarChart(const std::string& title,
                               const std::vector<ChartGroup>& bars) {
  int64_t most = 0;
  for (const ChartGroup& bar : bars) most = std::max(most, bar.values[0]);
  // At least one row high, so that a chart without bars keeps a viewBox with a height; five bars
  // make 140.
  const int height = std::max<int>(1, static_cast<int>(bars.size())) * kBarRow;
  std::string out = "<figure>\n<figcaption>" + HtmlEscape(title) +
                    "</figcaption>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                    "viewBox=\"0 0 " +
                    Number(kChartWidth) + " " + Number(height) +
                    "\" role=\"img\"" + Attribute("aria-label", title) + ">\n";
  int y = 0;
  for (const ChartGroup& bar : bars) {
    const int64_t n = bar.values[0];
    // The largest count fills the whole length: of the counts 40 and 30, the first is 260 long and
    // the second 30 * 260 / 40 = 195.
    const int64_t length = Scaled(n, most, kBarLength);
    out += "<g class=\"bar\"" + bar.attributes +
           Attribute("data-value", Number(n)) + "><title>" +
           HtmlEscape(bar.label) + ": " + Number(n) +
           "</title><text x=\"0\" y=\"" + Number(y + 19) + "\">" +
           HtmlEscape(bar.label) + "</text><rect class=\"s0\" x=\"" +
           Number(kLabelWidth) + "\" y=\"" + Number(y + 4) + "\" width=\"" +
           Number(length) + "\" height=\"20\"/><text x=\"" +
           Number(kLabelWidth + length + 6) + "\" y=\"" + Number(y + 19) +
           "\">" + Number(n) + "</text></g>\n";
    y += kBarRow;
  }
  return out + "</svg>\n</figure>\n";
}

// Draws the groups side by side, each with one column for each series, so every group must hold as
// many values as there are series names.
std::string ColumnChart(const std::string& title,
                        const std::vector<std::string>& series,
                        const std::vector<ChartGroup>& groups) {
  // One scale for all series, so that columns of different series can be compared by height.
  int64_t most = 0;
  for (const ChartGroup& g : groups) {
    for (int64_t v : g.values) most = std::max(most, v);
  }
  // The space above holds the number over the tallest column, whose baseline lies at 18 - 4 = 14;
  // the space below holds the group's label.
  const int top = 18, bottom = 22;
  const int height = top + kColumnHeight + bottom;
  // Each group gets an equal share of the width, 480 / 12 = 40 units for twelve groups; an empty
  // chart takes the full width rather than divide by zero.
  const int slot = groups.empty()
                       ? kChartWidth
                       : kChartWidth / static_cast<int>(groups.size());
  // Of the slot 8 units stay free between groups: 40 gives (40 - 8) / 2 = 16 for each of two
  // series, drawn 14 wide with a gap of 2. The lower limit of 2 keeps the drawn width from going
  // negative when there are many groups.
  const int column = std::max(2, (slot - 8) / std::max<int>(1, series.size()));
  std::string out = "<figure>\n<figcaption>" + HtmlEscape(title) +
                    "</figcaption>\n<div class=\"legend\">";
  for (size_t s = 0; s < series.size(); ++s) {
    out += "<span class=\"k" + Number(s) + "\">" + HtmlEscape(series[s]) +
           "</span>";
  }
  out += "</div>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
         Number(kChartWidth) + " " + Number(height) + "\" role=\"img\"" +
         Attribute("aria-label", title) + ">\n";
  for (size_t g = 0; g < groups.size(); ++g) {
    const ChartGroup& group = groups[g];
    const int x0 = static_cast<int>(g) * slot + 4;
    out += "<g class=\"group\"" + group.attributes;
    for (size_t s = 0; s < series.size(); ++s) {
      // The series name becomes part of an attribute name and is not escaped there, so it must be
      // a single plain word such as "reminders".
      out += Attribute("data-" + series[s], Number(group.values[s]));
    }
    out += "><title>" + HtmlEscape(group.label);
    for (size_t s = 0; s < series.size(); ++s) {
      out += ", " + Number(group.values[s]) + " " + HtmlEscape(series[s]);
    }
    out += "</title>";
    for (size_t s = 0; s < series.size(); ++s) {
      // In SVG y grows downwards, so a column starts at the base line less its length and all
      // columns end at 18 + 160 = 178. A value of 3 where the most is 4 is 120 long and starts at
      // 58.
      const int64_t length = Scaled(group.values[s], most, kColumnHeight);
      const int x = x0 + static_cast<int>(s) * column;
      out += "<rect class=\"s" + Number(s) + "\" x=\"" + Number(x) + "\" y=\"" +
             Number(top + kColumnHeight - length) + "\" width=\"" +
             Number(column - 2) + "\" height=\"" + Number(length) + "\"/>";
      // A zero gets no number over it, which keeps quiet weeks uncluttered; the group's title and
      // data attributes still give it.
      if (group.values[s] > 0) {
        out += "<text class=\"small\" x=\"" + Number(x) + "\" y=\"" +
               Number(top + kColumnHeight - length - 4) + "\">" +
               Number(group.values[s]) + "</text>";
      }
    }
    out += "<text class=\"small\" x=\"" + Number(x0) + "\" y=\"" +
           Number(height - 6) + "\">" + HtmlEscape(group.label) +
           "</text></g>\n";
  }
  return out + "</svg>\n</figure>\n";
}

Status WriteHtmlReport(platform::Env* env, platform::Console* console,
                       const std::string& target) {
  BoardView view;
  // The settings come with the view, so the target can be checked against the board's files only
  // after this.
  RETURN_IF_ERROR(ReadBoardView(env, &view));
  // Never over a file of the board, however it is written.
  RETURN_IF_ERROR(RefuseBoardFile(env, view.settings, target));
  const Counts counts = CountCallers(view);
  const std::vector<ChartGroup> weeks = WeeksAhead(view, env);
  std::vector<ChartGroup> months;
  if (view.settings.ledger) RETURN_IF_ERROR(MonthsBack(view, env, &months));
  // The page is complete in memory before the target is opened, so a failure while reading the
  // board or the ledger leaves the target as it was.
  const std::string page =
      Page(view, counts, weeks, view.settings.ledger ? &months : nullptr);
  // A root run on a board of another account leaves the page to that
  // account, as it does every file it creates.
  env->GiveNewFilesTheOwnerOf(view.settings.bbsDirectory +
                              board::kUserFileName);
  std::unique_ptr<platform::WritableFile> file;
  RETURN_IF_ERROR(env->CreateWritable(target, &file));
  Status written = file->Append(page);
  // The file is closed even after a failed write, and the write's failure is reported first. A
  // failed close counts as well, since the last of the data may fail only then.
  Status closed = file->Close();
  RETURN_IF_ERROR(written);
  RETURN_IF_ERROR(closed);
  // The page is written all the same and the run ends well; the warning goes to standard error,
  // apart from standard output.
  if (view.interrupted) {
    console->MoveTextToStandardError();
    console->Write("kestrava: " + view.journalPath +
                   " records an interrupted change; the next run undoes "
                   "it, and the report may not hold until then\n");
  }
  return Status::OK();
}

}  // namespace maint
