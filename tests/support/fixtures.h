// Small board directories made on the spot for tests: a CONFIG.MV naming the
// directory itself, a HISTORY.DAT of given records, and helpers to read the
// files back byte for byte.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/records.h"
#include "os/dos.h"

namespace ds::testing {

// A fresh directory under the system's temporary directory, removed at destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::vector<uint8_t> ReadBytes(const std::string& file);
void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes);

// A CONFIG.MV record with the three fields set and every other byte `fill`.
std::vector<uint8_t> ConfigBytes(const std::string& historyDir, const std::string& footer1,
                                 const std::string& footer2, uint8_t fill = 0);

// A record with every field distinct, derived from `seed`, and the given date.
HistoryRecord MakeRecord(int seed, const std::string& date);
// A day with this date (up to 8 characters) and every counter zero, as
// inserted in front of `tailFrom`: with its tail bytes, else zeros.
HistoryRecord BlankDay(const std::string& date, const HistoryRecord* tailFrom = nullptr);
std::vector<uint8_t> HistoryBytes(const std::vector<HistoryRecord>& records);
std::vector<HistoryRecord> Records(int count);  // dates 01/01/97 onwards
// Days in which every shown digit differs from the day before: the dearest
// move for a screen that sends only what changed.
std::vector<HistoryRecord> AlternatingDays(int count);

// A board directory: CONFIG.MV pointing at itself, HISTORY.DAT with `records`.
struct Board {
    TempDir dir;
    explicit Board(const std::vector<HistoryRecord>& records, const std::string& footer1 = "Merovale BBS",
                   const std::string& footer2 = "Sysop Test");
    std::string history() const { return dir.File("HISTORY.DAT"); }
    std::string config() const { return dir.File("CONFIG.MV"); }
    std::vector<uint8_t> historyBytes() const { return ReadBytes(history()); }
};

// The path with every '/' as '\\', as a board's files would write it.
std::string Backslashed(std::string path);

// How many descriptors this process has open; -1 where /proc does not tell.
int OpenDescriptors();

// Key-stream bytes of the extended keys.
std::string Ext(int scanCode);
inline const std::string kF1 = Ext(kScanF1), kUp = Ext(kScanUp), kDown = Ext(kScanDown), kRight = Ext(kScanRight),
                         kLeft = Ext(kScanLeft), kPgUp = Ext(kScanPgUp), kPgDn = Ext(kScanPgDn),
                         kHome = Ext(kScanHome), kEnd = Ext(kScanEnd);

}  // namespace ds::testing
