#include "maint/commands/expiry_sweep.h"

namespace maint {

platform::Status ExpirySweep(RunContext*) {
  return platform::Status::Failure("UPDATE is not built yet");
}

}  // namespace maint
