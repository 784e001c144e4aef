// The csv reader of daystats-data import on arbitrary text, with the round
// trip as the oracle: what it accepts, written out again, reads back to the
// same bytes; what it refuses gives only messages with a place. The same
// bytes taken as a HISTORY.DAT come back whole from an export. The rows
// that are read in one pass give what the cell checks give.
#include "fuzz_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ds::fuzz::CheckImport(data, size, ds::datatool::Format::Csv);
    return 0;
}
