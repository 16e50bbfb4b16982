// uinput-floor TTY WIDTH HEIGHT [--pen] [--event-by-event]: the least a
// bridge can do through uinput, as the benchmark's floor in the virtual
// machine. It makes a virtual absolute pointer ("tablet-bridge floor") sized
// to the screen, or with --pen a pen tablet ("tablet-bridge floor Pen") on
// the tablet's own axes, with the same libevdev calls as the bridge, then
// reads 7-byte reports from TTY and writes each one's frame (the pointer's
// position, or the pen's tool, position, pressure and tip) with its
// SYN_REPORT in one write, and nothing else. With --event-by-event it
// writes each event of the frame by itself (libevdev_uinput_write_event),
// a pen coming into proximity in a frame of its own first: the floor as it
// was while the bridge wrote its events so.
#include "tablet_geometry.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    bool pen = false, eventByEvent = false;
    for (int i = 4; i < argc; ++i) {
        pen = pen || std::strcmp(argv[i], "--pen") == 0;
        eventByEvent = eventByEvent || std::strcmp(argv[i], "--event-by-event") == 0;
    }
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: uinput-floor TTY WIDTH HEIGHT [--pen] [--event-by-event]\n");
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const int fd = open(argv[1], O_RDWR | O_NOCTTY);
    termios tio;
    if (fd < 0 || tcgetattr(fd, &tio) != 0)
        return 1;
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    tcflush(fd, TCIOFLUSH);

    libevdev* device = libevdev_new();
    libevdev_set_name(device, pen ? "tablet-bridge floor Pen" : "tablet-bridge floor");
    libevdev_set_id_bustype(device, BUS_VIRTUAL);
    input_absinfo x = {}, y = {};
    x.maximum = pen ? TABLET_MAX_X : width - 1;
    y.maximum = pen ? TABLET_MAX_Y : height - 1;
    x.resolution = y.resolution = pen ? 40 : 0;
    libevdev_enable_event_code(device, EV_ABS, ABS_X, &x);
    libevdev_enable_event_code(device, EV_ABS, ABS_Y, &y);
    if (pen) {
        input_absinfo pressure = {};
        pressure.maximum = 2047;
        libevdev_enable_event_code(device, EV_ABS, ABS_PRESSURE, &pressure);
        libevdev_enable_event_code(device, EV_KEY, BTN_TOOL_PEN, nullptr);
        libevdev_enable_event_code(device, EV_KEY, BTN_TOUCH, nullptr);
        libevdev_enable_property(device, INPUT_PROP_POINTER);
    } else {
        for (const unsigned int button : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE})
            libevdev_enable_event_code(device, EV_KEY, button, nullptr);
    }
    libevdev_uinput* pointer = nullptr;
    if (libevdev_uinput_create_from_device(device, LIBEVDEV_UINPUT_OPEN_MANAGED, &pointer) != 0)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    const int uinput = libevdev_uinput_get_fd(pointer);
    ReportBytes report;
    bool inProximity = false;
    while (ReadWholeReport(fd, report)) {
        input_event frame[6] = {};
        int n = 0;
        const auto add = [&](unsigned short type, unsigned short code, int value) {
            frame[n].type = type;
            frame[n].code = code;
            frame[n++].value = value;
        };
        if (pen) {
            add(EV_KEY, BTN_TOOL_PEN, 1);
            const TabletReport at = DecodeReport(report.data());
            add(EV_ABS, ABS_X, std::clamp(at.x, 0, TABLET_MAX_X));
            add(EV_ABS, ABS_Y, std::clamp(at.y, 0, TABLET_MAX_Y));
            add(EV_ABS, ABS_PRESSURE, 0);
            add(EV_KEY, BTN_TOUCH, 0);
        } else {
            const ScreenPoint p = ScreenPosition(report);
            add(EV_ABS, ABS_X, std::clamp(p.x, 0, width - 1));
            add(EV_ABS, ABS_Y, std::clamp(p.y, 0, height - 1));
        }
        add(EV_SYN, SYN_REPORT, 0);
        if (eventByEvent) {
            if (pen && !inProximity) {
                libevdev_uinput_write_event(pointer, EV_KEY, BTN_TOOL_PEN, 1);
                libevdev_uinput_write_event(pointer, EV_SYN, SYN_REPORT, 0);
                inProximity = true;
            }
            // The position and the SYN_REPORT, as the floor wrote them (the pen's pressure and tip do not change here).
            const int x = pen ? 1 : 0;
            libevdev_uinput_write_event(pointer, EV_ABS, ABS_X, frame[x].value);
            libevdev_uinput_write_event(pointer, EV_ABS, ABS_Y, frame[x + 1].value);
            libevdev_uinput_write_event(pointer, EV_SYN, SYN_REPORT, 0);
        } else if (write(uinput, frame, sizeof(input_event) * static_cast<std::size_t>(n)) < 0) {
            return 1;
        }
    }
    return 0;
}
