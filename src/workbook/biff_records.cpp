/*
 * Reads BIFF records from a workbook stream and decodes values that may spill over into CONTINUE
 * records. RecordReader yields each record as a type plus a span into the stream.
 * ContinuedReader::start gathers a record and the CONTINUE records right after it into segments
 * over the same bytes, so the stream must outlive both readers. The u8/u16/u32, skip and string
 * readers then move one cursor across those segments: the segment index, the offset inside it and
 * the bytes of earlier segments. They call throwCorrupt when data runs out, and text comes out as
 * UTF-8.
 */
#include "workbook/biff_records.h"

#include "workbook/xls_error.h"

#include <algorithm>

namespace sonavel {
namespace {

// Compressed BIFF8 text keeps only the low byte of each UTF-16 unit, which makes it Latin-1.
// Some writers put Windows-1252 bytes there instead; the control characters 0x80–0x9F that
// Latin-1 would give never stand in real text, so those bytes are read as Windows-1252.
constexpr char16_t windows1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Encodes one code point as UTF-8 in one to four bytes chosen by its range. For example, 0xE9
// gives 0xC3 (0xC0 | 0xE9 >> 6) and then 0xA9 (0x80 | 0x29). Every caller here passes at most
// 0x10FFFF, the largest value a surrogate pair can form.
void appendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | cp >> 6));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | cp >> 12));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | cp >> 18));
        out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// U+FFFD is written in place of every unpaired surrogate.
constexpr char32_t replacement = 0xFFFD;

} // namespace

bool RecordReader::next(BiffRecord& record) {
    // The second test catches a seek past the end, where the unsigned subtraction in the first
    // test wraps to a huge value. Fewer than 4 leftover bytes are treated as the end, not as
    // damage.
    if (stream_.size() - offset_ < 4 || offset_ > stream_.size())
        return false;
    const unsigned char* header = stream_.data() + offset_;
    const std::size_t length = le16(header + 2);
    // The header's length is checked against what follows the 4-byte header, so a record that
    // claims more throws instead of being cut short.
    if (stream_.size() - offset_ - 4 < length)
        throwCorrupt("rekord wychodzi poza koniec strumienia skoroszytu");
    record.type = le16(header);
    // The data is a view into the stream, not a copy.
    record.data = stream_.subspan(offset_ + 4, length);
    offset_ += 4 + length;
    return true;
}

// Peeks at the type of the next header only, and answers yes only when a full 4-byte header is
// there.
bool RecordReader::nextIs(std::uint16_t type) const {
    return offset_ <= stream_.size() && stream_.size() - offset_ >= 4 &&
           le16(stream_.data() + offset_) == type;
}

void ContinuedReader::start(const BiffRecord& first, RecordReader& reader) {
    segments_.clear();
    segments_.push_back(first.data);
    BiffRecord more;
    // nextIs is tested first so that the first non-CONTINUE record stays unread for the caller.
    while (reader.nextIs(biff::continueRecord) && reader.next(more))
        segments_.push_back(more.data);
    // Resetting the cursor lets one reader be reused for another record.
    segment_ = 0;
    offset_ = 0;
    before_ = 0;
    total_ = 0;
    // total_ sums all segments so that remaining() can subtract what has been consumed.
    for (const auto& segment : segments_)
        total_ += segment.size();
}

void ContinuedReader::nextSegment() {
    // before_ accumulates the sizes of passed segments. With segments of 10 and 4 bytes, it is 14
    // once the third segment is reached.
    before_ += segments_[segment_].size();
    ++segment_;
    offset_ = 0;
}

bool ContinuedReader::advance() {
    // This loops rather than stepping once, so empty CONTINUE segments are passed over. On false
    // the cursor stays at the end of the last segment.
    while (offset_ >= segments_[segment_].size()) {
        if (segment_ + 1 >= segments_.size())
            return false;
        nextSegment();
    }
    return true;
}

std::uint8_t ContinuedReader::u8() {
    if (!advance())
        throwCorrupt("rekord jest krótszy, niż wynika z jego treści");
    return segments_[segment_][offset_++];
}

