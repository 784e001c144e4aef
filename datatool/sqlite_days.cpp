/*
 * Writes days into an SQLite database and reads them back. SqliteWriter goes through Create, Add
 * per day and Finish, all inside one transaction that Finish commits; its statement insert_ is
 * prepared once and rebound for each row. ReadSqliteDays first asks the table which columns it
 * has, then hands its rows as typed cells to ReadRows, which reports to the sink. The order of
 * Columns() ties the table definition, the placeholders and the bound values together.
 */
#include "datatool/sqlite_days.h"

#include <sqlite3.h>

#include <cstring>

#include "datatool/columns.h"
#include "datatool/dates.h"
#include "datatool/text.h"

namespace ds::datatool {

bool HaveSqlite() { return true; }
const char* const kNoSqlite = "this build has no SQLite: --format sqlite is not available";

namespace {

// `index` is an SQL keyword: the key goes by this name in a database.
constexpr std::string_view kKey = "day";

std::string Name(const Column& c) { return std::string(c.kind == ColumnKind::Index ? kKey : c.name); }

const char* SqlType(ColumnKind k) {
    switch (k) {
    case ColumnKind::Index: return "INTEGER PRIMARY KEY";
    case ColumnKind::Date: return "TEXT NOT NULL";
    case ColumnKind::IsoDate: return "TEXT";  // NULL where the date is no calendar date
    case ColumnKind::Word:
    case ColumnKind::Long: return "INTEGER NOT NULL";
    case ColumnKind::TailHex: return "BLOB NOT NULL";
    case ColumnKind::DateRawHex: return "BLOB";  // NULL where the CSV's cell is empty
    }
    return "";
}

std::string Quoted(const std::string& name) {
    // Doubles quotes inside the name, so a column name read from a foreign file stays one
    // identifier in the SELECT.
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string IsoTime(int64_t seconds) {
    int64_t days = seconds / 86400, rest = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need a step back: -1 gives days 0 and
    // rest -1, which become -1 and 86399, that is 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    char b[32];
    std::snprintf(b, sizeof b, "%sT%02d:%02d:%02dZ", IsoText(static_cast<int32_t>(days)).c_str(),
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return b;
}

}  // namespace

SqliteWriter::~SqliteWriter() {
    // The statement goes before its connection, as sqlite3_close refuses while one is open. Both
    // calls accept null, which is what Finish leaves behind when it succeeds.
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
}

bool SqliteWriter::Fail(const char* what, std::string* error) {
    *error = path_ + ": " + what + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
    return false;
}

bool SqliteWriter::Create(const std::string& path, std::string* error) {
    path_ = path;
    // A failed open usually still yields a handle: Fail takes the message from it and the
    // destructor closes it. A null handle means there was no memory for one.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return Fail("cannot be made", error);
    std::string sql =
        // A new file renamed in only when whole needs no journal: a failure
        // leaves the file that was there. The commit is flushed to disk once.
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=FULL; PRAGMA page_size=16384;"
        "BEGIN; CREATE TABLE days (";
    std::string insert = "INSERT INTO days VALUES (";
    bool first = true;
    for (const Column& c : Columns()) {
        sql += (first ? "" : ", ") + Name(c) + " " + SqlType(c.kind);
        insert += first ? "?" : ",?";
        first = false;
    }
    sql += ");";
    // The table has to exist before the INSERT below is prepared, because preparing it looks up
    // the table.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return Fail("cannot be made", error);
    if (sqlite3_prepare_v3(db_, (insert + ")").c_str(), -1, SQLITE_PREPARE_PERSISTENT, &insert_, nullptr) != SQLITE_OK)
        return Fail("cannot be made", error);
    return true;
}

bool SqliteWriter::Add(const HistoryRecord& r, uint64_t day, int pivot, std::string* error) {
    // Parameters are numbered from 1, in the order Create wrote the columns.
    int k = 0;
    for (const Column& c : Columns()) {
        ++k;
        switch (c.kind) {
        case ColumnKind::Index: sqlite3_bind_int64(insert_, k, static_cast<sqlite3_int64>(day)); break;
        case ColumnKind::Date:
            date_.clear();
            AppendCp437AsUtf8(date_, DateText(r).View());
            // Bound without a copy: date_ is a member and stays unchanged until the row has been
            // stepped.
            sqlite3_bind_text(insert_, k, date_.data(), static_cast<int>(date_.size()), SQLITE_STATIC);
            break;
        case ColumnKind::IsoDate:
            if (auto d = BoardDay(r, pivot)) {
                char iso[10];
                IsoText(*d, iso);
                // iso goes out of scope before the step, so SQLite has to take its own copy here.
                sqlite3_bind_text(insert_, k, iso, 10, SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(insert_, k);
            }
            break;
        case ColumnKind::Word:
        case ColumnKind::Long: sqlite3_bind_int64(insert_, k, FieldValue(r, c.field)); break;
        case ColumnKind::TailHex: sqlite3_bind_blob(insert_, k, r.TailBytes, sizeof r.TailBytes, SQLITE_STATIC); break;
        case ColumnKind::DateRawHex:
            // Text that is canonical needs no raw bytes; otherwise the first nine bytes of the
            // record are kept. They are bound in place, as r outlives the step.
            if (DateIsCanonical(r))
                sqlite3_bind_null(insert_, k);
            else
                sqlite3_bind_blob(insert_, k, &r, 9, SQLITE_STATIC);
            break;
        }
    }
    bool ok = sqlite3_step(insert_) == SQLITE_DONE;
    // Readies the statement for the next day, after a failure too. Bindings survive a reset, so
    // each column must be bound anew, null included, or it would keep the value of the day before.
    sqlite3_reset(insert_);
    return ok || Fail("cannot be written", error);
}

bool SqliteWriter::Finish(const BoardFacts& board, std::string* error) {
    // An open statement would make the close below fail; the null keeps the destructor from
    // finalizing it twice.
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    sqlite3_stmt* row = nullptr;
    // Building the index after the rows spares each insert from updating it. If either call fails,
    // row stays null and the binding is skipped.
    bool ok = sqlite3_exec(db_,
                           "CREATE INDEX days_iso_date ON days (iso_date);"
                           "CREATE TABLE board (footer_text_1 TEXT NOT NULL, footer_text_2 TEXT NOT NULL,"
                           " history_path TEXT NOT NULL, exported_at TEXT NOT NULL);",
                           nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db_, "INSERT INTO board VALUES (?,?,?,?)", -1, &row, nullptr) == SQLITE_OK;
    // Kept in a named variable because its text is bound without a copy and must live until the
    // step.
    const std::string made = IsoTime(board.exportedAt);
    if (ok) {
        int k = 0;
        for (const std::string* s : {&board.footer1, &board.footer2, &board.historyPath, &made})
            sqlite3_bind_text(row, ++k, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
        ok = sqlite3_step(row) == SQLITE_DONE;
    }
    sqlite3_finalize(row);
    if (!ok || sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return Fail("cannot be written", error);
    // On failure db_ stays set, so that Fail can read the message and the destructor can try the
    // close again.
    if (sqlite3_close(db_) != SQLITE_OK) return Fail("cannot be closed", error);
    db_ = nullptr;
    return true;
}

bool ReadSqliteDays(const std::string& path, DaySink& sink, DaysRead* out, std::string* error) {
    sqlite3* db = nullptr;
    // Refers to db rather than copying it, since the handle is only set by the open further down.
    // Whatever way the function is left, the current statement is finalized first and the
    // connection closed after it.
    struct Closer {
        sqlite3*& db;
        sqlite3_stmt* st = nullptr;
        ~Closer() {
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
    } closer{db};
    auto fail = [&]() {
        *error = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
        return false;
    };
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return fail();
    // The columns the table has, in its order.
    std::vector<std::string> names;
    // Opening does not yet read the file's content, so a file of another format shows up only at
    // this first query. It counts as an error in the data and returns true; false is kept for
    // failures of opening and reading.
    if (int rc = sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('days')", -1, &closer.st, nullptr);
        rc != SQLITE_OK) {
        // Something else than a database is refused input, as a CSV of nonsense is.
        if (rc != SQLITE_NOTADB) return fail();
        sink.Error(path + ": not an SQLite database");
        ++out->errors;
        return true;
    }
    int rc;
    while ((rc = sqlite3_step(closer.st)) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(closer.st, 0)));
    if (rc != SQLITE_DONE) return fail();
    sqlite3_finalize(closer.st);
    closer.st = nullptr;
    if (names.empty()) {
        sink.Error(path + ": no table days");
        ++out->errors;
        return true;
    }
    // The rowid takes result column 0, which moves names[k] to column k + 1. In a table made by
    // SqliteWriter the key `day` is an INTEGER PRIMARY KEY and thus the rowid itself.
    std::string sql = "SELECT rowid";
    for (const std::string& n : names) sql += ", " + Quoted(n);
    sql += " FROM days ORDER BY rowid";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &closer.st, nullptr) != SQLITE_OK) return fail();
    sqlite3_stmt* st = closer.st;
    bool readFailed = false;
    RowSource next = [&](int64_t* day, std::vector<TypedCell>* cells) {
        int step = sqlite3_step(st);
        if (step != SQLITE_ROW) {
            // The end of the table and a failed read both end the row source; this flag tells them
            // apart once ReadRows has returned.
            readFailed = step != SQLITE_DONE;
            return false;
        }
        *day = sqlite3_column_int64(st, 0);
        cells->resize(names.size());
        for (size_t k = 0; k < names.size(); ++k) {
            int col = static_cast<int>(k) + 1;
            TypedCell& c = (*cells)[k];
            switch (sqlite3_column_type(st, col)) {
            case SQLITE_INTEGER:
                c.type = TypedCell::Type::Integer;
                c.integer = sqlite3_column_int64(st, col);
                break;
            case SQLITE_FLOAT:
                c.type = TypedCell::Type::Real;
                c.real = sqlite3_column_double(st, col);
                break;
            case SQLITE_TEXT: {
                c.type = TypedCell::Type::Text;
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
                // The view points into SQLite's memory and holds only until the next step, so a
                // cell's text must be used or copied before the next row is asked for. The length
                // is asked after the text, as fetching the text may convert the value.
                c.text = std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(st, col)));
                break;
            }
            case SQLITE_BLOB: {
                c.type = TypedCell::Type::Bytes;
                const auto* b = static_cast<const char*>(sqlite3_column_blob(st, col));
                c.text = std::string_view(b, static_cast<size_t>(sqlite3_column_bytes(st, col)));
                break;
            }
            default: c.type = TypedCell::Type::Null; break;
            }
        }
        return true;
    };
    *out = ReadRows(names, kKey, next, path, sink);
    // Rows read before the failure have already been through ReadRows, so a false return does not
    // mean that the sink saw nothing.
    if (readFailed) return fail();
    return true;
}

}  // namespace ds::datatool
