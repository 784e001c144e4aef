// A build without the SQLite library (Debian has none for mingw-w64): the
// same calls, each refused.
#include "datatool/sqlite_days.h"

namespace ds::datatool {

bool HaveSqlite() { return false; }
const char* const kNoSqlite = "this build has no SQLite: --format sqlite is not available";

SqliteWriter::~SqliteWriter() = default;
bool SqliteWriter::Fail(const char*, std::string* error) {
    *error = kNoSqlite;
    return false;
}
bool SqliteWriter::Create(const std::string&, std::string* error) { return Fail(nullptr, error); }
bool SqliteWriter::Add(const HistoryRecord&, uint64_t, int, std::string* error) { return Fail(nullptr, error); }
bool SqliteWriter::Finish(const BoardFacts&, std::string* error) { return Fail(nullptr, error); }

bool ReadSqliteDays(const std::string&, DaySink&, DaysRead*, std::string* error) {
    *error = kNoSqlite;
    return false;
}

}  // namespace ds::datatool
