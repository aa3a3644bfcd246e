// SPDX-License-Identifier: MIT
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

// Where a DOS path lies on this machine, as an absolute host path: what a
// message names so that the sysop can find the file (or its absence).
std::string HostPathOf(const std::string& dos_path);

// A path for a message: one written the DOS way (with "\" or a drive
// letter) as its HostPathOf, so that every path a message shows is one
// style; any other as it stands.
std::string ShownPath(const std::string& dos_path);

// The directory part of HostPathOf.
std::string HostDirectoryOf(const std::string& dos_path);

// Where creating the file a DOS path names would put it: the absolute path
// with the directory's links resolved and a link in the file's place
// followed as far as it leads (a link that points nowhere yet is created
// through). Files are found without regard to case, as every open does.
std::string PathCreatedAt(const std::string& dos_path);

}  // namespace platform

#endif  // PLATFORM_WORKING_DIRECTORY_H_
