// virtual-tablet: plays a pen tablet on a serial line, for trying the bridge
// without one and for testing it.
//
//   virtual-tablet [--tty PATH | --now] [--fast] [--step UNITS] [--then-unplug] --reports FILE
//   virtual-tablet [--tty PATH | --now] [--fast] [--step UNITS] [--then-unplug] --strokes FILE
//   virtual-tablet --encode STATUS X Y LEVEL
//
// Without --tty it opens a pseudo-terminal, prints on the first line of its
// output the name of the end the bridge should open, and waits until the
// bridge has opened the line and emptied it before it sends anything. With
// --now it sends at once, whoever listens, as a tablet streams while its pen
// is in range (what tablet-bridge --find listens for, which empties no line);
// the line is made raw first, as a wire to a tablet has no terminal on it. With
// --tty it sets that tty to the tablet's line (raw, 9600 bit/s, 8N1) and
// writes to it at once (a serial port wired to the bridge's).
//
// Reports go out paced as the tablet's 9600 bit/s line carries them, 70 bit
// times each; with --fast, as fast as the tty takes them. Once all are sent
// it prints "sent N reports" and stays on the line until the bridge lets go
// of it; with --then-unplug it hangs up at once instead.
//
// A file of reports holds one report a line: seven bytes in hexadecimal,
// e.g. "A0 4E 2D 00 3A 44 00". A file of strokes describes what the pen
// does, in tablet units (-16384 to 16383 on each axis, the area 0 to 10029 by 0 to 7492):
//   hover X Y            pen in the air over X Y (status 0xA0)
//   press LEVEL          pen down where it is, with a press level (0xE8)
//   draw X Y [X Y ...]   pen pressed, drawn in straight lines through the points (0xE8)
//   lift                 pen up where it is (0xE0, level 0)
//   wait MS              nothing sent for MS milliseconds
// Everything after a '#' is a comment. FILE may be '-' for standard input.
//
// --encode prints the seven bytes a tablet sends for one report, as a line of
// a file of reports, and sends nothing: for writing such files, and for
// scripts that send reports themselves. STATUS is any status byte the
// report's format knows (report_format.h, tablet-bridge(1)); X and
// Y are tablet units, LEVEL a press level from -128 to 127.
#include "report_format.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr long LINE_NS_PER_REPORT = 70L * 1000000000L / 9600;  // 7 bytes of 10 bit times at 9600 bit/s
constexpr int DEFAULT_LEVEL = 64;

// A report, or a pause of `pauseMs` before the next one.
struct Step {
    ReportBytes report = {};
    long pauseMs = -1;
};

[[noreturn]] void Fail(const char* format, const char* what, int line = 0)
{
    std::fprintf(stderr, "virtual-tablet: ");
    std::fprintf(stderr, format, what);
    if (line > 0)
        std::fprintf(stderr, " (line %d)", line);
    std::fprintf(stderr, "\n");
    std::exit(1);
}

std::string WithoutComment(const std::string& line)
{
    return line.substr(0, line.find('#'));
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t\r\n,", at)) != std::string::npos) {
        const std::size_t end = text.find_first_of(" \t\r\n,", at);
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

long Number(const std::string& word, long low, long high, int line, int base = 10)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, base);
    if (word.empty() || *end != '\0' || errno != 0 || value < low || value > high)
        Fail("bad number \"%s\"", word.c_str(), line);
    return value;
}

std::vector<Step> ReadReports(std::FILE* in)
{
    std::vector<Step> steps;
    char buffer[4096];
    for (int line = 1; std::fgets(buffer, sizeof buffer, in) != nullptr; ++line) {
        const std::vector<std::string> words = Words(WithoutComment(buffer));
        if (words.empty())
            continue;
        if (words.size() != REPORT_SIZE)
            Fail("a report is seven bytes in hexadecimal, not \"%s\"", WithoutComment(buffer).c_str(), line);
        Step step;
        for (int i = 0; i < REPORT_SIZE; ++i)
            step.report[i] = static_cast<std::uint8_t>(Number(words[i], 0, 0xFF, line, 16));
        steps.push_back(step);
    }
    return steps;
}

