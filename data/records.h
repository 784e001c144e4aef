// The two file formats: one day of HISTORY.DAT and the record of CONFIG.MV,
// laid out in memory exactly as on disk (little-endian, no padding).
#pragma once
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "runtime/short_string.h"

namespace ds {

static_assert(std::endian::native == std::endian::little, "the files are little-endian");

#pragma pack(push, 1)
struct HistoryRecord {
    uint8_t DateLen;       // 0 to 8 when written by the board or this program
    char DateChars[8];     // bytes past DateLen are kept as they are
    uint16_t SpeedCalls[26];  // slots 0-21 shown; 22-25 kept, zeroed only in new records
    uint16_t Active;
    uint16_t Calls;
    uint16_t NewUsers;
    uint16_t PubPost;
    uint16_t PrivPost;
    uint16_t NetPost;
    uint16_t CritErr;
    uint16_t Uploads;
    uint16_t Downloads;
    int32_t Uk;
    int32_t Dk;
    uint8_t TailBytes[16];
};
#pragma pack(pop)

constexpr uint32_t kHistoryRecordSize = 103;
// The most days the editor opens: it numbers them in 32 bits.
constexpr int64_t kMostDays = INT32_MAX;
static_assert(sizeof(HistoryRecord) == kHistoryRecordSize);
static_assert(offsetof(HistoryRecord, SpeedCalls) == 9);
static_assert(offsetof(HistoryRecord, Active) == 61);
static_assert(offsetof(HistoryRecord, Uk) == 79);
static_assert(offsetof(HistoryRecord, Dk) == 83);
static_assert(offsetof(HistoryRecord, TailBytes) == 87);

// Every counter zero, the date and the board's tail bytes kept: a new day.
inline void ClearCounters(HistoryRecord& r) {
    auto* bytes = reinterpret_cast<uint8_t*>(&r);
    std::memset(bytes + offsetof(HistoryRecord, SpeedCalls), 0,
                offsetof(HistoryRecord, TailBytes) - offsetof(HistoryRecord, SpeedCalls));
}

// The calls at speed slot `i`, 0 to 25.
constexpr uint32_t SpeedSlotOffset(uint32_t i) { return offsetof(HistoryRecord, SpeedCalls) + 2 * i; }
constexpr size_t kSpeedSlotCount = sizeof HistoryRecord::SpeedCalls / 2;

// The counters the editor shows and edits, by the names the field editor is
// asked for: the day's counters, then the calls at speed slots 0-21.
struct HistoryField {
    const char* name;
    uint32_t offset;
    uint32_t size;  // 2: an unsigned 16-bit counter; 4: a signed 32-bit one
};
#define DS_COUNTER(member) HistoryField{#member, offsetof(HistoryRecord, member), sizeof HistoryRecord::member}
#define DS_SLOT(i) HistoryField{#i, SpeedSlotOffset(i), 2}
inline constexpr HistoryField kHistoryFields[] = {
    DS_COUNTER(Active),   DS_COUNTER(Calls),   DS_COUNTER(NewUsers), DS_COUNTER(PubPost),   DS_COUNTER(PrivPost),
    DS_COUNTER(NetPost),  DS_COUNTER(CritErr), DS_COUNTER(Uploads),  DS_COUNTER(Downloads), DS_COUNTER(Uk),
    DS_COUNTER(Dk),       DS_SLOT(0),          DS_SLOT(1),           DS_SLOT(2),            DS_SLOT(3),
    DS_SLOT(4),           DS_SLOT(5),          DS_SLOT(6),           DS_SLOT(7),            DS_SLOT(8),
    DS_SLOT(9),           DS_SLOT(10),         DS_SLOT(11),          DS_SLOT(12),           DS_SLOT(13),
    DS_SLOT(14),          DS_SLOT(15),         DS_SLOT(16),          DS_SLOT(17),           DS_SLOT(18),
    DS_SLOT(19),          DS_SLOT(20),         DS_SLOT(21),
};
#undef DS_COUNTER
#undef DS_SLOT
// The day's counters come first, Active to Dk; the slots follow.
constexpr size_t kDayCounterCount = 11;
static_assert(kHistoryFields[kDayCounterCount].offset == SpeedSlotOffset(0));

// The connection speed whose calls each shown slot counts, by the name the
// screen, the help and the data tool's columns give it.
inline constexpr std::string_view kSlotSpeeds[] = {
    "Local", "300",   "1200",  "1275",  "2400",  "4800",  "7200",  "9600",  "12000", "14400",  "16800",
    "19200", "21600", "24000", "26400", "28800", "31200", "33600", "38400", "57600", "64000", "115200",
};
constexpr size_t kShownSlotCount = std::size(kSlotSpeeds);
static_assert(std::size(kHistoryFields) == kDayCounterCount + kShownSlotCount);

// The field named `name`: a name that is no field does not compile.
consteval const HistoryField& FieldNamed(std::string_view name) {
    for (const HistoryField& f : kHistoryFields)
        if (name == f.name) return f;
    throw "no such field";
}

inline int64_t FieldValue(const HistoryRecord& r, const HistoryField& f) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    if (f.size == 4) {
        int32_t v;
        std::memcpy(&v, bytes + f.offset, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, bytes + f.offset, 2);
    return v;
}

// A 16-bit field keeps the low 16 bits of `v`.
inline void SetField(HistoryRecord& r, const HistoryField& f, int32_t v) {
    auto* bytes = reinterpret_cast<uint8_t*>(&r);
    if (f.size == 4) {
        std::memcpy(bytes + f.offset, &v, 4);
    } else {
        auto low = static_cast<uint16_t>(v);
        std::memcpy(bytes + f.offset, &low, 2);
    }
}

// The date as shown: a length byte above 8 still shows only the 8 stored characters.
inline ShortString DateText(const HistoryRecord& r) {
    return ShortString(std::string_view(r.DateChars, r.DateLen > 8 ? 8 : r.DateLen));
}

constexpr uint32_t kConfigRecordSize = 8612;
constexpr uint32_t kHistoryDirOffset = 2;
constexpr uint32_t kFooterText1Offset = 1004;
constexpr uint32_t kFooterText2Offset = 1085;

struct ConfigRecord {
    uint8_t bytes[kConfigRecordSize];
};

// A length-prefixed text at `offset`: the length byte and exactly that many
// characters, whatever field they run into.
inline ShortString ConfigText(const ConfigRecord& c, uint32_t offset) {
    uint8_t n = c.bytes[offset];
    return ShortString(std::string_view(reinterpret_cast<const char*>(c.bytes) + offset + 1, n));
}

// The other way, for tools and tests that make a board: the length byte, then
// the characters.
inline void PutConfigText(ConfigRecord& c, uint32_t offset, std::string_view text) {
    c.bytes[offset] = static_cast<uint8_t>(text.size());
    const size_t room = kConfigRecordSize - offset - 1;
    std::memcpy(c.bytes + offset + 1, text.data(), text.size() < room ? text.size() : room);
}

// A CONFIG.MV naming the directory of HISTORY.DAT and the two footer texts,
// every other byte `fill`.
inline ConfigRecord MakeConfig(std::string_view historyDir, std::string_view footer1, std::string_view footer2,
                               uint8_t fill = 0) {
    ConfigRecord c;
    std::memset(c.bytes, fill, sizeof c.bytes);
    PutConfigText(c, kHistoryDirOffset, historyDir);
    PutConfigText(c, kFooterText1Offset, footer1);
    PutConfigText(c, kFooterText2Offset, footer2);
    return c;
}

}  // namespace ds
