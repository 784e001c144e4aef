// The two executables under test and the patience of the end-to-end tests.
// The paths come from the build (DS_DAYSTATS, DS_DAYSTATS_OS2).
#pragma once
#include <string>

#include "e2e/pty_terminal.h"

namespace ds::e2e {

inline const std::string kDos = DS_DAYSTATS;
inline const std::string kOs2 = DS_DAYSTATS_OS2;
// Long enough for a loaded machine; a passing wait returns at once.
constexpr Millis kWait{3000};

}  // namespace ds::e2e
