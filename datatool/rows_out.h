// Days as CSV rows or JSON objects, with the columns of columns.h: the one
// writer of each format.
#pragma once
#include <cstdint>
#include <string>

#include "data/records.h"
#include "datatool/json_writer.h"

namespace ds::datatool {

// Sqlite is no text of rows: sqlite_days.h writes and reads it.
enum class Format { Csv, Json, Sqlite };

class DayWriter {
  public:
    // `pivot` dates the iso_date column.
    DayWriter(Format f, int pivot) : format_(f), pivot_(pivot) {}
    // The header row (CSV) or the opening bracket (JSON).
    void Start(std::string& out);
    // One day; `index` counts from 1.
    void Day(std::string& out, const HistoryRecord& r, uint64_t index);
    void End(std::string& out);

  private:
    Format format_;
    int pivot_;
    JsonLines lines_;
};

}  // namespace ds::datatool
