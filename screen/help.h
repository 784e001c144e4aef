// Help text: the colour-code line renderer and the page viewer over HELP.DAT.
#pragma once
#include "runtime/short_string.h"

namespace ds {

void ShowColorLine(const ShortString& line);
// The help file's pages, then the record screen's furniture again under
// the given footer.
void ShowHelp(const ShortString& fileName, const ShortString& footer1, const ShortString& footer2);

}  // namespace ds
