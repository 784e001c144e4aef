// The operations of the record screen.
#pragma once
#include "runtime/short_string.h"

namespace ds {

void RecordScreenLoop();          // returns on Q
[[noreturn]] void EndProgram();   // the end after Q
ShortString EnterDate();          // "MM/DD/YY", typed on row 23
void JumpToDate();
void InsertEntry();
void DeleteEntry();
void RunShell();

}  // namespace ds
