// The pointer on Linux: driven by XTest or through uinput (pointer_paths.h),
// chosen when the pointer is opened, before the program's first move.
//
// An X11 session (DISPLAY set, WAYLAND_DISPLAY not) keeps XTest: the X
// server's pointer is the desktop's. A Wayland session, or no display at
// all, takes uinput: XTest would move only XWayland's pointer there, and
// the console has none. When the chosen way cannot be used, the other is
// taken if it can be, and one line on standard error says so, with what
// stood in the way and how to clear it. With neither, that is said as well
// (the X line says the pointer will not follow), and the port is read all
// the same.
//
// A pen (--pen) is a uinput pen tablet: without uinput there is none, and the
// program cannot go on as asked.
#include "pointer_paths.h"
#include "say.h"
#include "system/pointer.h"

#include <cerrno>
#include <cstdlib>
#include <linux/input.h>

namespace {

// The buttons in each way's own numbers.
struct ButtonCodes {
    unsigned int x11;
    unsigned int evdev;
};
constexpr ButtonCodes LEFT = {1, BTN_LEFT};

constexpr ButtonCodes CodesOf(MouseButton button)
{
    switch (button) {
    case MouseButton::Left:
        break;
    }
    return LEFT;
}

void NoMove(int, int) {}
void NoButton(ButtonCodes, bool) {}
void NoPenFrame(const PenFrame&) {}
bool NoDesktop(ScreenArea&)
{
    return false;
}
MonitorFound NoMonitors(const char*, ScreenArea&, char* szKnown, std::size_t)
{
    szKnown[0] = '\0';
    return MonitorFound::NoSuchMonitor;
}
MonitorFound UinputMonitors(const char*, ScreenArea&, char*, std::size_t)
{
    return MonitorFound::NotWithThisPointer;
}
void XTestButtonOf(ButtonCodes codes, bool down)
{
    XTestButton(codes.x11, down);
}
void UinputButtonOf(ButtonCodes codes, bool down)
{
    UinputButton(codes.evdev, down);
}

// What each way does for each of the pointer's calls.
struct Path {
    void (*moveTo)(int x, int y);
    void (*button)(ButtonCodes codes, bool down);
    void (*penFrame)(const PenFrame& frame);
    bool (*desktop)(ScreenArea& desktop);
    MonitorFound (*monitor)(const char* szName, ScreenArea& monitor, char* szKnown, std::size_t nKnownSize);
};
constexpr Path XTEST = {XTestMoveTo, XTestButtonOf, NoPenFrame, XTestDesktop, XTestMonitor};
constexpr Path UINPUT_MOUSE = {UinputMoveTo, UinputButtonOf, NoPenFrame, UinputDesktop, UinputMonitors};
constexpr Path UINPUT_PEN = {NoMove, NoButton, UinputPenFrame, NoDesktop, UinputMonitors};
constexpr Path NONE = {NoMove, NoButton, NoPenFrame, NoDesktop, NoMonitors};

const Path* g_path = &NONE;

bool IsSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// What stands in uinput's way, and how to clear it, for the line that says
// so; `what` null for a failure without words of its own (its number is
// said). "\xE9" is "é".
struct UinputProblem {
    const char* what;
    const char* remedy;
};

UinputProblem UinputProblemOf(int error)
{
    if (error == EACCES || error == EPERM)
        return {Text{"Pas le droit d'\xE9" "crire /dev/uinput"}.sz,
                Text{"pour ce droit, installez la r\xE8gle udev 70-tablet-bridge-uinput.rules (voir man "
                     "tablet-bridge)"}.sz};
    if (error == ENOENT || error == ENODEV || error == ENXIO)
        return {Text{"/dev/uinput n'existe pas"}.sz, Text{"le module du noyau se charge par : sudo modprobe uinput"}.sz};
    return {nullptr, Text{"voyez man tablet-bridge, sur le pointeur par uinput"}.sz};
}

// Without a display, or in an X11 session where the right to uinput is what is missing.
void SayUinputProblem(int error)
{
    const UinputProblem problem = UinputProblemOf(error);
    if (problem.what == nullptr)
        Say(stderr, "/dev/uinput ne s'ouvre pas (erreur syst\xE8me %d) ; %s.\n", error, Text{problem.remedy});
    else
        Say(stderr, "%s ; %s.\n", Text{problem.what}, Text{problem.remedy});
}

const Path* ChoosePath()
{
    const bool x11Session = IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY");
    if (x11Session) {
        if (OpenXTestPointer())
            return &XTEST;
        const int uinputError = OpenUinputMouse();
        if (uinputError == 0) {
            Say(stderr, "L'affichage X \"%s\" ne s'ouvre pas : le pointeur passe par /dev/uinput.\n",
                XTestDisplayName());
            return &UINPUT_MOUSE;
        }
        // The display is what this session is about; the right to uinput is worth saying too.
        if (uinputError == EACCES || uinputError == EPERM)
            SayUinputProblem(uinputError);
        SayWhyNoXTest();
        return &NONE;
    }
    const int uinputError = OpenUinputMouse();
    if (uinputError == 0)
        return &UINPUT_MOUSE;
    if (OpenXTestPointer()) {
        const UinputProblem problem = UinputProblemOf(uinputError);
        const Text notFollowed{IsSet("WAYLAND_DISPLAY") ? Text{", que le pointeur du bureau ne suit pas"}.sz : ""};
        if (problem.what == nullptr)
            Say(stderr, "/dev/uinput ne s'ouvre pas (erreur syst\xE8me %d) : le pointeur passe par l'affichage X \"%s\" "
                        "(XTest)%s ; %s.\n",
                uinputError, XTestDisplayName(), notFollowed, Text{problem.remedy});
        else
            Say(stderr, "%s : le pointeur passe par l'affichage X \"%s\" (XTest)%s ; %s.\n", Text{problem.what},
                XTestDisplayName(), notFollowed, Text{problem.remedy});
        return &XTEST;
    }
    // Without a display, uinput is the way: what stands in its way comes first.
    SayUinputProblem(uinputError);
    SayWhyNoXTest();
    return &NONE;
}

// The pen, through uinput alone. Without it, says why and what to do.
const Path* OpenPen(const PenAxes& axes)
{
    const int error = OpenUinputPen(axes);
    if (error == 0)
        return &UINPUT_PEN;
    if (error == EACCES || error == EPERM)
        Say(stderr, "Pas le droit d'\xE9" "crire /dev/uinput, par o\xF9 passe le stylet (--pen) ; pour ce droit, "
                    "installez la r\xE8gle udev 70-tablet-bridge-uinput.rules (voir man tablet-bridge).\n");
    else if (error == ENOENT || error == ENODEV || error == ENXIO)
        Say(stderr, "/dev/uinput n'existe pas, et le stylet (--pen) passe par lui ; le module du noyau se charge "
                    "par : sudo modprobe uinput.\n");
    else
        Say(stderr, "/dev/uinput ne s'ouvre pas (erreur syst\xE8me %d), et le stylet (--pen) passe par lui ; voyez "
                    "man tablet-bridge, sur le pointeur par uinput.\n",
            error);
    return &NONE;
}

}  // namespace

