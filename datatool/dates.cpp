/*
 * Converts between dates as text, calendar dates and day numbers, which count days from
 * 1970-01-01. The parsers pick out digits by position, settle the century of a two-digit year by
 * the pivot, and let IsCalendarDate() refuse impossible dates before DayNumber() converts them.
 * The formatters go the other way through FromDayNumber(). Text that is no date gives nullopt.
 */
#include "datatool/dates.h"

#include <chrono>
#include <cstdlib>

namespace ds::datatool {

namespace {

// The caller must make sure that s holds at least at + n characters. *value is written only if all
// of them are digits.
bool Digits(std::string_view s, size_t at, size_t n, int* value) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    *value = v;
    return true;
}

namespace chr = std::chrono;

chr::year_month_day Ymd(const Civil& c) {
    return {chr::year(c.year), chr::month(static_cast<unsigned>(c.month)), chr::day(static_cast<unsigned>(c.day))};
}

chr::sys_days Days(int32_t n) { return chr::sys_days(chr::days(n)); }

}  // namespace

int32_t DayNumber(const Civil& c) {
    return static_cast<int32_t>(chr::sys_days(Ymd(c)).time_since_epoch().count());
}

Civil FromDayNumber(int32_t n) {
    chr::year_month_day d(Days(n));
    return {static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
            static_cast<int>(static_cast<unsigned>(d.day()))};
}

// Monday is 0 and Sunday 6. Day 0 was a Thursday, ISO weekday 4, and gives 3.
int Weekday(int32_t n) { return static_cast<int>(chr::weekday(Days(n)).iso_encoding()) - 1; }

bool IsCalendarDate(const Civil& c) {
    // The ranges are tested before Ymd(), because chrono's month and day need not keep numbers
    // over 255. ok() then refuses days such as February 30.
    return c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= 31 && Ymd(c).ok();
}

std::optional<int32_t> BoardDay(std::string_view s, int pivot) {
    int m = 0, d = 0, y = 0;
    if (s.size() != 8 || s[2] != '/' || s[5] != '/' || !Digits(s, 0, 2, &m) || !Digits(s, 3, 2, &d) ||
        !Digits(s, 6, 2, &y))
        return std::nullopt;
    // With pivot 80, 80 is 1980 and 97 is 1997, while 79 is 2079 and 05 is 2005.
    Civil c{y >= pivot ? 1900 + y : 2000 + y, m, d};
    if (!IsCalendarDate(c)) return std::nullopt;
    return DayNumber(c);
}

std::optional<int32_t> BoardDay(const HistoryRecord& r, int pivot) {
    // The stored text has no terminating zero to rely on, so the view below is given its length.
    if (r.DateLen != 8) return std::nullopt;
    return BoardDay(std::string_view(r.DateChars, 8), pivot);
}

std::optional<int32_t> ArgumentDay(std::string_view s, int pivot) {
    int y = 0, m = 0, d = 0;
    Civil c{};
    if (s.size() == 10 && s[4] == '-' && s[7] == '-') {
        if (!Digits(s, 0, 4, &y) || !Digits(s, 5, 2, &m) || !Digits(s, 8, 2, &d)) return std::nullopt;
        c = {y, m, d};
    } else {
        // M/D/YY as people write it: one or two digits of month and day, two
        // or four of the year.
        size_t a = s.find('/'), b = a == std::string_view::npos ? a : s.find('/', a + 1);
        // There must be exactly two slashes. In 3/7/97 they are at 1 and 3, which leaves 6 - 3 - 1
        // = 2 digits for the year.
        if (b == std::string_view::npos || s.find('/', b + 1) != std::string_view::npos) return std::nullopt;
        size_t yearDigits = s.size() - b - 1;
        if (a < 1 || a > 2 || b - a - 1 < 1 || b - a - 1 > 2 || (yearDigits != 2 && yearDigits != 4) ||
            !Digits(s, 0, a, &m) || !Digits(s, a + 1, b - a - 1, &d) || !Digits(s, b + 1, yearDigits, &y))
            return std::nullopt;
        // The pivot applies only to two digits; a year typed with four is taken as it is.
        c = {yearDigits == 4 ? y : y >= pivot ? 1900 + y : 2000 + y, m, d};
    }
    if (!IsCalendarDate(c)) return std::nullopt;
    return DayNumber(c);
}

// Fills exactly ten characters and adds no terminating zero. The year has room for four digits, so
// it must lie in 0 to 9999.
void IsoText(int32_t n, char out[10]) {
    Civil c = FromDayNumber(n);
    int v[3] = {c.year, c.month, c.day};
    out[0] = static_cast<char>('0' + v[0] / 1000 % 10);
    out[1] = static_cast<char>('0' + v[0] / 100 % 10);
    out[2] = static_cast<char>('0' + v[0] / 10 % 10);
    out[3] = static_cast<char>('0' + v[0] % 10);
    out[4] = '-';
    out[5] = static_cast<char>('0' + v[1] / 10);
    out[6] = static_cast<char>('0' + v[1] % 10);
    out[7] = '-';
    out[8] = static_cast<char>('0' + v[2] / 10);
    out[9] = static_cast<char>('0' + v[2] % 10);
}

std::string IsoText(int32_t n) {
    char b[10];
    IsoText(n, b);
    return std::string(b, 10);
}

std::string BoardText(int32_t n) {
    Civil c = FromDayNumber(n);
    // The century is lost: 1997-03-07 gives 03/07/97, and reading it back needs a suitable pivot.
    char b[9] = {static_cast<char>('0' + c.month / 10), static_cast<char>('0' + c.month % 10), '/',
                 static_cast<char>('0' + c.day / 10),   static_cast<char>('0' + c.day % 10),   '/',
                 static_cast<char>('0' + c.year / 10 % 10), static_cast<char>('0' + c.year % 10), 0};
    return b;
}

// The earliest day a two-digit year can mean: pivot 80 covers 1980 to 2079.
int32_t FirstDayOfPivot(int pivot) { return DayNumber({1900 + pivot, 1, 1}); }

int64_t MadeAtSeconds() {
    // SOURCE_DATE_EPOCH is the convention for reproducible output: a fixed time in place of the
    // clock. Set but empty counts as not set.
    const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
    if (fixed != nullptr && *fixed != 0) return std::strtoll(fixed, nullptr, 10);
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace ds::datatool
