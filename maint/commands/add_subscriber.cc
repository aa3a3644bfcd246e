#include "maint/commands/add_subscriber.h"

namespace maint {

platform::Status AddOrExtendSubscriber(RunContext*, int, const std::string&,
                                       const std::string&) {
  return platform::Status::Failure("the add command is not built yet");
}

}  // namespace maint
