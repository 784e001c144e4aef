// Days in an SQLite database: the table `days`, one typed row per day under
// the CSV's column names (the key `day`), and one row of `board`. The one
// writer and the one reader of that format.
#pragma once
#include <cstdint>
#include <string>

#include "data/records.h"
#include "datatool/rows_in.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ds::datatool {

// False in a build without the SQLite library (the Windows one): there
// every call below fails, saying so.
bool HaveSqlite();
extern const char* const kNoSqlite;  // what such a build says

// What the table `board` holds, as UTF-8.
struct BoardFacts {
    std::string footer1, footer2, historyPath;
    int64_t exportedAt = 0;  // seconds since 1970, UTC
};

class SqliteWriter {
  public:
    SqliteWriter() = default;
    SqliteWriter(const SqliteWriter&) = delete;
    SqliteWriter& operator=(const SqliteWriter&) = delete;
    ~SqliteWriter();

    // A new database at `path`, which must not exist, its tables made and
    // its one transaction begun.
    bool Create(const std::string& path, std::string* error);
    bool Add(const HistoryRecord& r, uint64_t day, int pivot, std::string* error);
    // The index and the board's row, committed and closed.
    bool Finish(const BoardFacts& board, std::string* error);

  private:
    bool Fail(const char* what, std::string* error);
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    std::string path_, date_;
};

// The days of a database, in the order of their keys, to `sink` as they
// are read. False when the file cannot be opened or read (`error` says
// why); what is wrong inside the tables goes to the sink, as for CSV and JSON.
bool ReadSqliteDays(const std::string& path, DaySink& sink, DaysRead* out, std::string* error);

}  // namespace ds::datatool