PenTraits PenOfThisSystem()
{
    return {false, UINPUT_PEN_MAX_PRESSURE};
}

// A pen without uinput is not stood in for by the mouse: whoever asked for
// --pen (a service, a drawing session) wants its pressure, and is told what
// to do to have it.
PointerOpened OpenPointer(PointerKind kind, const PenAxes& pen)
{
    g_path = kind == PointerKind::Pen ? OpenPen(pen) : ChoosePath();
    return kind == PointerKind::Mouse || g_path == &UINPUT_PEN ? PointerOpened::AsAsked : PointerOpened::No;
}

bool FindDesktop(ScreenArea& desktop)
{
    return g_path->desktop(desktop);
}

MonitorFound FindMonitor(const char* szName, ScreenArea& monitor, char* szKnown, std::size_t nKnownSize)
{
    return g_path->monitor(szName, monitor, szKnown, nKnownSize);
}

const char* HowMonitorsAreNamed()
{
    return "son nom, tel que xrandr --listmonitors l'\xE9" "crit (X11)";
}

void MovePointerTo(std::int32_t x, std::int32_t y)
{
    g_path->moveTo(x, y);
}

void SetMouseButton(MouseButton button, bool down)
{
    g_path->button(CodesOf(button), down);
}

void SendPenFrame(const PenFrame& frame)
{
    g_path->penFrame(frame);
}
