// The uinput ways of driving the pointer: a virtual device of our own, made
// through the kernel's uinput, whose events enter the same path as a real
// device's, so that every display server (X11, Wayland) and the console
// follow it. Either:
//  - a mouse: an absolute pointer named "tablet-bridge", with X and Y axes
//    and the left, middle and right buttons (a pointer without the other two
//    is not taken for a mouse by every reader), and no pen or touch codes,
//    so that libinput takes it for an absolute pointer, as it does a virtual
//    machine's tablet;
//  - a pen (--pen): a pen tablet named "tablet-bridge Pen" that libinput
//    takes for a tablet tool, with pressure, for drawing programs.
//
// The axes span the screen in pixels, [0, width-1] and [0, height-1], so a
// position lands on that pixel; a position beyond an edge is stopped at the
// edge before it is sent, as the Windows pointer is. Each change ends with a
// SYN_REPORT, so that it acts at once; the kernel has it once the write
// returns.
#include "pointer_paths.h"
#include "system/process.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

namespace {

// With no screen size to be found, the axes span every position the
// tablet's scaling gives (0 to 5484 and 0 to 4586): the whole tablet then
// covers the whole screen, in proportion.
constexpr int FALLBACK_WIDTH = 5485;
constexpr int FALLBACK_HEIGHT = 4587;

// A new input device is opened by its readers (the display server, once udev
// has looked at it) moments after it appears; an event sent before is lost
// to them. The device is made before the program's first move, and this
// long before it.
constexpr std::uint32_t READERS_SETTLE_MS = 300;

// A tablet's axes need a resolution, in units a millimetre: libinput refuses
// a tablet without one. The pen's units are the screen's pixels; at 10 a
// millimetre a 1920-pixel screen reads as a tablet 192 mm wide, a tablet's
// size. Nothing else depends on it.
constexpr int PEN_UNITS_PER_MM = 10;

// The pen's pressure, from 0 to PRESSURE_MAX. libinput takes a tablet tool's
// tip as down once the pressure reaches 5 % of the range and up again once
// it falls to 1 %, whatever BTN_TOUCH says, and may take the pressure it
// enters proximity with for the pen's resting pressure: so the pen enters
// proximity with none, has none while its tip is up, and while its tip is
// down has at least TIP_DOWN_PRESSURE, 6 % of the range, past the 5 %. The
// program's press levels that hold the tip down, 8 (the lightest that
// presses) to 127, span TIP_DOWN_PRESSURE to PRESSURE_MAX evenly; a lighter
// level while the tip is still down (the tip goes up only with a releasing
// report) is the lightest pressure.
constexpr int PRESSURE_MAX = 2047;
constexpr int TIP_DOWN_PRESSURE = PRESSURE_MAX * 6 / 100;
constexpr int LIGHTEST_PRESSING_LEVEL = 8;
constexpr int HEAVIEST_LEVEL = 127;

int PressureOf(int level)
{
    const int above = std::clamp(level, LIGHTEST_PRESSING_LEVEL, HEAVIEST_LEVEL) - LIGHTEST_PRESSING_LEVEL;
    return TIP_DOWN_PRESSURE +
           above * (PRESSURE_MAX - TIP_DOWN_PRESSURE) / (HEAVIEST_LEVEL - LIGHTEST_PRESSING_LEVEL);
}

libevdev_uinput* g_device = nullptr;
bool g_pen = false;
int g_width = 0;
int g_height = 0;
// The pen's state: over the tablet or not, its tip down or not, its last level.
bool g_inProximity = false;
bool g_tipDown = false;
int g_level = 0;

void Send(unsigned int type, unsigned int code, int value)
{
    libevdev_uinput_write_event(g_device, type, code, value);
}

// Makes the device, the mouse or the pen. 0, or the errno of the failure.
int MakeDevice(bool pen)
{
    if (g_device != nullptr)
        return 0;
    // Opened first, so that nothing is said about the screen when uinput cannot be used anyway.
    const int fd = open("/dev/uinput", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno;
    if (!ScreenSizeFromX(g_width, g_height) && !ScreenSizeFromDisplayMode(g_width, g_height)) {
        g_width = FALLBACK_WIDTH;
        g_height = FALLBACK_HEIGHT;
        std::fprintf(stderr,
                     "La taille de l'\xE9" "cran est inconnue : toute la tablette couvre tout l'\xE9" "cran, en "
                     "proportion.\n");
    }

    libevdev* device = libevdev_new();
    if (device == nullptr) {
        close(fd);
        return ENOMEM;
    }
    libevdev_set_name(device, pen ? "tablet-bridge Pen" : "tablet-bridge");
    libevdev_set_id_bustype(device, BUS_VIRTUAL);
    input_absinfo x = {};
    x.maximum = g_width - 1;
    input_absinfo y = {};
    y.maximum = g_height - 1;
    if (pen) {
        x.resolution = PEN_UNITS_PER_MM;
        y.resolution = PEN_UNITS_PER_MM;
    }
    libevdev_enable_event_code(device, EV_ABS, ABS_X, &x);
    libevdev_enable_event_code(device, EV_ABS, ABS_Y, &y);
    if (pen) {
        input_absinfo pressure = {};
        pressure.maximum = PRESSURE_MAX;
        libevdev_enable_event_code(device, EV_ABS, ABS_PRESSURE, &pressure);
        libevdev_enable_event_code(device, EV_KEY, BTN_TOOL_PEN, nullptr);
        libevdev_enable_event_code(device, EV_KEY, BTN_TOUCH, nullptr);
        libevdev_enable_property(device, INPUT_PROP_POINTER);  // a tablet beside the screen, not on it
    } else {
        for (const unsigned int button : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE})
            libevdev_enable_event_code(device, EV_KEY, button, nullptr);
    }
    libevdev_enable_event_code(device, EV_SYN, SYN_REPORT, nullptr);

    // The device lives as long as the descriptor: to the end of the process.
    const int result = libevdev_uinput_create_from_device(device, fd, &g_device);
    libevdev_free(device);  // the uinput device keeps what it needs
    if (result != 0) {
        g_device = nullptr;
        close(fd);
        return -result;
    }
    g_pen = pen;
    Pause(READERS_SETTLE_MS);
    return 0;
}

// The pen comes over the tablet where the pointer stands, with no pressure.
void EnterProximity()
{
    Send(EV_KEY, BTN_TOOL_PEN, 1);
    Send(EV_ABS, ABS_PRESSURE, 0);
    Send(EV_SYN, SYN_REPORT, 0);
    g_inProximity = true;
}

}  // namespace

