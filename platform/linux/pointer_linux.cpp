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
#include "system/pointer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

enum class Path { XTest, Uinput, UinputPen, None };
Path g_path = Path::None;

// Whether the program holds the left button down. Exchanged when it is let
// go, so that the release is sent once.
std::atomic<bool> g_leftHeld{false};

bool IsSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// What stands in uinput's way, and how to clear it, for the line that says
// so. Like the dialogue, single-byte Latin-1: "\xE9" is "é".
struct UinputProblem {
    char what[64];
    const char* remedy;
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
        std::snprintf(problem.what, sizeof problem.what, "/dev/uinput ne s'ouvre pas (erreur syst\xE8me %d)", error);
        problem.remedy = "voyez le README, sur le pointeur par uinput";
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
        // The display is what this session is about; the right to uinput is worth saying too.
        if (uinputError == EACCES || uinputError == EPERM) {
            const UinputProblem problem = UinputProblemOf(uinputError);
            std::fprintf(stderr, "%s ; %s.\n", problem.what, problem.remedy);
        }
        SayWhyNoXTest();
        return Path::None;
    }
    const int uinputError = OpenUinputPointer();
    if (uinputError == 0)
        return Path::Uinput;
    const UinputProblem problem = UinputProblemOf(uinputError);
    if (OpenXTestPointer()) {
        std::fprintf(stderr, "%s : le pointeur passe par l'affichage X \"%s\" (XTest)%s ; %s.\n", problem.what,
                     XTestDisplayName(), IsSet("WAYLAND_DISPLAY") ? ", que le pointeur du bureau ne suit pas" : "",
                     problem.remedy);
        return Path::XTest;
    }
    // Without a display, uinput is the way: what stands in its way comes first.
    std::fprintf(stderr, "%s ; %s.\n", problem.what, problem.remedy);
    SayWhyNoXTest();
    return Path::None;
}

// The pen, through uinput alone. Without it, says why and what to do.
Path OpenPen()
{
    const int error = OpenUinputPen();
    if (error == 0)
        return Path::UinputPen;
    if (error == EACCES || error == EPERM)
        std::fprintf(stderr, "Pas le droit d'\xE9" "crire /dev/uinput, par o\xF9 passe le stylet (--pen) ; pour ce "
                             "droit, installez la r\xE8gle udev 70-tablet-bridge-uinput.rules (voir le README).\n");
    else if (error == ENOENT || error == ENODEV || error == ENXIO)
        std::fprintf(stderr, "/dev/uinput n'existe pas, et le stylet (--pen) passe par lui ; le module du noyau se "
                             "charge par : sudo modprobe uinput.\n");
    else
        std::fprintf(stderr, "/dev/uinput ne s'ouvre pas (erreur syst\xE8me %d), et le stylet (--pen) passe par "
                             "lui ; voyez le README, sur le pointeur par uinput.\n", error);
    return Path::None;
}

}  // namespace

bool OpenPointer(PointerKind kind)
{
    g_path = kind == PointerKind::Pen ? OpenPen() : ChoosePath();
    std::fflush(stderr);
    return kind == PointerKind::Mouse || g_path == Path::UinputPen;
}

void MovePointerTo(std::int32_t x, std::int32_t y)
{
    if (g_path == Path::XTest)
        XTestMoveTo(x, y);
    else if (g_path == Path::Uinput || g_path == Path::UinputPen)
        UinputMoveTo(x, y);
}

void PressLeftButton()
{
    g_leftHeld = true;
    if (g_path == Path::XTest)
        XTestLeftButton(true, false);
    else if (g_path == Path::Uinput || g_path == Path::UinputPen)
        UinputLeftButton(true);
}

void ReleaseLeftButton()
{
    if (!g_leftHeld.exchange(false))
        return;
    if (g_path == Path::XTest)
        XTestLeftButton(false, true);
    else if (g_path == Path::Uinput || g_path == Path::UinputPen)
        UinputLeftButton(false);
}

void NotePressLevel(std::int32_t level)
{
    if (g_path == Path::UinputPen)
        UinputPressLevel(level);
}

void PointerOutOfRange()
{
    if (g_path == Path::UinputPen)
        UinputOutOfRange();
}
