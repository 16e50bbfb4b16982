// The tablet's report as it travels: the bytes a tablet sends for a status, a
// position and a level, read back the same over the whole range, negative
// positions included; and which bytes can make a report as sent.
#include "report_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Reports whose bytes were worked out by hand, so that the encoder and the
// decoder cannot agree on a mistake.
TEST(ReportFormat, KnownReportsHaveTheirBytes)
{
    const struct {
        const char* what;
        TabletReport report;
        ReportBytes bytes;
    } CASES[] = {
        {"the area's far corner", {STATUS_HOVERING, 10029, 7492, 0}, {0xA0, 0x4E, 0x2D, 0x00, 0x3A, 0x44, 0x00}},
        {"the origin, pressed", {STATUS_PRESSING, 0, 0, 20}, {0xE8, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00}},
        {"the highest position, the heaviest level", {STATUS_PRESSING, 16383, 16383, 127},
         {0xE8, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x00}},
        {"just beyond the left and top edges", {STATUS_HOVERING, -1, -2, 0}, {0xA0, 0xFF, 0x7F, 0x00, 0xFF, 0x7E, 0x00}},
        {"-128 on both axes", {STATUS_RELEASING, -128, -128, 0}, {0xE0, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00}},
        {"-129 and 128", {STATUS_HOVERING, -129, 128, 0}, {0xA0, 0xFE, 0x7F, 0x00, 0x01, 0x00, 0x00}},
        {"the lowest position, the lowest level", {STATUS_RELEASING, -16384, -16384, -128},
         {0xE0, 0x80, 0x00, 0x80, 0x80, 0x00, 0x00}},
        {"a negative level", {STATUS_RELEASING, 100, 200, -1}, {0xE0, 0x00, 0x64, 0xFF, 0x01, 0x48, 0x00}},
    };
    for (const auto& c : CASES) {
        EXPECT_EQ(EncodeReport(c.report), c.bytes) << c.what;
        EXPECT_EQ(DecodeReport(c.bytes.data()), c.report) << c.what;
    }
}

// What the bridge reads but a tablet never sets: bit 7 of a low part, the
// unused byte. The bridge's buffer is signed: the same bytes read the same.
TEST(ReportFormat, DecodingIgnoresBit7OfTheLowPartsAndTheUnusedByte)
{
    const ReportBytes sent = {0xE8, 0x4E, 0x2D, 0x14, 0x3A, 0x44, 0x00};
    const ReportBytes marked = {0xE8, 0x4E, 0xAD, 0x14, 0x3A, 0xC4, 0xFF};
    EXPECT_EQ(DecodeReport(marked.data()), DecodeReport(sent.data()));
    std::int8_t buffer[REPORT_SIZE];
    for (int i = 0; i < REPORT_SIZE; ++i)
        buffer[i] = static_cast<std::int8_t>(marked[i]);
    EXPECT_EQ(DecodeReport(buffer), DecodeReport(sent.data()));
}

// Every position and every level a report can carry comes back as it was
// sent, and every report a tablet sends can be heard as one.
TEST(ReportFormat, EveryPositionAndLevelIsReadBackAsSent)
{
    int tried = 0;
    for (std::int32_t x = LOWEST_COORDINATE; x <= HIGHEST_COORDINATE; ++x) {
        const std::int32_t y = HIGHEST_COORDINATE - (x - LOWEST_COORDINATE);  // the other axis the other way
        const std::int32_t level = LOWEST_LEVEL + (x - LOWEST_COORDINATE) % (HIGHEST_LEVEL - LOWEST_LEVEL + 1);
        for (const std::uint8_t status : {STATUS_HOVERING, STATUS_PRESSING, STATUS_RELEASING}) {
            const TabletReport report = {status, x, y, level};
            const ReportBytes bytes = EncodeReport(report);
            ASSERT_EQ(DecodeReport(bytes.data()), report) << x << ", " << y << ", level " << level;
            for (int at = 0; at < REPORT_SIZE; ++at)
                ASSERT_TRUE(FitsReportAt(at, bytes[at])) << x << ", " << y << ", level " << level << ": byte " << at;
            ++tried;
        }
    }
    EXPECT_EQ(tried, 3 * 32768);
}

// Each pair of bytes with the low part's bit 7 clear is one position, and
// one only: sending what was read gives the same bytes.
TEST(ReportFormat, EveryPairOfBytesAsSentIsOnePosition)
{
    for (int high = 0; high <= 0xFF; ++high) {
        for (int low = 0; low <= 0x7F; ++low) {
            const ReportBytes bytes = {STATUS_HOVERING, static_cast<std::uint8_t>(high), static_cast<std::uint8_t>(low),
                                       static_cast<std::uint8_t>(high), static_cast<std::uint8_t>(high),
                                       static_cast<std::uint8_t>(low), 0x00};
            const TabletReport report = DecodeReport(bytes.data());
            ASSERT_TRUE(report.x >= LOWEST_COORDINATE && report.x <= HIGHEST_COORDINATE) << high << " " << low;
            ASSERT_EQ(EncodeReport(report), bytes) << high << " " << low;
        }
    }
}

// Which bytes a report as sent can have where: the finder's rule for the
// first byte is the bridge's, text (no byte of 0x80 or above) has no status
// byte, a run of one byte never makes a report, and the low parts have bit 7
// clear. (Which status bytes there are, and what each does, is the report
// handling's tests'.)
TEST(ReportFormat, OnlyAStatusByteStartsAReportAndLowPartsHaveBit7Clear)
{
    for (const std::uint8_t status : {STATUS_PRESSING, STATUS_RELEASING, STATUS_HOVERING})
        EXPECT_TRUE(IsStatus(status)) << int(status);
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const auto b = static_cast<std::uint8_t>(byte);
        EXPECT_EQ(FitsReportAt(STATUS_AT, b), IsStatus(b)) << byte;
        if (byte < 0x80) {
            EXPECT_FALSE(IsStatus(b)) << byte;
        }
        bool wholeRun = true;
        for (int at = 0; at < REPORT_SIZE; ++at)
            wholeRun = wholeRun && FitsReportAt(at, b);
        EXPECT_FALSE(wholeRun) << "seven bytes " << byte;
        for (const int at : {X_LOW_AT, Y_LOW_AT, UNUSED_AT})
            EXPECT_EQ(FitsReportAt(at, b), byte < 0x80) << byte << " at " << at;
        for (const int at : {X_HIGH_AT, LEVEL_AT, Y_HIGH_AT})
            EXPECT_TRUE(FitsReportAt(at, b)) << byte << " at " << at;
    }
}

}  // namespace
