// Start-up, read loop and report handling of the tablet bridge.
#include "tablet_bridge.h"

#include "serial_port.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace {

// Status bytes of the reports the bridge acts on.
constexpr std::uint8_t STATUS_PRESSING = 0xE8;   // may press the left button
constexpr std::uint8_t STATUS_RELEASING = 0xE0;  // may release it
constexpr std::uint8_t STATUS_HOVERING = 0xA0;   // moves only

constexpr std::int32_t PRESS_THRESHOLD = 7;  // a level above it presses, at or below it releases
constexpr DWORD RELEASE_PAUSE_MS = 10;

constexpr int START_X = 100;
constexpr int START_Y = 100;

// Tablet units to screen pixels: the coordinate times the numerator, divided
// with truncation toward zero, then doubled, in that order. Folded into one
// factor first the rule would be 0; doubling first would give odd positions.
struct ScalingRule {
    std::int32_t numerator;
    std::int32_t denominator;
};
constexpr ScalingRule CONST_X = {1679, 10029};
constexpr ScalingRule CONST_Y = {1049, 7492};

constexpr std::int32_t Scale(std::int32_t data, ScalingRule rule)
{
    return data * rule.numerator / rule.denominator * 2;
}

static_assert(Scale(10029, CONST_X) == 3358 && Scale(7492, CONST_Y) == 2098);
static_assert(Scale(16383, CONST_X) == 5484 && Scale(16383, CONST_Y) == 4586);
static_assert(Scale(-16384, CONST_X) == -5484 && Scale(-16384, CONST_Y) == -4588);
static_assert(Scale(-5, CONST_X) == 0 && Scale(-6, CONST_X) == -2);

// A coordinate travels as a signed high part (times 128) and a low part of
// which only the low 7 bits count.
constexpr std::int32_t TabletCoordinate(std::int8_t high, std::int8_t low)
{
    return high * 128 + (low & 0x7F);
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

enum class Entry { Number, NotANumber, EndOfInput };

// Reads a decimal integer as "%d" would: blanks and line ends skipped, an
// optional sign, digits up to the first other character, which is left
// unread. Unlike "%d", a number that does not fit in 32 bits is refused.
Entry ScanDecimal(std::int32_t& nValue)
{
    int c;
    do {
        c = std::getchar();
    } while (c != EOF && IsBlank(c));
    if (c == EOF)
        return Entry::EndOfInput;

    const bool negative = (c == '-');
    if (c == '-' || c == '+')
        c = std::getchar();

    // Past 2^31 the entry cannot fit any more: the digits are still taken, the value no longer grows.
    constexpr std::int64_t BEYOND_32_BITS = std::int64_t{INT32_MAX} + 1;
    std::int64_t magnitude = 0;
    bool anyDigit = false;
    for (; IsDigit(c); c = std::getchar()) {
        anyDigit = true;
        if (magnitude <= BEYOND_32_BITS)
            magnitude = magnitude * 10 + (c - '0');
    }
    if (c != EOF)
        std::ungetc(c, stdin);

    const std::int64_t value = negative ? -magnitude : magnitude;
    if (!anyDigit || value > INT32_MAX || value < INT32_MIN)
        return Entry::NotANumber;
    nValue = static_cast<std::int32_t>(value);
    return Entry::Number;
}

// Drops what is left of the current input line. False at end of input.
bool DiscardLine()
{
    for (int c = std::getchar(); c != EOF; c = std::getchar())
        if (c == '\n')
            return true;
    return false;
}

}  // namespace

bool ReadPortNumber(std::int32_t& nId)
{
    for (;;) {
        std::printf("Entrez le numero du port COM : ");
        std::fflush(stdout);
        switch (ScanDecimal(nId)) {
        case Entry::Number:
            return true;
        case Entry::EndOfInput:
            return false;
        case Entry::NotANumber:
            if (!DiscardLine())
                return false;
            break;
        }
    }
}

void HandleReport(const std::int8_t (&buffer)[NB_OCTETS], std::int32_t& appui)
{
    const std::uint8_t status = static_cast<std::uint8_t>(buffer[0]);
    const std::int32_t level = buffer[3];

    // The button acts where the previous report left the pointer, before this report's move.
    if (status == STATUS_PRESSING && level > PRESS_THRESHOLD && appui == 0) {
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        appui = 1;
    }
    if (status == STATUS_RELEASING && level <= PRESS_THRESHOLD && appui == 1) {
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        Sleep(RELEASE_PAUSE_MS);
        appui = 0;
    }

    if (status != STATUS_PRESSING && status != STATUS_RELEASING && status != STATUS_HOVERING)
        return;

    const std::int32_t dataX = TabletCoordinate(buffer[1], buffer[2]);
    const std::int32_t dataY = TabletCoordinate(buffer[4], buffer[5]);
    const std::int32_t posX = Scale(dataX, CONST_X);
    const std::int32_t posY = Scale(dataY, CONST_Y);
    SetCursorPos(posX, posY);
}

int main()
{
    std::int32_t appui = 0;
    std::int32_t nId = 0;
    std::int8_t buffer[NB_OCTETS] = {};
    DWORD nBytesRead = 0;

    if (!ReadPortNumber(nId))
        return -1;

    std::printf("Ouverture et configuration du port COM%d...\r\n", static_cast<int>(nId));
    std::fflush(stdout);
    if (!OpenCOM(nId))
        return -1;

    std::puts("...OK\r");
    std::fflush(stdout);
    SetCursorPos(START_X, START_Y);

    for (;;) {
        if (!ReadCOM(buffer, REPORT_SIZE, &nBytesRead)) {
            std::puts("Erreur lors de la r\xE9" "ception.\r");
            std::fflush(stdout);
            continue;
        }
        // The platform never reports more than was asked; the bound keeps the zero inside the buffer regardless.
        buffer[nBytesRead < DWORD{REPORT_SIZE} ? nBytesRead : DWORD{REPORT_SIZE}] = 0;
        HandleReport(buffer, appui);
    }
}
