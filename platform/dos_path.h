// SPDX-License-Identifier: MIT
// DOS paths on a POSIX file system.
#ifndef PLATFORM_DOS_PATH_H_
#define PLATFORM_DOS_PATH_H_

#include <string>
#include <vector>

namespace platform {

// Turns a DOS path into the host path to open: "\" works as "/", a drive
// letter ("C:") is dropped, so "C:\QBBS\USERS.BBS" names /QBBS/USERS.BBS, and
// each component that exists is found without regard to case, as DOS did.
// Components that do not exist keep the case written, so a created file gets
// the name as written.
std::string ResolveDosPath(const std::string& dos_path);

// The host path with "\" as "/" and the drive letter dropped, every
// component as written. When it exists it is what ResolveDosPath gives, so
// a call that succeeds on it needs no search of the directories.
std::string DosPathAsWritten(const std::string& dos_path);

// The host paths of every entry of dos_path's directory whose name equals
// its last component but for case, in the order of their names.
std::vector<std::string> EverySpellingOf(const std::string& dos_path);

// True when the directory part of the path exists (or there is none): tells
// "file not found" from "path not found".
bool DosParentExists(const std::string& dos_path);

}  // namespace platform

#endif  // PLATFORM_DOS_PATH_H_