int OpenUinputPointer()
{
    return MakeDevice(false);
}

int OpenUinputPen()
{
    return MakeDevice(true);
}

void UinputMoveTo(int x, int y)
{
    if (g_device == nullptr)
        return;
    // A pen out of proximity (before the first report) moves unseen: readers pass over its axes.
    Send(EV_ABS, ABS_X, std::clamp(x, 0, g_width - 1));
    Send(EV_ABS, ABS_Y, std::clamp(y, 0, g_height - 1));
    if (g_pen && g_tipDown)
        Send(EV_ABS, ABS_PRESSURE, PressureOf(g_level));
    Send(EV_SYN, SYN_REPORT, 0);
}

void UinputLeftButton(bool pressed)
{
    if (g_device == nullptr)
        return;
    if (!g_pen) {
        Send(EV_KEY, BTN_LEFT, pressed ? 1 : 0);
        Send(EV_SYN, SYN_REPORT, 0);
        return;
    }
    if (pressed && !g_inProximity)
        EnterProximity();
    Send(EV_KEY, BTN_TOUCH, pressed ? 1 : 0);
    Send(EV_ABS, ABS_PRESSURE, pressed ? PressureOf(g_level) : 0);
    Send(EV_SYN, SYN_REPORT, 0);
    g_tipDown = pressed;
}

void UinputPressLevel(int level)
{
    if (g_device == nullptr || !g_pen)
        return;
    g_level = level;
    if (!g_inProximity)
        EnterProximity();
}

void UinputOutOfRange()
{
    if (g_device == nullptr || !g_pen || !g_inProximity)
        return;
    if (g_tipDown)
        UinputLeftButton(false);
    Send(EV_ABS, ABS_PRESSURE, 0);
    Send(EV_KEY, BTN_TOOL_PEN, 0);
    Send(EV_SYN, SYN_REPORT, 0);
    g_inProximity = false;
}
