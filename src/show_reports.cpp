// What --show writes. The words are French, like everything the program
// says: "appui" (press), "rel\xE2" "che" (release), "d\xE9place" (move),
// "ignor\xE9" (ignored).
#include "show_reports.h"

#include "pointer_actions.h"
#include "messages.h"
#include "say.h"
#include "system/port_finding.h"
#include "system/process.h"

#include <algorithm>
#include <cstdio>

namespace {

// A terminal's line is 80 columns; the cursor in the last would wrap it, and
// the line would no longer be drawn in place. The range seen comes last, as
// it may be cut: within the tablet, the --area before it holds the same
// numbers.
constexpr std::size_t LINE_COLUMNS = 79;
constexpr std::int32_t GAUGE_WIDTH = 8;

bool g_onTerminal = false;
HeldButtons g_held = 0;  // the buttons as the reports shown would leave them

// One report as shown: its status byte, what it asks, and whether the
// program acts on it at all.
struct Shown {
    std::uint8_t status;
    ReportAction action;
    bool known;
};

// The terminal's line: the latest report, drawn or waiting to be; the line
// as last drawn (its length, when, and whether it still lacks its line end).
Shown g_latest = {};
bool g_waiting = false;
bool g_lineOpen = false;
std::size_t g_lastLength = 0;
std::uint32_t g_lastDrawnAt = 0;
// The range of the positions of every report the program acts on, once
// there was one.
bool g_seen = false;
std::int32_t g_minX = 0, g_maxX = 0, g_minY = 0, g_maxY = 0;

const char* WhatItDoes(const Shown& shown)
{
    if (!shown.known)
        return msg::ShowIgnored.sz;
    switch (shown.action.buttons[static_cast<int>(MouseButton::Left)]) {
    case ButtonChange::Press:
        return msg::ShowPress.sz;
    case ButtonChange::Release:
        return msg::ShowRelease.sz;
    case ButtonChange::None:
        break;
    }
    return msg::ShowMove.sz;
}

// The --area, within the tablet, that covers every position seen; at least
// one unit wide and high, as --area asks.
void CoveringArea(std::int32_t (&area)[4])
{
    area[0] = std::clamp(g_minX, std::int32_t{0}, TABLET_MAX_X - 1);
    area[1] = std::clamp(g_minY, std::int32_t{0}, TABLET_MAX_Y - 1);
    area[2] = std::clamp(g_maxX, area[0] + 1, TABLET_MAX_X);
    area[3] = std::clamp(g_maxY, area[1] + 1, TABLET_MAX_Y);
}

void Draw()
{
    const Shown& s = g_latest;
    char gauge[GAUGE_WIDTH + 1] = {};
    const std::int32_t filled = std::clamp(s.action.level, std::int32_t{0}, HEAVIEST_LEVEL) * GAUGE_WIDTH / HEAVIEST_LEVEL;
    for (std::int32_t i = 0; i < GAUGE_WIDTH; ++i)
        gauge[i] = i < filled ? '#' : '-';
    char line[256];
    int length = std::snprintf(line, sizeof line, "%02X %5d %5d %3d %s %-7s", s.status, static_cast<int>(s.action.x),
                               static_cast<int>(s.action.y), static_cast<int>(s.action.level), gauge, WhatItDoes(s));
    if (g_seen) {
        std::int32_t area[4];
        CoveringArea(area);
        length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                                " --area %d,%d,%d,%d x %d..%d y %d..%d", static_cast<int>(area[0]),
                                static_cast<int>(area[1]), static_cast<int>(area[2]), static_cast<int>(area[3]),
                                static_cast<int>(g_minX), static_cast<int>(g_maxX), static_cast<int>(g_minY),
                                static_cast<int>(g_maxY));
    }
    std::size_t used = std::min(static_cast<std::size_t>(length), LINE_COLUMNS);
    // What the longer line before left on the terminal is covered.
    const std::size_t drawn = std::max(used, g_lastLength);
    std::fill(line + used, line + drawn, ' ');
    line[drawn] = '\0';
    g_lastLength = used;
    Say(stdout, msg::ShowLineOnTerminal, Text::Composed(line));
    g_lineOpen = true;
    g_waiting = false;
    g_lastDrawnAt = MillisecondsNow();
}

}  // namespace

void StartShowing()
{
    g_onTerminal = OutputIsTerminal();
    g_held = 0;
    g_waiting = false;
    g_lineOpen = false;
    g_lastLength = 0;
    g_seen = false;
}

void ShowReport(const std::int8_t (&buffer)[NB_OCTETS])
{
    Shown shown;
    shown.status = static_cast<std::uint8_t>(buffer[0]);
    shown.known = ReadReport(buffer, g_held, shown.action);
    g_held = HeldAfter(g_held, shown.action);
    if (!g_onTerminal) {
        char line[64];
        std::snprintf(line, sizeof line, "%02X %d %d %d %s", shown.status, static_cast<int>(shown.action.x),
                      static_cast<int>(shown.action.y), static_cast<int>(shown.action.level), WhatItDoes(shown));
        Say(stdout, msg::ShowLine, Text::Composed(line));
        return;
    }
    if (shown.known) {
        const ReportAction& a = shown.action;
        g_minX = g_seen ? std::min(g_minX, a.x) : a.x;
        g_maxX = g_seen ? std::max(g_maxX, a.x) : a.x;
        g_minY = g_seen ? std::min(g_minY, a.y) : a.y;
        g_maxY = g_seen ? std::max(g_maxY, a.y) : a.y;
        g_seen = true;
    }
    g_latest = shown;
    g_waiting = true;
    if (!g_lineOpen || MillisecondsNow() - g_lastDrawnAt >= SHOW_EVERY_MS)
        Draw();
}

bool ShowLineWaiting()
{
    return g_waiting;
}

void ShowLineNow()
{
    if (g_waiting)
        Draw();
}

void EndShowLine()
{
    if (!g_lineOpen)
        return;
    Say(stdout, msg::ShowEnd);
    g_lineOpen = false;
    g_lastLength = 0;
}
