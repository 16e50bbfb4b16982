// SetCursorPos and mouse_event of the Linux layer: the pointer is driven by
// XTest or through uinput (pointer_paths.h), chosen at the first call.
//
// An X11 session (DISPLAY set, WAYLAND_DISPLAY not) keeps XTest: the X
// server's pointer is the desktop's. A Wayland session, or no display at
// all, takes uinput: XTest would move only XWayland's pointer there, and
// the console has none. When the chosen way cannot be used, the other is
// taken if it can be, and one line on standard error says so, with how to
// get the right to /dev/uinput when that is what was missing. With
// neither, the X message says the pointer will not follow (after the line
// about the right to /dev/uinput, when that is what was missing); the port
// is read all the same.
#include "pointer_paths.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Path { Undecided, XTest, Uinput, None };
Path g_path = Path::Undecided;

bool IsSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// What stands in uinput's way, and how to clear it, for the line that says
// so. Like the dialogue, single-byte Latin-1: "\xE9" is "é".
struct UinputProblem {
    char what[96];
    const char* remedy;  // or null
};

UinputProblem UinputProblemOf(int error)
{
    UinputProblem problem = {};
    if (error == EACCES || error == EPERM) {
        std::snprintf(problem.what, sizeof problem.what, "Pas le droit d'\xE9" "crire /dev/uinput");
        problem.remedy = "pour ce droit, installez la r\xE8gle udev 70-tablet-bridge-uinput.rules (voir le README)";
    } else if (error == ENOENT || error == ENODEV || error == ENXIO) {
        std::snprintf(problem.what, sizeof problem.what, "/dev/uinput n'existe pas");
        problem.remedy = "le module du noyau se charge par : sudo modprobe uinput";
    } else {
        std::snprintf(problem.what, sizeof problem.what, "/dev/uinput ne s'ouvre pas (%s)", std::strerror(error));
    }
    return problem;
}

Path ChoosePath()
{
    const bool x11Session = IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY");
    if (x11Session) {
        if (OpenXTestPointer())
            return Path::XTest;
        const int uinputError = OpenUinputPointer();
        if (uinputError == 0) {
            std::fprintf(stderr, "L'affichage X \"%s\" ne s'ouvre pas : le pointeur passe par /dev/uinput.\n",
                         XTestDisplayName());
            return Path::Uinput;
        }
        SayWhyNoXTest();
        return Path::None;
    }
    const int uinputError = OpenUinputPointer();
    if (uinputError == 0)
        return Path::Uinput;
    const UinputProblem problem = UinputProblemOf(uinputError);
    if (OpenXTestPointer()) {
        std::fprintf(stderr, "%s : le pointeur passe par l'affichage X \"%s\" (XTest)%s%s%s.\n", problem.what,
                     XTestDisplayName(), IsSet("WAYLAND_DISPLAY") ? ", que le pointeur du bureau ne suit pas" : "",
                     problem.remedy != nullptr ? " ; " : "", problem.remedy != nullptr ? problem.remedy : "");
        return Path::XTest;
    }
    if (uinputError == EACCES || uinputError == EPERM)
        std::fprintf(stderr, "%s ; %s.\n", problem.what, problem.remedy);
    SayWhyNoXTest();
    return Path::None;
}

Path ThePath()
{
    if (g_path == Path::Undecided)
        g_path = ChoosePath();
    return g_path;
}

}  // namespace

BOOL SetCursorPos(int X, int Y)
{
    switch (ThePath()) {
    case Path::XTest:
        return XTestMoveTo(X, Y) ? TRUE : FALSE;
    case Path::Uinput:
        UinputMoveTo(X, Y);
        return TRUE;
    default:
        return FALSE;
    }
}

void mouse_event(DWORD dwFlags, DWORD, DWORD, DWORD, ULONG_PTR)
{
    static constexpr struct {
        DWORD flag;
        PointerButton button;
        bool pressed;
    } BUTTON_EVENTS[] = {
        {MOUSEEVENTF_LEFTDOWN, PointerButton::Left, true},     {MOUSEEVENTF_LEFTUP, PointerButton::Left, false},
        {MOUSEEVENTF_MIDDLEDOWN, PointerButton::Middle, true}, {MOUSEEVENTF_MIDDLEUP, PointerButton::Middle, false},
        {MOUSEEVENTF_RIGHTDOWN, PointerButton::Right, true},   {MOUSEEVENTF_RIGHTUP, PointerButton::Right, false},
    };
    const Path path = ThePath();
    for (const auto& event : BUTTON_EVENTS) {
        if ((dwFlags & event.flag) == 0)
            continue;
        if (path == Path::XTest)
            XTestButton(event.button, event.pressed);
        else if (path == Path::Uinput)
            UinputButton(event.button, event.pressed);
    }
}
