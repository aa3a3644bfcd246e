// The program's identity texts: the title box and every notice's tear line
// show them.
#ifndef MAINT_IDENTITY_H_
#define MAINT_IDENTITY_H_

namespace maint {

inline constexpr char kProgramTitle[] = "Tollivar v0.20";
inline constexpr char kAuthorCredit[] = "Orvendel";

}  // namespace maint

#endif  // MAINT_IDENTITY_H_
