// The pointer on Windows: the system's own, through user32. Its positions
// are the virtual screen's pixels, every monitor's together; the program
// declares itself aware of each monitor's scaling (its manifest), so that
// they are the screens' own pixels.
#include "say.h"
#include "system/pointer.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// What a search through the monitors is after, and what it found.
struct MonitorSearch {
    const char* szName;
    ScreenArea found;
    bool isFound;
    char* szKnown;
    std::size_t nKnownSize;
    std::size_t nKnownUsed;
};

// The number Windows gives a display, as its settings show it: the one
// ending its device name, "\\.\DISPLAY2".
int DisplayNumber(const char* szDevice)
{
    const char* digits = szDevice + std::strlen(szDevice);
    while (digits > szDevice && digits[-1] >= '0' && digits[-1] <= '9')
        --digits;
    return *digits != '\0' ? std::atoi(digits) : 0;
}

BOOL CALLBACK LookAtMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MonitorSearch& search = *reinterpret_cast<MonitorSearch*>(data);
    MONITORINFOEXA info = {};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(monitor, &info))
        return TRUE;
    const int number = DisplayNumber(info.szDevice);
    char szNumber[16];
    std::snprintf(szNumber, sizeof szNumber, "%d", number);
    if (number > 0 && std::strcmp(szNumber, search.szName) == 0) {
        const RECT& r = info.rcMonitor;
        search.found = {r.left, r.top, r.right - r.left, r.bottom - r.top};
        search.isFound = true;
        return FALSE;
    }
    if (number > 0 && search.nKnownUsed + std::strlen(szNumber) + 3 < search.nKnownSize)
        search.nKnownUsed += static_cast<std::size_t>(std::snprintf(search.szKnown + search.nKnownUsed,
                                                                    search.nKnownSize - search.nKnownUsed, "%s%s",
                                                                    search.nKnownUsed > 0 ? ", " : "", szNumber));
    return TRUE;
}

}  // namespace

bool OpenPointer(PointerKind kind, const PenAxes&)
{
    if (kind == PointerKind::Pen) {
        Say(stderr, "Le stylet (--pen) n'existe que sous Linux : sous Windows, la tablette pilote la souris.\n");
        return false;
    }
    return true;  // the system's pointer is always there
}

bool FindDesktop(ScreenArea& desktop)
{
    desktop = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
               GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    return desktop.width > 0 && desktop.height > 0;
}

MonitorFound FindMonitor(const char* szName, ScreenArea& monitor, char* szKnown, std::size_t nKnownSize)
{
    szKnown[0] = '\0';
    MonitorSearch search = {szName, {}, false, szKnown, nKnownSize, 0};
    EnumDisplayMonitors(nullptr, nullptr, LookAtMonitor, reinterpret_cast<LPARAM>(&search));
    if (!search.isFound)
        return MonitorFound::NoSuchMonitor;
    monitor = search.found;
    return MonitorFound::Yes;
}

const char* HowMonitorsAreNamed()
{
    return "son num\xE9ro dans les param\xE8tres d'affichage de Windows (1, 2...)";
}

void MovePointerTo(std::int32_t x, std::int32_t y)
{
    // The system stops the pointer at the edge of the screen.
    SetCursorPos(x, y);
}

void SetMouseButton(MouseButton button, bool down)
{
    // mouse_event puts the event in the system's input before it returns.
    switch (button) {
    case MouseButton::Left:
        mouse_event(down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        break;
    }
}

// Never called: OpenPointer refuses the pen.
void SendPenFrame(const PenFrame&)
{
}
