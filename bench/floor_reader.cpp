// floor-reader TTY: the least a bridge can do, as the benchmarks' floor. It
// reads 7-byte reports from TTY and puts the X pointer where each says, with
// the same XTest call and flush as the bridge, and nothing else.
#include "tablet_geometry.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: floor-reader TTY\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDWR | O_NOCTTY);
    Display* display = XOpenDisplay(nullptr);
    termios tio;
    if (fd < 0 || display == nullptr || tcgetattr(fd, &tio) != 0)
        return 1;
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
    tcflush(fd, TCIOFLUSH);
    std::printf("ready\n");
    std::fflush(stdout);

    ReportBytes report;
    while (ReadWholeReport(fd, report)) {
        const ScreenPoint p = ScreenPosition(report);
        XTestFakeMotionEvent(display, -1, p.x, p.y, CurrentTime);
        XFlush(display);
    }
    return 0;
}