std::vector<Step> ReadStrokes(std::FILE* in, int step)
{
    std::vector<Step> steps;
    int x = 0, y = 0, level = DEFAULT_LEVEL;
    auto point = [](const std::string& word, int line) { return static_cast<int>(Number(word, LOWEST_COORDINATE, HIGHEST_COORDINATE, line)); };
    char buffer[4096];
    for (int line = 1; std::fgets(buffer, sizeof buffer, in) != nullptr; ++line) {
        const std::vector<std::string> words = Words(WithoutComment(buffer));
        if (words.empty())
            continue;
        const std::string& verb = words[0];
        if (verb == "hover" && words.size() == 3) {
            x = point(words[1], line);
            y = point(words[2], line);
            steps.push_back({EncodeReport(STATUS_HOVERING, x, y)});
        } else if (verb == "press" && words.size() == 2) {
            level = static_cast<int>(Number(words[1], LOWEST_LEVEL, HIGHEST_LEVEL, line));
            steps.push_back({EncodeReport(STATUS_PRESSING, x, y, level)});
        } else if (verb == "draw" && words.size() >= 3 && words.size() % 2 == 1) {
            for (std::size_t i = 1; i < words.size(); i += 2) {
                const int toX = point(words[i], line), toY = point(words[i + 1], line);
                const double length = std::hypot(toX - x, toY - y);
                const int pieces = std::max(1, static_cast<int>(std::ceil(length / step)));
                for (int k = 1; k <= pieces; ++k)
                    steps.push_back({EncodeReport(STATUS_PRESSING, x + (toX - x) * k / pieces, y + (toY - y) * k / pieces, level)});
                x = toX;
                y = toY;
            }
        } else if (verb == "lift" && words.size() == 1) {
            steps.push_back({EncodeReport(STATUS_RELEASING, x, y)});
        } else if (verb == "wait" && words.size() == 2) {
            Step pause;
            pause.pauseMs = Number(words[1], 0, 3600000, line);
            steps.push_back(pause);
        } else {
            Fail("cannot read \"%s\"", WithoutComment(buffer).c_str(), line);
        }
    }
    return steps;
}

// While nobody holds the pseudo-terminal's other end after someone has
// opened and closed it, the master end reports a hang-up without end. Waits
// for that to clear without spinning.
void WaitWhileHungUp(int master)
{
    constexpr timespec LOOK_AGAIN = {0, 50 * 1000000L};
    for (;;) {
        pollfd p = {master, 0, 0};
        if (poll(&p, 1, 0) < 0 && errno != EINTR)
            Fail("cannot wait on the line: %s", std::strerror(errno));
        if ((p.revents & POLLHUP) == 0)
            return;
        nanosleep(&LOOK_AGAIN, nullptr);
    }
}

// Waits until the bridge has opened the pseudo-terminal's other end and
// emptied its input: packet mode tells the master end of that flush.
// Whatever opens and closes the line before it is waited out.
void WaitForTheBridge(int master)
{
    for (;;) {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            Fail("cannot wait on the line: %s", std::strerror(errno));
        }
        if ((p.revents & POLLIN) != 0) {
            std::uint8_t packet[256];
            const ssize_t n = read(master, packet, sizeof packet);
            if (n > 0 && packet[0] != TIOCPKT_DATA && (packet[0] & TIOCPKT_FLUSHREAD) != 0)
                return;
            if (n > 0 || (n < 0 && errno == EINTR))
                continue;
            if (n < 0 && errno != EIO)  // EIO: nobody holds the other end
                Fail("cannot read the line: %s", std::strerror(errno));
        }
        if ((p.revents & (POLLHUP | POLLERR)) != 0)
            WaitWhileHungUp(master);
    }
}

// Opens a serial line given by name and makes it the tablet's: raw, 9600
// bit/s, 8 data bits, no parity, one stop bit, no flow control, so that each
// byte goes out as it is.
int OpenLine(const char* path)
{
    // Non-blocking so that the open does not wait for a carrier signal.
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        Fail("cannot open %s", (std::string(path) + ": " + std::strerror(errno)).c_str());
    termios tio;
    if (tcgetattr(fd, &tio) != 0)
        Fail("%s is no serial line", path);
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSTOPB | CRTSCTS | PARENB);
    tio.c_cflag |= CLOCAL | CREAD | CS8;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    const int flags = fcntl(fd, F_GETFL);
    if (tcsetattr(fd, TCSANOW, &tio) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        Fail("cannot set %s to 9600 bit/s 8N1 raw", path);
    return fd;
}

