#include "talking_lines.h"

#include "report_format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A byte on a 9600 bit/s line takes ten bit times.
constexpr auto BYTE_TIME = std::chrono::microseconds(10 * 1000000 / 9600);

// A pen at the area's top left corner, hovering and pressing across its left
// and top edges and back: never more than eight reports in a row without a
// negative position, which the tablet sends as the bridge follows it.
std::vector<std::uint8_t> Reports()
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 64; ++i) {
        const int x = 8 * (i % 16) - 60, y = 5 * (i % 16) - 40;
        const bool pressing = i % 2 != 0;
        const ReportBytes report = EncodeReport(pressing ? STATUS_PRESSING : STATUS_HOVERING, x, y, pressing ? 40 : 0);
        bytes.insert(bytes.end(), report.begin(), report.end());
    }
    return bytes;
}

std::vector<std::uint8_t> Nmea()
{
    const std::string text = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
                             "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
                             "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n";
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

bool SameSettings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b) &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace

TalkingLine::TalkingLine(Talk talk)
{
    termios tio;
    if (tcgetattr(line_.master(), &tio) != 0)
        throw std::runtime_error("no settings on the pseudo-terminal");
    cfmakeraw(&tio);
    tio.c_cflag = (tio.c_cflag & ~(CSIZE | PARODD)) | CS7 | PARENB | CSTOPB | CREAD;
    cfsetispeed(&tio, B19200);
    cfsetospeed(&tio, B19200);
    tio.c_cc[VMIN] = 3;
    tio.c_cc[VTIME] = 2;
    if (tcsetattr(line_.master(), TCSANOW, &tio) != 0 || tcgetattr(line_.master(), &before_) != 0)
        throw std::runtime_error("cannot set the pseudo-terminal");
    line_.WatchForPurges();  // packet mode: what a program writes comes apart from the rest
    if (talk == Silent)
        return;
    const std::vector<std::uint8_t> bytes = talk == TabletReports ? Reports() : Nmea();
    const std::size_t piece = talk == TabletReports ? 7 : 1;  // a report at a time, or a character
    talker_ = std::thread([this, bytes, piece] {
        auto due = std::chrono::steady_clock::now();
        for (std::size_t at = 0; !stop_; at = (at + piece) % bytes.size()) {
            due += BYTE_TIME * piece;
            std::this_thread::sleep_until(due);
            // The master is non-blocking: bytes that find the line full are lost, as on a wire.
            [[maybe_unused]] const ssize_t n = write(line_.master(), bytes.data() + at, piece);
        }
    });
}

TalkingLine::~TalkingLine()
{
    stop_ = true;
    if (talker_.joinable())
        talker_.join();
}

bool TalkingLine::SettingsAsBefore(std::string& difference) const
{
    termios now;
    if (tcgetattr(line_.master(), &now) != 0) {
        difference = "no settings to read";
        return false;
    }
    if (SameSettings(before_, now))
        return true;
    difference = "cflag " + std::to_string(before_.c_cflag) + " became " + std::to_string(now.c_cflag) + ", speed " +
                 std::to_string(cfgetispeed(&before_)) + " became " + std::to_string(cfgetispeed(&now)) + ", lflag " +
                 std::to_string(before_.c_lflag) + " became " + std::to_string(now.c_lflag);
    return false;
}

bool TalkingLine::LineAsBefore(std::string& difference) const
{
    termios now;
    if (tcgetattr(line_.master(), &now) != 0) {
        difference = "no settings to read";
        return false;
    }
    constexpr tcflag_t LINE = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;
    constexpr tcflag_t FLOW = IXON | IXOFF;
    if ((now.c_cflag & LINE) == (before_.c_cflag & LINE) && (now.c_iflag & FLOW) == (before_.c_iflag & FLOW) &&
        cfgetispeed(&now) == cfgetispeed(&before_) && cfgetospeed(&now) == cfgetospeed(&before_))
        return true;
    difference = "cflag " + std::to_string(before_.c_cflag & LINE) + " became " + std::to_string(now.c_cflag & LINE) +
                 ", iflag " + std::to_string(before_.c_iflag & FLOW) + " became " + std::to_string(now.c_iflag & FLOW) +
                 ", speed " + std::to_string(cfgetispeed(&before_)) + " became " + std::to_string(cfgetispeed(&now));
    return false;
}

bool TalkingLine::NothingWritten()
{
    return !line_.HasUnreadOutput();
}

OpenWatch::OpenWatch(const std::vector<std::string>& devices)
{
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error("no inotify");
    for (const std::string& device : devices) {
        const int watch = inotify_add_watch(fd_, device.c_str(), IN_OPEN);
        if (watch < 0)
            throw std::runtime_error("cannot watch " + device);
        watches_.push_back({watch, device});
    }
}

OpenWatch::~OpenWatch()
{
    close(fd_);
}

std::vector<std::string> OpenWatch::Opened()
{
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            for (const auto& [watch, device] : watches_)
                if (watch == event->wd && (event->mask & IN_OPEN) != 0)
                    opened_.push_back(device);
            at += sizeof(inotify_event) + event->len;
        }
    }
    return opened_;
}

void ExpectLeftAsFound(const std::vector<TalkingLine*>& lines, SettingsCompared compared)
{
    for (TalkingLine* line : lines) {
        std::string difference;
        const bool asBefore =
            compared == SettingsCompared::All ? line->SettingsAsBefore(difference) : line->LineAsBefore(difference);
        EXPECT_TRUE(asBefore) << line->device() << ": " << difference;
        EXPECT_TRUE(line->NothingWritten()) << line->device() << " was written to";
    }
}
