#include "support/fixtures.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace ds::testing {

TempDir::TempDir() {
    // create_directory is false when the name is taken, so a fresh name is ours alone.
    static std::mt19937_64 rng{std::random_device{}()};
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // Twelve hex digits carry 48 random bits; the name and its terminator take 22 of the 32
        // bytes.
        std::snprintf(name, sizeof name, "daystats-%012llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
        auto p = base / name;
        if (std::filesystem::create_directory(p)) {
            path_ = p.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Gives the owner full rights back first, since remove_all could not list or empty a directory
    // whose permissions a test had taken away. Errors go to ec because a destructor must not
    // throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file);
}

std::vector<uint8_t> ConfigBytes(const std::string& historyDir, const std::string& footer1,
                                 const std::string& footer2, uint8_t fill) {
    const ConfigRecord c = MakeConfig(historyDir, footer1, footer2, fill);
    return {c.bytes, c.bytes + kConfigRecordSize};
}

HistoryRecord BlankDay(const std::string& date, const HistoryRecord* tailFrom) {
    HistoryRecord r;
    std::memset(&r, 0, sizeof r);
    r.DateLen = static_cast<uint8_t>(date.size());
    std::memcpy(r.DateChars, date.data(), date.size() > 8 ? 8 : date.size());
    if (tailFrom != nullptr) std::memcpy(r.TailBytes, tailFrom->TailBytes, sizeof r.TailBytes);
    return r;
}

HistoryRecord MakeRecord(int seed, const std::string& date) {
    HistoryRecord r = BlankDay(date);
    auto v = [&](int k) { return static_cast<uint16_t>((seed * 131 + k * 17) % 60000 + 1); };
    for (int i = 0; i < 26; ++i) r.SpeedCalls[i] = v(i);
    r.Active = v(30);
    r.Calls = v(31);
    r.NewUsers = v(32);
    r.PubPost = v(33);
    r.PrivPost = v(34);
    r.NetPost = v(35);
    r.CritErr = v(36);
    r.Uploads = v(37);
    r.Downloads = v(38);
    r.Uk = static_cast<int32_t>(static_cast<uint32_t>(seed) * 100003u + 7u);  // wraps for big boards
    r.Dk = -(seed * 7919 + 3);
    for (int i = 0; i < 16; ++i) r.TailBytes[i] = static_cast<uint8_t>(seed * 16 + i + 1);
    return r;
}

std::vector<uint8_t> HistoryBytes(const std::vector<HistoryRecord>& records) {
    std::vector<uint8_t> b(records.size() * kHistoryRecordSize);
    // Copies the records as they lie in memory, which needs kHistoryRecordSize to equal
    // sizeof(HistoryRecord). With no records data() may be null, which memcpy does not allow.
    if (!records.empty()) std::memcpy(b.data(), records.data(), b.size());
    return b;
}

std::vector<HistoryRecord> Records(int count) {
    std::vector<HistoryRecord> rs;
    for (int i = 0; i < count; ++i) {
        char date[16];
        // Months of 28 days keep the dates valid: index 27 gives 01/28/97, 28 gives 02/01/97, and
        // 336 starts again at 01/01/97.
        std::snprintf(date, sizeof date, "%02d/%02d/97", (i / 28) % 12 + 1, i % 28 + 1);
        rs.push_back(MakeRecord(i + 1, date));
    }
    return rs;
}

std::vector<HistoryRecord> AlternatingDays(int count) {
    std::vector<HistoryRecord> rs;
    for (int i = 0; i < count; ++i) {
        const bool odd = i % 2 != 0;
        HistoryRecord r = MakeRecord(i + 1, odd ? "12/12/88" : "01/01/97");
        const uint16_t v = odd ? 22222 : 11111;
        for (size_t k = 0; k < 26; ++k) r.SpeedCalls[k] = v;  // packed: no references
        r.Active = r.Calls = r.NewUsers = r.PubPost = r.PrivPost = v;
        r.NetPost = r.CritErr = r.Uploads = r.Downloads = v;
        r.Uk = r.Dk = odd ? 2000000000 : 1111111111;
        rs.push_back(r);
    }
    return rs;
}

Board::Board(const std::vector<HistoryRecord>& records, const std::string& footer1, const std::string& footer2) {
    WriteBytes(config(), ConfigBytes(dir.path(), footer1, footer2));
    WriteBytes(history(), HistoryBytes(records));
}

std::string Backslashed(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

int OpenDescriptors() {
    std::error_code ec;
    int n = 0;
    // The iterator holds a descriptor on the directory it lists, so the count includes that one;
    // it cancels out when two counts are compared.
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
    return ec ? -1 : n;
}

// Built by count, because a literal holding just a NUL would be read as an empty C string.
std::string Ext(int scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

}  // namespace ds::testing
