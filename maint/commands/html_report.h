// SPDX-License-Identifier: MIT
// kestrava --report FILE.html: the membership at a glance, in one
// self-contained HTML file (no script, nothing loaded from elsewhere):
// a summary, charts as inline SVG and the callers' table. Writes that file
// and nothing else.
#ifndef MAINT_COMMANDS_HTML_REPORT_H_
#define MAINT_COMMANDS_HTML_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"
#include "platform/status.h"

namespace maint {

inline constexpr char kReportOption[] = "--report";
// The weeks of the forecast's chart.
inline constexpr int kReportWeeks = 12;
// The months of the ledger's chart, the current one last.
inline constexpr int kReportMonths = 12;

// UTF-8 text as HTML text or an attribute's value: &, <, >, " and '
// as character references.
std::string HtmlEscape(std::string_view utf8);

// One bar of a chart, or one group of bars (one value per series).
struct ChartGroup {
  std::string label;  // UTF-8
  // Attributes that name the group in the page, such as data-week.
  std::string attributes;
  std::vector<int64_t> values;
};

// A chart of horizontal bars, one series.
std::string HorizontalBarChart(const std::string& title,
                               const std::vector<ChartGroup>& bars);
// A chart of columns, a group for each label with one column per series.
std::string ColumnChart(const std::string& title,
                        const std::vector<std::string>& series,
                        const std::vector<ChartGroup>& groups);

// The whole run: reads the board as --forecast does (the control file, the
// user file, the date file, the ledger) and writes the page to `target`,
// which may be no file of the board.
platform::Status WriteHtmlReport(platform::Env* env, platform::Console* console,
                                 const std::string& target);

}  // namespace maint

#endif  // MAINT_COMMANDS_HTML_REPORT_H_