// The fast path takes both bytes from the current segment. The second test catches an offset past
// the size, where the subtraction would wrap.
std::uint16_t ContinuedReader::u16() {
    const auto& seg = segments_[segment_];
    if (seg.size() - offset_ >= 2 && offset_ <= seg.size()) {
        offset_ += 2;
        return le16(seg.data() + offset_ - 2);
    }
    // Otherwise two u8 calls cross into the next segment, low byte first. For example, 0x34 ending
    // one segment and 0x12 starting the next give 0x1234.
    const std::uint16_t low = u8();
    return static_cast<std::uint16_t>(low | u8() << 8);
}

std::uint32_t ContinuedReader::u32() {
    // The low half comes first, and either half may itself straddle a segment boundary.
    const std::uint32_t low = u16();
    return low | static_cast<std::uint32_t>(u16()) << 16;
}

// Consumes the bytes in chunks bounded by the current segment and throws if the segments run out
// first. skip(0) does nothing.
void ContinuedReader::skip(std::size_t count) {
    while (count > 0) {
        if (!advance())
            throwCorrupt("rekord jest krótszy, niż wynika z jego treści");
        const std::size_t n = std::min(count, segments_[segment_].size() - offset_);
        offset_ += n;
        count -= n;
    }
}

// Bytes left from the cursor to the end of the last segment.
std::size_t ContinuedReader::remaining() const {
    return total_ - before_ - offset_;
}

void ContinuedReader::appendChars(std::size_t count, bool twoByte, std::string& out) {
    char32_t high = 0; // a high surrogate waiting for its partner
    while (count > 0) {
        if (offset_ >= segments_[segment_].size()) {
            // Characters that go on in the next record start with a fresh option byte there.
            if (segment_ + 1 >= segments_.size())
                throwCorrupt("tekst wychodzi poza koniec rekordu");
            nextSegment();
            // The low bit of the fresh option byte sets the width for the rest of the characters.
            // This branch runs only while characters remain, so text that ends exactly at a
            // boundary reads no option byte.
            twoByte = (u8() & 1) != 0;
            continue;
        }
        const auto& seg = segments_[segment_];
        const unsigned char* p = seg.data() + offset_;
        // Counts whole characters left in this segment. A lone byte of a two-byte character gives
        // 0 and throws.
        const std::size_t available = (seg.size() - offset_) / (twoByte ? 2 : 1);
        if (available == 0)
            throwCorrupt("tekst wychodzi poza koniec rekordu");
        const std::size_t n = std::min(count, available);
        if (!twoByte) {
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned char c = p[i];
                if (c < 0x80)
                    out.push_back(static_cast<char>(c));
                else
                    appendUtf8(c < 0xA0 ? windows1252[c - 0x80] : c, out);
            }
            offset_ += n;
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                const char32_t unit = le16(p + 2 * i);
                // A pending high surrogate joins a following low one. For example, 0xD83D then
                // 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Otherwise U+FFFD is
                // written and this unit is handled on its own below.
                if (high != 0) {
                    if (unit >= 0xDC00 && unit <= 0xDFFF) {
                        appendUtf8(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), out);
                        high = 0;
                        continue;
                    }
                    appendUtf8(replacement, out);
                    high = 0;
                }
                // A high surrogate is held for the next unit, even across a segment boundary,
                // because high lives for the whole call.
                if (unit >= 0xD800 && unit <= 0xDBFF)
                    high = unit;
                else if (unit >= 0xDC00 && unit <= 0xDFFF)
                    appendUtf8(replacement, out);
                else
                    appendUtf8(unit, out);
            }
            offset_ += 2 * n;
        }
        count -= n;
    }
    // A high surrogate at the end of the text has no partner, and pairs are never joined across
    // separate calls.
    if (high != 0)
        appendUtf8(replacement, out);
}

std::string ContinuedReader::unicodeString(bool shortCount) {
    const std::size_t count = shortCount ? u8() : u16();
    const std::uint8_t options = u8();
    // The rich-text run count (bit 0x08) comes before the extended-data size (bit 0x04), in that
    // order in the data.
    const std::size_t runs = (options & 0x08) ? u16() : 0;
    const std::size_t extended = (options & 0x04) ? u32() : 0;
    std::string text;
    // The reservation is capped by remaining() so that a damaged count cannot reserve more than
    // the record holds.
    text.reserve(std::min(count, remaining()));
    appendChars(count, (options & 0x01) != 0, text);
    // Each run takes 4 bytes. Runs and extended data follow the characters, so they are skipped
    // only after the text is read.
    skip(4 * runs);
    skip(extended);
    return text;
}

} // namespace sonavel