void Send(int fd, const ReportBytes& report)
{
    std::size_t sent = 0;
    while (sent < report.size()) {
        const ssize_t n = write(fd, report.data() + sent, report.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail("the line refused a report: %s", std::strerror(errno));
        sent += static_cast<std::size_t>(n);
    }
}

void AddNanoseconds(timespec& t, long ns)
{
    t.tv_sec += ns / 1000000000L;
    t.tv_nsec += ns % 1000000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
}

void Play(int fd, const std::vector<Step>& steps, bool fast)
{
    timespec due;
    clock_gettime(CLOCK_MONOTONIC, &due);
    for (const Step& step : steps) {
        if (step.pauseMs >= 0) {
            AddNanoseconds(due, step.pauseMs * 1000000L);
            if (fast)
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
            continue;
        }
        if (!fast) {
            // The report's last byte is in when its 70 bit times have passed.
            AddNanoseconds(due, LINE_NS_PER_REPORT);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
            }
        } else {
            clock_gettime(CLOCK_MONOTONIC, &due);
        }
        Send(fd, step.report);
    }
}

// Stays on the line until the bridge closes its end.
void StayUntilReleased(int master)
{
    for (;;) {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            return;
        std::uint8_t drain[256];
        if ((p.revents & POLLIN) != 0 && read(master, drain, sizeof drain) < 0 && errno != EINTR)
            return;
    }
}

[[noreturn]] void Usage()
{
    std::fprintf(stderr,
                 "usage: virtual-tablet [--tty PATH | --now] [--fast] [--step UNITS] [--then-unplug] "
                 "(--reports FILE | --strokes FILE)\n"
                 "       virtual-tablet --encode STATUS X Y LEVEL\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--encode") == 0) {
        if (argc != 6)
            Usage();
        const auto status = static_cast<std::uint8_t>(Number(argv[2], 0, 0xFF, 0, 16));
        if (!IsStatus(status))
            Fail("\"%s\" is not a status byte a tablet sends (see tablet-bridge(1))", argv[2]);
        const ReportBytes report =
            EncodeReport(status, static_cast<std::int32_t>(Number(argv[3], LOWEST_COORDINATE, HIGHEST_COORDINATE, 0)),
                         static_cast<std::int32_t>(Number(argv[4], LOWEST_COORDINATE, HIGHEST_COORDINATE, 0)),
                         static_cast<std::int32_t>(Number(argv[5], LOWEST_LEVEL, HIGHEST_LEVEL, 0)));
        for (int i = 0; i < REPORT_SIZE; ++i)
            std::printf("%02X%s", report[i], i + 1 < REPORT_SIZE ? " " : "\n");
        return 0;
    }
    const char* tty = nullptr;
    const char* file = nullptr;
    bool strokes = false, fast = false, unplug = false, now = false;
    int step = 48;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--tty" && hasValue)
            tty = argv[++i];
        else if (arg == "--reports" && hasValue)
            file = argv[++i];
        else if (arg == "--strokes" && hasValue)
            file = argv[++i], strokes = true;
        else if (arg == "--step" && hasValue)
            step = static_cast<int>(Number(argv[++i], 1, 16384, 0));
        else if (arg == "--fast")
            fast = true;
        else if (arg == "--then-unplug")
            unplug = true;
        else if (arg == "--now")
            now = true;
        else
            Usage();
    }
    if (file == nullptr || (now && tty != nullptr))
        Usage();

    std::FILE* in = std::strcmp(file, "-") == 0 ? stdin : std::fopen(file, "r");
    if (in == nullptr)
        Fail("cannot read %s", file);
    const std::vector<Step> steps = strokes ? ReadStrokes(in, step) : ReadReports(in);
    std::signal(SIGPIPE, SIG_IGN);

    int fd;
    if (tty != nullptr) {
        fd = OpenLine(tty);
    } else {
        fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        int packetMode = 1;
        if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0 || ioctl(fd, TIOCPKT, &packetMode) != 0)
            Fail("cannot make a pseudo-terminal: %s", std::strerror(errno));
        termios raw;
        if (now && tcgetattr(fd, &raw) == 0) {
            cfmakeraw(&raw);
            cfsetispeed(&raw, B9600);
            cfsetospeed(&raw, B9600);
            tcsetattr(fd, TCSANOW, &raw);
        }
        std::printf("%s\n", ptsname(fd));
        std::fflush(stdout);
        if (!now)
            WaitForTheBridge(fd);
    }

    Play(fd, steps, fast);
    std::size_t reports = 0;
    for (const Step& s : steps)
        reports += s.pauseMs < 0 ? 1 : 0;
    std::printf("sent %zu reports\n", reports);
    std::fflush(stdout);

    if (!unplug && tty == nullptr)
        StayUntilReleased(fd);
    close(fd);
    return 0;
}
