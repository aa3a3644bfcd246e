// The process's working directory: the board's directory once -C has moved
// there, and the directory the sysop's messages name.
#ifndef PLATFORM_WORKING_DIRECTORY_H_
#define PLATFORM_WORKING_DIRECTORY_H_

#include <string>

#include "platform/status.h"

namespace platform {

// Makes `directory` (a host path) the working directory, as `make -C` does.
Status ChangeDirectory(const std::string& directory);

// The working directory as the system names it ("." when it cannot tell).
std::string CurrentDirectory();

}  // namespace platform

#endif  // PLATFORM_WORKING_DIRECTORY_H_
