// The two file formats: one day of HISTORY.DAT and the record of CONFIG.MV,
// laid out in memory exactly as on disk (little-endian, no padding).
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/runtime/short_string.h"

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
static_assert(sizeof(HistoryRecord) == kHistoryRecordSize);
static_assert(offsetof(HistoryRecord, SpeedCalls) == 9);
static_assert(offsetof(HistoryRecord, Active) == 61);
static_assert(offsetof(HistoryRecord, Uk) == 79);
static_assert(offsetof(HistoryRecord, Dk) == 83);
static_assert(offsetof(HistoryRecord, TailBytes) == 87);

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

}  // namespace ds
