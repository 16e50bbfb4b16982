// The guest side of the virtual machine tests: the first and only process
// of a small Linux guest (its /init), on Debian's kernel. It proves, on a
// real 8250 UART driver and the kernel's uinput, what this machine cannot:
//
//  - the serial port on ttyS1 (COM2), whose far end is a pseudo-terminal
//    of the host: the line settings read back, DTR and RTS raised, a second
//    copy refused, input sent before the open purged, input after it read;
//  - the program itself, /tablet-bridge, on COM2 with no display: its
//    uinput pointer spans the display mode, starts at (100, 100), and the
//    host's reports give exactly the expected evdev events, clamped at the
//    mode's edges, with the left button in the order the reports give it;
//    and as a user without the right to /dev/uinput, it says so;
//  - the program on COM1, ttyS0, which is the guest's console: it says so,
//    and goes on.
//
// It talks to the host on the console (ttyS0): "HOST: <what to do>" asks
// the host for bytes on the tablet's line; "CHECK <name>: ok" or
// "CHECK <name>: FAILED <why>" gives each result; "GUEST: done" ends. Then
// it powers the machine off.
#include "guest_machine.h"
#include "../user_text.h"
#include "serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int COM = 2;                        // ttyS1
constexpr int MODE_WIDTH = 1280;              // the display device's size, set by the host
constexpr int MODE_HEIGHT = 800;
constexpr int WAIT_MS = 15000;                // for anything the host or the program must do
constexpr const char* BRIDGE = "/tablet-bridge";

int g_failures = 0;

void Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
}

void Check(const char* name, bool ok, const std::string& why = "")
{
    if (ok) {
        Say("CHECK %s: ok", name);
    } else {
        Say("CHECK %s: FAILED %s", name, why.c_str());
        ++g_failures;
    }
}

