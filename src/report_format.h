// The tablet's report as it travels on the line, and nothing else: its seven
// bytes, what each carries, where a report starts, and the bytes a tablet
// sends for a status, a position and a press level. The bridge, the finder,
// the virtual tablet, the benchmarks and the tests all read and write reports
// through this one header, so that none of them can drift from the others.
// (What a report does to the pointer is report.h's.)
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

constexpr int REPORT_SIZE = 7;  // bytes of one report

// Where each part of a report stands among its bytes.
constexpr int STATUS_AT = 0;
constexpr int X_HIGH_AT = 1;
constexpr int X_LOW_AT = 2;
constexpr int LEVEL_AT = 3;
constexpr int Y_HIGH_AT = 4;
constexpr int Y_LOW_AT = 5;
constexpr int UNUSED_AT = 6;  // sent below 0x80, read by nobody

// The three status bytes; a block that starts with any other byte is no report.
constexpr std::uint8_t STATUS_PRESSING = 0xE8;   // may press the left button
constexpr std::uint8_t STATUS_RELEASING = 0xE0;  // may release it
constexpr std::uint8_t STATUS_HOVERING = 0xA0;   // moves only

// A position on either axis, in the tablet's units: a signed high part
// times 128 plus the low part's low 7 bits covers -16384 to 16383.
constexpr std::int32_t LOWEST_COORDINATE = -16384;
constexpr std::int32_t HIGHEST_COORDINATE = 16383;
// A press level travels as a signed byte.
constexpr std::int32_t LOWEST_LEVEL = -128;
constexpr std::int32_t HIGHEST_LEVEL = 127;

using ReportBytes = std::array<std::uint8_t, REPORT_SIZE>;

// What one report carries.
struct TabletReport {
    std::uint8_t status = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;
    bool operator==(const TabletReport&) const = default;
};

constexpr bool IsStatus(std::uint8_t byte)
{
    return byte == STATUS_PRESSING || byte == STATUS_RELEASING || byte == STATUS_HOVERING;
}

// A coordinate from its two bytes: the high one signed (0x80 to 0xFF count
// as -128 to -1); of the low one, bit 7 is ignored.
constexpr std::int32_t TabletCoordinate(std::uint8_t high, std::uint8_t low)
{
    return static_cast<std::int8_t>(high) * 128 + (low & 0x7F);
}

// The report in the first REPORT_SIZE bytes at `bytes`, whatever their type
// (the bridge's buffer is signed, lines give unsigned bytes). Every block
// decodes; whether it is a report at all is its status byte's say.
template <typename Byte>
constexpr TabletReport DecodeReport(const Byte* bytes)
{
    static_assert(sizeof(Byte) == 1, "a report is read byte by byte");
    const auto at = [bytes](int i) { return static_cast<std::uint8_t>(bytes[i]); };
    TabletReport report;
    report.status = at(STATUS_AT);
    report.x = TabletCoordinate(at(X_HIGH_AT), at(X_LOW_AT));
    report.y = TabletCoordinate(at(Y_HIGH_AT), at(Y_LOW_AT));
    report.level = static_cast<std::int8_t>(at(LEVEL_AT));
    return report;
}

// The seven bytes a tablet sends for this report: the inverse of
// DecodeReport for positions from LOWEST_COORDINATE to HIGHEST_COORDINATE
// and levels from LOWEST_LEVEL to HIGHEST_LEVEL. The low parts and the
// unused byte go out with bit 7 clear.
constexpr ReportBytes EncodeReport(const TabletReport& report)
{
    ReportBytes bytes = {};
    bytes[STATUS_AT] = report.status;
    bytes[X_HIGH_AT] = static_cast<std::uint8_t>((report.x >> 7) & 0xFF);
    bytes[X_LOW_AT] = static_cast<std::uint8_t>(report.x & 0x7F);
    bytes[LEVEL_AT] = static_cast<std::uint8_t>(report.level & 0xFF);
    bytes[Y_HIGH_AT] = static_cast<std::uint8_t>((report.y >> 7) & 0xFF);
    bytes[Y_LOW_AT] = static_cast<std::uint8_t>(report.y & 0x7F);
    bytes[UNUSED_AT] = 0;
    return bytes;
}

constexpr ReportBytes EncodeReport(std::uint8_t status, std::int32_t x, std::int32_t y, std::int32_t level = 0)
{
    return EncodeReport(TabletReport{status, x, y, level});
}

// Whether a byte can stand at place `at` of a report as a tablet sends it:
// a status byte first; then anything in the high parts and the level, which
// are signed (a pen beyond the area's left or top edge sends a high part of
// 0x80 or above); and bit 7 clear in the low parts and the unused byte. So
// plain text, which has no byte of 0x80 or above, never starts a report, and
// no run of one byte (a line at another speed, Latin-1 spaces) is one.
constexpr bool FitsReportAt(int at, std::uint8_t byte)
{
    switch (at) {
    case STATUS_AT:
        return IsStatus(byte);
    case X_LOW_AT:
    case Y_LOW_AT:
    case UNUSED_AT:
        return byte < 0x80;
    default:
        return true;
    }
}

// After a block of nInBlock bytes that was dropped for its status byte:
// when one of the three status bytes stands further on in it, the next
// report starts there, so a byte lost on the line, or a start in the middle
// of a report, costs one dropped block, not the session. That report's bytes
// are moved to the buffer's start; returns how many, 0 meaning the next read
// is a whole report. Only the status byte is looked at: whatever follows it
// is still to come.
template <typename Byte>
std::uint32_t KeepNextReport(Byte* buffer, std::uint32_t nInBlock)
{
    static_assert(sizeof(Byte) == 1, "a report is read byte by byte");
    if (IsStatus(static_cast<std::uint8_t>(buffer[0])))
        return 0;
    for (std::uint32_t i = 1; i < nInBlock; ++i) {
        if (IsStatus(static_cast<std::uint8_t>(buffer[i]))) {
            std::memmove(buffer, buffer + i, nInBlock - i);
            return nInBlock - i;
        }
    }
    return 0;
}
