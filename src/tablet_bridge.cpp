// Start-up, read loop and report handling of the tablet bridge.
#include "tablet_bridge.h"

#include "serial_port.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Status bytes of the reports the bridge acts on.
constexpr std::uint8_t STATUS_PRESSING = 0xE8;   // may press the left button
constexpr std::uint8_t STATUS_RELEASING = 0xE0;  // may release it
constexpr std::uint8_t STATUS_HOVERING = 0xA0;   // moves only

constexpr std::int32_t PRESS_THRESHOLD = 7;  // a level above it presses, at or below it releases
constexpr DWORD RELEASE_PAUSE_MS = 10;

constexpr int START_X = 100;
constexpr int START_Y = 100;

// The press flag lives here rather than in main so that the end-of-process
// handler can see it; g_csButton keeps that handler and a report's button
// events from interleaving (on Windows the handler runs on a thread of its own).
std::int32_t g_appui = 0;
CRITICAL_SECTION g_csButton;

constexpr bool IsStatus(std::uint8_t byte)
{
    return byte == STATUS_PRESSING || byte == STATUS_RELEASING || byte == STATUS_HOVERING;
}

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

    if (!IsStatus(status))
        return;

    const std::int32_t dataX = TabletCoordinate(buffer[1], buffer[2]);
    const std::int32_t dataY = TabletCoordinate(buffer[4], buffer[5]);
    const std::int32_t posX = Scale(dataX, CONST_X);
    const std::int32_t posY = Scale(dataY, CONST_Y);
    SetCursorPos(posX, posY);
}

namespace {

// A block dropped for its status byte may hold the start of the next report,
// when a byte was lost or the program started mid-report: the next report
// starts at the block's first later byte that is a status byte, kept with the
// bytes after it at the buffer's start, so that only the rest is read.
// Returns how many bytes were kept; 0 means the next read is a whole block.
DWORD KeepNextReport(std::int8_t (&buffer)[NB_OCTETS], DWORD nInBlock)
{
    if (IsStatus(static_cast<std::uint8_t>(buffer[0])))
        return 0;
    for (DWORD i = 1; i < nInBlock; ++i) {
        if (IsStatus(static_cast<std::uint8_t>(buffer[i]))) {
            std::memmove(buffer, buffer + i, nInBlock - i);
            return nInBlock - i;
        }
    }
    return 0;
}

// The process is being ended from outside (Ctrl+C, Ctrl+Break, the console
// closed; on Linux SIGINT, SIGTERM, SIGHUP or SIGQUIT). A left button the
// program holds is let go; the lock is never given back, so no later report
// can press it again before the process is gone.
BOOL WINAPI LetGoBeforeTheEnd(DWORD)
{
    EnterCriticalSection(&g_csButton);
    if (g_appui == 1) {
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        g_appui = 0;
    }
#ifndef _WIN32
    // The Linux layer's exclusive hold and lock file would outlive the process.
    // Windows gives the port back with the process; closing it here, under
    // the main thread's read, would only make that read fail with a message.
    CloseCOM();
#endif
    return FALSE;  // the system's default handling then ends the process
}

}  // namespace

int main()
{
    g_appui = 0;
    InitializeCriticalSection(&g_csButton);
    std::int32_t nId = 0;
    std::int8_t buffer[NB_OCTETS] = {};
    DWORD nBytesRead = 0;
    DWORD nKept = 0;  // bytes of the next report already at the buffer's start

    if (!ReadPortNumber(nId))
        return -1;

    std::printf("Ouverture et configuration du port COM%d...\r\n", static_cast<int>(nId));
    std::fflush(stdout);
    // From here an end from outside must find the button and the port in a known state.
    SetConsoleCtrlHandler(LetGoBeforeTheEnd, TRUE);
    if (!OpenCOM(nId))
        return -1;

    std::puts("...OK\r");
    std::fflush(stdout);
    SetCursorPos(START_X, START_Y);

    for (;;) {
        const DWORD nWanted = DWORD{REPORT_SIZE} - nKept;
        if (!ReadCOM(buffer + nKept, static_cast<std::int32_t>(nWanted), &nBytesRead)) {
            std::puts("Erreur lors de la r\xE9" "ception.\r");
            std::fflush(stdout);
            nKept = 0;  // what was kept belongs to a stream that broke off
            continue;
        }
        // The platform never reports more than was asked; the bound keeps the zero inside the buffer regardless.
        const DWORD nInBuffer = nKept + std::min(nBytesRead, nWanted);
        buffer[nInBuffer] = 0;
        EnterCriticalSection(&g_csButton);
        HandleReport(buffer, g_appui);
        LeaveCriticalSection(&g_csButton);
        nKept = KeepNextReport(buffer, nInBuffer);
    }
}
