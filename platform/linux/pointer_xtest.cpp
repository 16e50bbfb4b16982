// The pointer calls of the Linux layer: the X server's pointer, driven
// through the XTest extension. The display is opened at the first pointer
// call; each event is flushed at once so it acts before the next read.
#include <windows.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>

namespace {

Display* g_display = nullptr;
bool g_displayTried = false;
bool g_displayLost = false;

int SayDisplayLost(Display* display)
{
    std::fprintf(stderr, "La connexion avec l'affichage X \"%s\" est perdue : le pointeur ne suivra plus la tablette.\n",
                 DisplayString(display));
    return 0;
}

#ifdef HAVE_XSETIOERROREXITHANDLER
// Instead of ending the program as the X library would: the port goes on being read.
void KeepGoingWithoutDisplay(Display*, void*)
{
    g_displayLost = true;
}
#endif

// The display with XTest, or null when there is none or it was lost; says so once.
Display* PointerDisplay()
{
    if (g_displayLost)
        return nullptr;
    if (g_displayTried)
        return g_display;
    g_displayTried = true;

    Display* display = XOpenDisplay(nullptr);
    int eventBase, errorBase, major, minor;
    const char* name = XDisplayName(nullptr);
    if (display == nullptr && (name == nullptr || name[0] == '\0')) {
        // Like the dialogue, single-byte Latin-1: "\xE9" is "é".
        std::fprintf(stderr, "Aucun affichage X n'est indiqu\xE9 (la variable DISPLAY n'est pas d\xE9" "finie) : "
                             "le pointeur ne suivra pas la tablette.\n");
    } else if (display == nullptr) {
        std::fprintf(stderr, "Impossible d'ouvrir l'affichage X \"%s\" : le pointeur ne suivra pas la tablette.\n",
                     name);
    } else if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "L'affichage X \"%s\" n'a pas l'extension XTest : le pointeur ne suivra pas la tablette.\n",
                     DisplayString(display));
        XCloseDisplay(display);
        display = nullptr;
    }
    if (display != nullptr) {
        XSetIOErrorHandler(SayDisplayLost);
#ifdef HAVE_XSETIOERROREXITHANDLER
        XSetIOErrorExitHandler(display, KeepGoingWithoutDisplay, nullptr);
#endif
    }
    g_display = display;
    return g_display;
}

}  // namespace

namespace {

// X carries positions as 16-bit numbers: a larger one would wrap around
// instead of stopping at the screen's edge.
int ToProtocolRange(int coordinate)
{
    return std::clamp(coordinate, -32768, 32767);
}

}  // namespace

BOOL SetCursorPos(int X, int Y)
{
    Display* display = PointerDisplay();
    if (display == nullptr)
        return FALSE;
    // Screen -1: the screen the pointer is on. The server keeps the pointer inside it.
    XTestFakeMotionEvent(display, -1, ToProtocolRange(X), ToProtocolRange(Y), CurrentTime);
    XFlush(display);
    return TRUE;
}

void mouse_event(DWORD dwFlags, DWORD, DWORD, DWORD, ULONG_PTR)
{
    static constexpr struct {
        DWORD flag;
        unsigned int button;
        Bool pressed;
    } BUTTON_EVENTS[] = {
        {MOUSEEVENTF_LEFTDOWN, Button1, True},   {MOUSEEVENTF_LEFTUP, Button1, False},
        {MOUSEEVENTF_MIDDLEDOWN, Button2, True}, {MOUSEEVENTF_MIDDLEUP, Button2, False},
        {MOUSEEVENTF_RIGHTDOWN, Button3, True},  {MOUSEEVENTF_RIGHTUP, Button3, False},
    };
    Display* display = PointerDisplay();
    if (display == nullptr)
        return;
    for (const auto& event : BUTTON_EVENTS)
        if ((dwFlags & event.flag) != 0)
            XTestFakeButtonEvent(display, event.button, event.pressed, CurrentTime);
    XFlush(display);
}
