// uinput-bench: the virtual machine's /init for the benchmark row "latency
// through uinput". In the guest, the bridge (/tablet-bridge, on COM2, which
// /dev/com2 leads to a pseudo-terminal of this program's) and the floor
// (/uinput-floor, on another) each get reports, alternated one by one; the
// time from writing a report's bytes to reading its pointer's move from the
// device's /dev/input/event* node is measured for each. Under emulation the
// absolute times mean little: the ratio of the medians is the figure.
//
// It prints "BENCH: <bridge median> <floor median> <bridge p99> <floor p99>
// <reports each>" in milliseconds for the pointer, "BENCH-PEN: ..." the same
// for the pen (--pen: report to SYN_REPORT on the pen's event node), and
// "BENCH-PEN-EVENTS: ..." for the pen against the floor writing each event
// by itself, as the bridge used to; and "CHECK ..." lines as the tests do.
#include "guest_machine.h"
#include "tablet_geometry.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/reboot.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int REPORTS = 400;  // each side
constexpr int WAIT_MS = 10000;
using Clock = std::chrono::steady_clock;

// A pseudo-terminal: the master end this program writes reports into, and the name of the other end.
int MakeLine(std::string& nearEnd)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    nearEnd = ptsname(master);
    return master;
}

// Starts a program with its standard input and output on pipes, and waits
// until its output holds `ready`.
pid_t Start(const std::vector<const char*>& argv, const char* typed, const char* ready)
{
    int input[2], output[2];
    pipe(input);
    pipe(output);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(input[0], 0);
        dup2(output[1], 1);
        std::vector<char*> args;
        for (const char* arg : argv)
            args.push_back(const_cast<char*>(arg));
        args.push_back(nullptr);
        char* const environment[] = {nullptr};
        execve(args[0], args.data(), environment);
        _exit(127);
    }
    write(input[1], typed, std::strlen(typed));
    std::string said;
    const auto deadline = Clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (said.find(ready) == std::string::npos && Clock::now() < deadline) {
        pollfd p = {output[0], POLLIN, 0};
        char chunk[256];
        if (poll(&p, 1, 100) == 1) {
            const ssize_t n = read(output[0], chunk, sizeof chunk);
            if (n > 0)
                said.append(chunk, static_cast<std::size_t>(n));
        }
    }
    return said.find(ready) != std::string::npos ? pid : -1;
}

// The event device of the pointer named `wanted`, once it is there; -1 if it never comes.
int WaitForDeviceNamed(const char* wanted)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(WAIT_MS);
    int fd = OpenInputDeviceNamed(wanted);
    while (fd < 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        fd = OpenInputDeviceNamed(wanted);
    }
    return fd;
}

// Drops what a device has already said (the bridge's move to its start).
void Drain(int device)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pollfd p = {device, POLLIN, 0};
    input_event e;
    while (poll(&p, 1, 0) == 1 && read(device, &e, sizeof e) > 0) {
    }
}

// Writes a report and waits for the move it gives; its latency in ms, or -1.
double OneReport(int line, int device, int i)
{
    const ReportBytes report = i % 2 == 0 ? HoverReport(3000, 2000) : HoverReport(2000, 1000);
    const auto sent = Clock::now();
    if (write(line, report.data(), report.size()) != static_cast<ssize_t>(report.size()))
        return -1;
    for (;;) {
        pollfd p = {device, POLLIN, 0};
        if (poll(&p, 1, WAIT_MS) != 1)
            return -1;
        input_event e;
        if (read(device, &e, sizeof e) != static_cast<ssize_t>(sizeof e))
            return -1;
        if (e.type == EV_SYN && e.code == SYN_REPORT)
            return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    }
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// The bridge and the floor, each on a line of its own, alternated report by
// report; `label` starts the BENCH line. With `pen`, both are pens.
void Measure(bool pen, const char* label, bool floorEventByEvent = false)
{
    std::string bridgeEnd, floorEnd;
    const int bridgeLine = MakeLine(bridgeEnd), floorLine = MakeLine(floorEnd);
    const char* com = pen ? "/dev/com3" : "/dev/com2";
    unlink(com);  // an earlier measure's line
    symlink(bridgeEnd.c_str(), com);
    const pid_t bridge = pen ? Start({"/tablet-bridge", "--pen", "3"}, "", "...OK") : Start({"/tablet-bridge"}, "2\n", "...OK");
    std::vector<const char*> floorCommand = {"/uinput-floor", floorEnd.c_str(), "1280", "800"};
    if (pen)
        floorCommand.push_back("--pen");
    if (floorEventByEvent)
        floorCommand.push_back("--event-by-event");
    const pid_t floor = Start(floorCommand, "", "ready");
    const int bridgeDevice = WaitForDeviceNamed(pen ? "tablet-bridge Pen" : "tablet-bridge");
    const int floorDevice = WaitForDeviceNamed(pen ? "tablet-bridge floor Pen" : "tablet-bridge floor");
    const bool ready = bridge > 0 && floor > 0 && bridgeDevice >= 0 && floorDevice >= 0;
    std::printf("CHECK the bridge and the floor make their uinput %s: %s\n", pen ? "pens" : "pointers",
                ready ? "ok" : "FAILED");
    if (!ready)
        return;

    // A pen's first report brings it into proximity first: one report each before the measure.
    if (pen) {
        OneReport(bridgeLine, bridgeDevice, 1);
        OneReport(floorLine, floorDevice, 1);
    }
    Drain(bridgeDevice);
    Drain(floorDevice);
    std::vector<double> bridgeTimes, floorTimes;
    bool lost = false;
    for (int i = 0; i < REPORTS && !lost; ++i) {
        const double b = OneReport(bridgeLine, bridgeDevice, i);
        const double f = OneReport(floorLine, floorDevice, i);
        lost = b < 0 || f < 0;
        bridgeTimes.push_back(b);
        floorTimes.push_back(f);
    }
    std::printf("CHECK every report gives its move: %s\n", lost ? "FAILED" : "ok");
    if (!lost)
        std::printf("%s: %.3f %.3f %.3f %.3f %d\n", label, Percentile(bridgeTimes, 0.5), Percentile(floorTimes, 0.5),
                    Percentile(bridgeTimes, 0.99), Percentile(floorTimes, 0.99), REPORTS);
    kill(bridge, SIGTERM);
    kill(floor, SIGTERM);
    waitpid(bridge, nullptr, 0);
    waitpid(floor, nullptr, 0);
}

void Run()
{
    Measure(false, "BENCH");
    Measure(true, "BENCH-PEN");
    Measure(true, "BENCH-PEN-EVENTS", true);
}

}  // namespace

int main()
{
    SetUpTheGuest();
    Run();
    std::printf("GUEST: done\n");
    std::fflush(stdout);
    sync();
    reboot(RB_POWER_OFF);
    return 0;
}
