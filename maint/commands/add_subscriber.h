#ifndef MAINT_COMMANDS_ADD_SUBSCRIBER_H_
#define MAINT_COMMANDS_ADD_SUBSCRIBER_H_

#include <string>

#include "maint/run_context.h"
#include "platform/status.h"

namespace maint {

// The *1 to *5 command: grants `level` to the caller named `name` (upper
// case) and sets or extends the date by `date_argument`.
platform::Status AddOrExtendSubscriber(RunContext* ctx, int level,
                                       const std::string& name,
                                       const std::string& date_argument);

}  // namespace maint

#endif  // MAINT_COMMANDS_ADD_SUBSCRIBER_H_
