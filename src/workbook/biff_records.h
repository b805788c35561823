#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sonavel {

namespace biff {
constexpr std::uint16_t formula = 0x0006;
constexpr std::uint16_t eof = 0x000A;
constexpr std::uint16_t dateMode = 0x0022;
constexpr std::uint16_t filePass = 0x002F;
constexpr std::uint16_t continueRecord = 0x003C;
constexpr std::uint16_t boundSheet = 0x0085;
constexpr std::uint16_t mulRk = 0x00BD;
constexpr std::uint16_t richString = 0x00D6;
constexpr std::uint16_t xf = 0x00E0;
constexpr std::uint16_t sst = 0x00FC;
constexpr std::uint16_t labelSst = 0x00FD;
constexpr std::uint16_t number = 0x0203;
constexpr std::uint16_t label = 0x0204;
constexpr std::uint16_t boolErr = 0x0205;
constexpr std::uint16_t string = 0x0207;
constexpr std::uint16_t rk = 0x027E;
constexpr std::uint16_t format = 0x041E;
constexpr std::uint16_t bof = 0x0809;
// Beginnings of files older than BIFF5.
constexpr std::uint16_t bofBiff2 = 0x0009;
constexpr std::uint16_t bofBiff3 = 0x0209;
constexpr std::uint16_t bofBiff4 = 0x0409;
} // namespace biff

inline std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct BiffRecord {
    std::uint16_t type = 0;
    std::span<const unsigned char> data;
};

// Walks the records of a workbook stream: a 16-bit type, a 16-bit length, then the data.
class RecordReader {
public:
    explicit RecordReader(std::span<const unsigned char> stream) : stream_(stream) {}

    std::size_t size() const { return stream_.size(); }
    void seek(std::size_t offset) { offset_ = offset; }
    std::size_t offset() const { return offset_; }
    // False at the end of the stream; throws XlsFormatError when a record runs past it.
    bool next(BiffRecord& record);
    // Whether the next record is of this type, without moving.
    bool nextIs(std::uint16_t type) const;

private:
    std::span<const unsigned char> stream_;
    std::size_t offset_ = 0;
};

// A record's data together with the CONTINUE records that carry its overflow. Text split over
// such a boundary restarts with a byte that tells whether the characters go on as one byte or two;
// everything else simply runs on.
class ContinuedReader {
public:
    // Takes `first` and every CONTINUE record that directly follows it from `reader`.
    void start(const BiffRecord& first, RecordReader& reader);

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    void skip(std::size_t count);
    std::size_t remaining() const;
    // Appends `count` characters as UTF-8.
    void appendChars(std::size_t count, bool twoByte, std::string& out);
    // A whole string: a 16-bit (or 8-bit) character count, an option byte, optional rich-text run
    // and extended-data sizes, the characters, then the runs and extended data, which are skipped.
    std::string unicodeString(bool shortCount = false);

private:
    bool advance();
    void nextSegment();

    std::vector<std::span<const unsigned char>> segments_;
    std::size_t segment_ = 0;
    std::size_t offset_ = 0;
    std::size_t before_ = 0; // bytes of the segments before the current one
    std::size_t total_ = 0;
};

} // namespace sonavel