bool WaitUntil(const auto& done, int timeoutMs = WAIT_MS)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int Waiting(int fd)
{
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// The serial port on the 8250 driver, through the program's serial module.
void CheckTheSerialLine()
{
    // Another opener keeps the line open, so that what the host sends now
    // waits in the driver, as a tablet's reports do before the program starts.
    const int early = open("/dev/ttyS1", O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios raw;
    tcgetattr(early, &raw);
    cfmakeraw(&raw);
    cfsetspeed(&raw, B9600);
    tcsetattr(early, TCSANOW, &raw);
    Say("HOST: send stale");
    // All of it, or a report still on its way would arrive after the purge.
    constexpr int STALE_BYTES = 14;  // the host sends two reports
    const bool staleArrived = WaitUntil([&] { return Waiting(early) >= STALE_BYTES; });
    Check("stale input arrives before the open", staleArrived, "waiting: " + std::to_string(Waiting(early)));

    const bool opened = OpenCOM(COM) == 1;
    if (!opened)
        std::printf("\n");  // after the program's own message
    Check("COM2 opens", opened);
    if (!opened)
        return;
    close(early);
    // The port's own settings and queue, seen through a descriptor of our own.
    const int fd = open("/dev/ttyS1", O_RDWR | O_NOCTTY | O_NONBLOCK);
    Check("input sent before the open is purged", Waiting(fd) == 0, "waiting: " + std::to_string(Waiting(fd)));

    termios tio;
    tcgetattr(fd, &tio);
    const bool line = cfgetispeed(&tio) == B9600 && cfgetospeed(&tio) == B9600 && (tio.c_cflag & CSIZE) == CS8 &&
                      (tio.c_cflag & (PARENB | CSTOPB | CRTSCTS)) == 0 && (tio.c_cflag & CREAD) != 0 &&
                      (tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 && (tio.c_oflag & OPOST) == 0 &&
                      (tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK)) == 0 &&
                      tio.c_cc[VMIN] == 1 && tio.c_cc[VTIME] == 0;
    Check("line reads back as 9600 bit/s 8N1 raw", line);
    int modem = 0;
    ioctl(fd, TIOCMGET, &modem);
    Check("DTR and RTS raised", (modem & (TIOCM_DTR | TIOCM_RTS)) == (TIOCM_DTR | TIOCM_RTS),
          "modem lines: " + std::to_string(modem));

    const pid_t second = fork();
    if (second == 0) {
        std::fclose(stdout);  // its dialogue is not the console's
        _exit(OpenCOM(COM) == 1 ? 1 : 0);
    }
    int status = 0;
    waitpid(second, &status, 0);
    Check("a second copy is refused", WIFEXITED(status) && WEXITSTATUS(status) == 0);

    Say("HOST: send fresh");
    std::uint8_t got[7] = {};
    std::uint32_t nRead = 0;
    const bool read = ReadCOM(got, 7, &nRead) == 1 && nRead == 7;
    const std::uint8_t fresh[7] = {0xA0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    Check("input after the open is read as sent", read && std::equal(got, got + 7, fresh));
    close(fd);
    CloseCOM();
}

struct Event {
    int type, code, value;
    bool operator==(const Event&) const = default;
};

std::string Describe(const std::vector<Event>& events)
{
    std::string text;
    for (const Event& e : events)
        text += (e.type == EV_KEY ? "key " : e.type == EV_ABS ? "abs " : "other ") + std::to_string(e.code) + "=" +
                std::to_string(e.value) + " ";
    return text;
}

// The program, started as a user starts it on COM2, with no display.
struct Bridge {
    pid_t pid = -1;
    int input = -1;   // its standard input
    int output = -1;  // and output
    std::string said;
};

// Runs it as `user`, its standard error to the file `errors`. Nothing typed yet.
void StartBridge(Bridge& bridge, uid_t user, const char* errors)
{
    int input[2], output[2];
    pipe(input);
    pipe(output);
    bridge.pid = fork();
    if (bridge.pid == 0) {
        dup2(input[0], 0);
        dup2(output[1], 1);
        const int errorsFd = open(errors, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(errorsFd, 2);
        close(input[1]);
        close(output[0]);
        if (setgid(user) != 0 || setuid(user) != 0)
            _exit(126);
        char* const argv[] = {const_cast<char*>(BRIDGE), nullptr};
        char* const environment[] = {nullptr};  // no display: the console's pointer, through uinput
        execve(BRIDGE, argv, environment);
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    bridge.input = input[1];
    bridge.output = output[0];
}

// Types the port's number; true once it said "...OK".
bool TypeTheNumber(Bridge& bridge, int com = COM)
{
    const std::string number = std::to_string(com) + "\n";
    write(bridge.input, number.data(), number.size());
    return WaitUntil([&] {
        pollfd p = {bridge.output, POLLIN, 0};
        char chunk[256];
        if (poll(&p, 1, 0) == 1) {
            const ssize_t n = read(bridge.output, chunk, sizeof chunk);
            if (n > 0)
                bridge.said.append(chunk, static_cast<std::size_t>(n));
        }
        return bridge.said.find("...OK") != std::string::npos;
    });
}

void Stop(Bridge& bridge)
{
    kill(bridge.pid, SIGTERM);
    waitpid(bridge.pid, nullptr, 0);
}

std::string FileText(const char* path)
{
    std::string text;
    const int fd = open(path, O_RDONLY);
    char chunk[512];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// Without the right to /dev/uinput, and with no X display to fall back on,
// the program says both, and still reads the port.
void CheckWithoutTheRightToUinput()
{
    constexpr uid_t NOBODY = 65534;
    chmod("/dev/ttyS1", 0666);
    chmod("/dev/uinput", 0600);
    Bridge bridge;
    StartBridge(bridge, NOBODY, "/tmp/errors");
    const bool ok = TypeTheNumber(bridge);
    Check("an ordinary user's program opens COM2", ok, bridge.said);
    // In UTF-8, as the program's C locale has it.
    const std::string said = Utf8(
        "Pas le droit d'\xE9" "crire /dev/uinput ; pour ce droit, installez la r\xE8gle udev "
        "70-tablet-bridge-uinput.rules (voir man tablet-bridge).\n"
        "Aucun affichage X n'est indiqu\xE9 (la variable DISPLAY n'est pas d\xE9" "finie) : le pointeur ne suivra "
        "pas la tablette.\n"
        "Port COM2 : /dev/ttyS1 est ouvert.\n");
    WaitUntil([&] { return FileText("/tmp/errors").size() >= said.size(); });
    Check("without the right to uinput it says so, and that the pointer will not follow",
          FileText("/tmp/errors") == said, FileText("/tmp/errors"));
    Check("and keeps running", ok && waitpid(bridge.pid, nullptr, WNOHANG) == 0);
    if (bridge.pid > 0)
        Stop(bridge);
    chmod("/dev/ttyS1", 0660);
    chmod("/dev/uinput", 0660);
}

// The program on COM2, as root starts it, driving its uinput pointer.
void CheckTheProgram()
{
    // The device is there before the program asks for its port: a reader
    // that opens it then, as a display server does, gets the first move.
    Bridge bridge;
    StartBridge(bridge, 0, "/dev/console");
    int device = -1;
    Check("the program makes its uinput pointer at its start",
          WaitUntil([&] { return (device = OpenInputDeviceNamed("tablet-bridge")) >= 0; }));
    const bool ok = device >= 0 && TypeTheNumber(bridge);
    Check("the program opens COM2", ok, bridge.said);
    if (!ok) {
        Stop(bridge);
        return;
    }

    input_absinfo x = {}, y = {};
    ioctl(device, EVIOCGABS(ABS_X), &x);
    ioctl(device, EVIOCGABS(ABS_Y), &y);
    Check("its axes span the display mode", x.minimum == 0 && x.maximum == MODE_WIDTH - 1 && y.minimum == 0 &&
                                                y.maximum == MODE_HEIGHT - 1,
          "x " + std::to_string(x.minimum) + ".." + std::to_string(x.maximum) + ", y " + std::to_string(y.minimum) +
              ".." + std::to_string(y.maximum));
    std::vector<Event> start;
    WaitUntil([&] {
        pollfd p = {device, POLLIN, 0};
        input_event e;
        while (poll(&p, 1, 0) == 1 && read(device, &e, sizeof e) == static_cast<ssize_t>(sizeof e))
            if (e.type != EV_SYN)
                start.push_back({e.type, e.code, e.value});
        return start.size() >= 2;
    });
    const std::vector<Event> toTheStart = {{EV_ABS, ABS_X, 100}, {EV_ABS, ABS_Y, 100}};
    Check("its first event is the move to (100, 100)", start == toTheStart, "got " + Describe(start));

    // What the host's reports must give, in the host script's order. The
    // kernel passes on only what changes, so a move to where the pointer
    // already is gives nothing.
    const std::vector<Event> expected = {
        {EV_ABS, ABS_X, 1004}, {EV_ABS, ABS_Y, 560},  // hover at (3000, 2000)
        {EV_KEY, BTN_LEFT, 1},                        // pressed there
        {EV_ABS, ABS_X, 668},  {EV_ABS, ABS_Y, 280},  // drawn to (2000, 1000)
                                                      // a block of unknown status: nothing
        {EV_ABS, ABS_X, 1279}, {EV_ABS, ABS_Y, 799},  // drawn to (16383, 16383): stopped at the edges
        {EV_KEY, BTN_LEFT, 0},                        // lifted there
        {EV_ABS, ABS_X, 0},    {EV_ABS, ABS_Y, 0},    // hover at (-100, -100): stopped at the edges
    };
    // Then a last report to a point of its own: every event before its own
    // is all the reports gave, whatever the machine's load.
    const std::vector<Event> sentinel = {{EV_ABS, ABS_X, 342}, {EV_ABS, ABS_Y, 286}};
    Say("HOST: send reports");
    Say("HOST: send sentinel");
    std::vector<Event> got;
    bool dropped = false, framed = true;
    auto endsWithSentinel = [&] {
        return got.size() >= sentinel.size() && std::equal(sentinel.rbegin(), sentinel.rend(), got.rbegin()) && framed;
    };
    WaitUntil([&] {
        pollfd p = {device, POLLIN, 0};
        input_event e;
        while (!endsWithSentinel() && poll(&p, 1, 0) == 1 &&
               read(device, &e, sizeof e) == static_cast<ssize_t>(sizeof e)) {
            if (e.type == EV_SYN) {
                dropped = dropped || e.code == SYN_DROPPED;
                framed = true;
            } else {
                got.push_back({e.type, e.code, e.value});
                framed = false;
            }
        }
        return endsWithSentinel();
    });
    Check("the sentinel report came through", endsWithSentinel(), Describe(got));
    if (endsWithSentinel())
        got.resize(got.size() - sentinel.size());
    Check("the reports give exactly the expected events", got == expected,
          "got " + Describe(got) + "; expected " + Describe(expected));
    Check("every event ends in a SYN_REPORT", framed);
    Check("no event was dropped", !dropped);

    Stop(bridge);
}

// COM1 is ttyS0, the guest's console (the kernel's console=ttyS0), where
// no tablet is: the program opens it all the same, since it is the port
// asked for, and one line on standard error says what it is.
void CheckTheConsoleAsAPort()
{
    tcdrain(STDOUT_FILENO);  // what the guest said reaches the host before the program empties the line
    Bridge bridge;
    StartBridge(bridge, 0, "/tmp/console-errors");
    const bool ok = TypeTheNumber(bridge, 1);
    Check("the program opens COM1, the console", ok, bridge.said);
    const std::string said = Utf8(
        "Port COM1 : /dev/ttyS0 est ouvert.\n"
        "Port COM1 : /dev/ttyS0 est la console du syst\xE8me (le noyau y \xE9" "crit ses messages), pas la ligne d'une "
        "tablette ; il est ouvert tout de m\xEAme, puisque c'est ce port qui est demand\xE9.\n");
    WaitUntil([&] { return FileText("/tmp/console-errors").size() >= said.size(); });
    Check("it says the port is the system's console", FileText("/tmp/console-errors") == said,
          FileText("/tmp/console-errors"));
    Check("and keeps running", ok && waitpid(bridge.pid, nullptr, WNOHANG) == 0);
    if (bridge.pid > 0)
        Stop(bridge);
}

}  // namespace

int main()
{
    SetUpTheGuest();
    Say("GUEST: up");
    Check("uinput and a display mode are there", WaitUntil([] {
              return access("/dev/uinput", F_OK) == 0 && access("/dev/dri/card0", F_OK) == 0;
          }));
    CheckTheSerialLine();
    CheckWithoutTheRightToUinput();
    CheckTheProgram();
    CheckTheConsoleAsAPort();
    Say("GUEST: done, %d failed", g_failures);
    sync();
    reboot(RB_POWER_OFF);
    return 0;
}
