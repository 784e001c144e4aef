// A whole 80x25 screen as a fixture file a reader can check by eye: the text
// as UTF-8, then each cell's colour as two hex digits, row by row.
#pragma once
#include <string>

#include "runtime/screen_model.h"

namespace ds::testing {

std::string GoldenText(const ScreenModel& s);
// The fixture `name` of tests/golden; empty when it cannot be read.
std::string ReadGolden(const std::string& name);

}  // namespace ds::testing
