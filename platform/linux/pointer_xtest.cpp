// The XTest way of driving the pointer: the X server's own pointer. The
// display is opened when the pointer is; each event is flushed at once so
// that it acts before the next read, and a release is also waited for (the
// server drops what it has not read yet from a client that goes away).
#include "pointer_paths.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>

namespace {

Display* g_display = nullptr;
bool g_displayTried = false;
bool g_displayLost = false;
bool g_noXTestExtension = false;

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

// The display with XTest, or null when there is none or it was lost.
Display* PointerDisplay()
{
    if (g_displayLost)
        return nullptr;
    if (g_displayTried)
        return g_display;
    g_displayTried = true;

    Display* display = XOpenDisplay(nullptr);
    int eventBase, errorBase, major, minor;
    if (display != nullptr && !XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        g_noXTestExtension = true;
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

// X carries positions as 16-bit numbers: a larger one would wrap around
// instead of stopping at the screen's edge.
int ToProtocolRange(int coordinate)
{
    return std::clamp(coordinate, -32768, 32767);
}

}  // namespace

bool OpenXTestPointer()
{
    return PointerDisplay() != nullptr;
}

const char* XTestDisplayName()
{
    const char* name = XDisplayName(nullptr);
    return name != nullptr ? name : "";
}

void SayWhyNoXTest()
{
    const char* name = XTestDisplayName();
    if (g_noXTestExtension)
        std::fprintf(stderr, "L'affichage X \"%s\" n'a pas l'extension XTest : le pointeur ne suivra pas la tablette.\n",
                     name);
    else if (name[0] == '\0')
        // Like the dialogue, single-byte Latin-1: "\xE9" is "é".
        std::fprintf(stderr, "Aucun affichage X n'est indiqu\xE9 (la variable DISPLAY n'est pas d\xE9" "finie) : "
                             "le pointeur ne suivra pas la tablette.\n");
    else
        std::fprintf(stderr, "Impossible d'ouvrir l'affichage X \"%s\" : le pointeur ne suivra pas la tablette.\n",
                     name);
}

void XTestMoveTo(int x, int y)
{
    Display* display = PointerDisplay();
    if (display == nullptr)
        return;
    // Screen -1: the screen the pointer is on. The server keeps the pointer inside it.
    XTestFakeMotionEvent(display, -1, ToProtocolRange(x), ToProtocolRange(y), CurrentTime);
    XFlush(display);
}

void XTestLeftButton(bool pressed, bool confirmed)
{
    Display* display = PointerDisplay();
    if (display == nullptr)
        return;
    XTestFakeButtonEvent(display, Button1, pressed ? True : False, CurrentTime);
    if (confirmed)
        XSync(display, False);
    else
        XFlush(display);
}

bool ScreenSizeFromX(int& width, int& height)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    width = DisplayWidth(display, DefaultScreen(display));
    height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    return width > 0 && height > 0;
}
