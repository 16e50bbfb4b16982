// The uinput way of driving the pointer: a virtual absolute pointer named
// "tablet-bridge", made through the kernel's uinput. Its events enter the
// same path as a real mouse's, so every display server (X11, Wayland) and
// the console follow it. It has X and Y axes and the left, middle and right
// buttons (a pointer without the other two is not taken for a mouse by
// every reader), and no pen or touch codes, so that libinput takes it for an
// absolute pointer, as it does a virtual machine's tablet.
//
// Its axes span the screen in pixels, [0, width-1] and [0, height-1], so a
// position lands on that pixel; a position beyond an edge is stopped at the
// edge before it is sent, as SetCursorPos does. Each move and each button
// change ends with a SYN_REPORT, so it acts at once.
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

libevdev_uinput* g_pointer = nullptr;
int g_width = 0;
int g_height = 0;

void Send(unsigned int type, unsigned int code, int value)
{
    libevdev_uinput_write_event(g_pointer, type, code, value);
}

}  // namespace

int OpenUinputPointer()
{
    if (g_pointer != nullptr)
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
    libevdev_set_name(device, "tablet-bridge");
    libevdev_set_id_bustype(device, BUS_VIRTUAL);
    input_absinfo x = {};
    x.maximum = g_width - 1;
    input_absinfo y = {};
    y.maximum = g_height - 1;
    libevdev_enable_event_code(device, EV_ABS, ABS_X, &x);
    libevdev_enable_event_code(device, EV_ABS, ABS_Y, &y);
    for (const unsigned int button : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE})
        libevdev_enable_event_code(device, EV_KEY, button, nullptr);
    libevdev_enable_event_code(device, EV_SYN, SYN_REPORT, nullptr);

    // The device lives as long as the descriptor: to the end of the process.
    const int result = libevdev_uinput_create_from_device(device, fd, &g_pointer);
    libevdev_free(device);  // the uinput device keeps what it needs
    if (result != 0) {
        g_pointer = nullptr;
        close(fd);
        return -result;
    }
    Pause(READERS_SETTLE_MS);
    return 0;
}

void UinputMoveTo(int x, int y)
{
    if (g_pointer == nullptr)
        return;
    Send(EV_ABS, ABS_X, std::clamp(x, 0, g_width - 1));
    Send(EV_ABS, ABS_Y, std::clamp(y, 0, g_height - 1));
    Send(EV_SYN, SYN_REPORT, 0);
}

// The kernel has the event once the write returns.
void UinputLeftButton(bool pressed)
{
    if (g_pointer == nullptr)
        return;
    Send(EV_KEY, BTN_LEFT, pressed ? 1 : 0);
    Send(EV_SYN, SYN_REPORT, 0);
}
