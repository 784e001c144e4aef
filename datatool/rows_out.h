// Days as CSV rows or JSON objects, with the columns of columns.h.
#pragma once
#include <cstdint>
#include <string>

#include "data/records.h"

namespace ds::datatool {

// Sqlite is no text of rows: sqlite_days.h writes and reads it.
enum class Format { Csv, Json, Sqlite };

// The header row with its line end (CSV), or the opening bracket (JSON).
void AppendStart(std::string& out, Format f);
// One day; `index` counts from 1. `first` says whether it is the first day
// written (JSON puts a comma between objects).
void AppendRow(std::string& out, Format f, const HistoryRecord& r, uint64_t index, bool first, int pivot);
void AppendEnd(std::string& out, Format f, bool any);

void AppendHex(std::string& out, const uint8_t* bytes, size_t n);
// A JSON string literal.
void AppendJsonString(std::string& out, std::string_view utf8);

}  // namespace ds::datatool
