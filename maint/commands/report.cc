#include "maint/commands/report.h"

namespace maint {

platform::Status RunReport(RunContext*) {
  return platform::Status::Failure("the report is not built yet");
}

}  // namespace maint
