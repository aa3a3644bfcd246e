#include "maint/board_check.h"

#include <gtest/gtest.h>

namespace maint {
namespace {

TEST(NearestControlKey, SuggestsOnlyCloseKeys) {
  struct Case {
    const char* item;
    const char* key;
  } cases[] = {
      {"WARNDAY 14", "WARNDAYS"},     {"warnday 14", "WARNDAYS"},
      {"RENEWFLG D8", "RENEWFLAG"},   {"MAXLEVEL 100", "MAXLEVL"},
      {"UPGUSRSEC2 40", "UPGUSERSEC2"}, {"NETCREDIT3 5", "NETCREDT3"},
      {"QBBSDIR C:\\Q", "QBBSBBSDIR"}, {"HELLO THERE", ""},
      {"X", ""},                        {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestControlKey(c.item), c.key) << c.item;
  }
}

}  // namespace
}  // namespace maint
