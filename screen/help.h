// Help text: the colour-code line renderer and the page viewer over HELP.DAT.
#pragma once
#include "runtime/short_string.h"

namespace ds {

void ShowColorLine(const ShortString& line);
void ShowHelp(const ShortString& fileName);

}  // namespace ds
