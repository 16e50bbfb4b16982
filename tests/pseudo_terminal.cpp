#include "pseudo_terminal.h"

#include "deadline.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string ComPath(int n)
{
    return std::string(TEST_DEVICE_DIR) + "/ttyS" + std::to_string(n - 1);
}

std::string ComLinkPath(int n)
{
    return std::string(TEST_DEVICE_DIR) + "/com" + std::to_string(n);
}

PseudoTerminal::PseudoTerminal()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    nearEnd_ = ptsname(master_);
}

PseudoTerminal::~PseudoTerminal()
{
    if (!link_.empty())
        unlink(link_.c_str());
    HangUp();
}

void PseudoTerminal::LinkAsCom(int n)
{
    LinkAt(ComPath(n));
}

void PseudoTerminal::LinkAsComLink(int n)
{
    LinkAt(ComLinkPath(n));
}

void PseudoTerminal::LinkAt(const std::string& path)
{
    mkdir(TEST_DEVICE_DIR, 0755);
    link_ = path;
    unlink(link_.c_str());
    if (symlink(nearEnd_.c_str(), link_.c_str()) != 0)
        throw std::runtime_error("cannot link " + link_);
}

bool PseudoTerminal::SendWithin(const std::vector<std::uint8_t>& bytes, int timeoutMs)
{
    const auto deadline = DeadlineIn(timeoutMs);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        const int left = MillisecondsLeft(deadline);
        pollfd p = {master_, POLLOUT, 0};
        if (left == 0 || (poll(&p, 1, left) < 0 && errno != EINTR))
            return false;
    }
    return true;
}

void PseudoTerminal::Send(const std::vector<std::uint8_t>& bytes)
{
    if (!SendWithin(bytes, 10000))
        throw std::runtime_error("the program does not take what the tablet sends");
}

std::vector<std::uint8_t> PseudoTerminal::Receive(std::size_t count, int timeoutMs)
{
    std::vector<std::uint8_t> bytes;
    const auto deadline = DeadlineIn(timeoutMs);
    while (bytes.size() < count) {
        const int left = MillisecondsLeft(deadline);
        pollfd p = {master_, POLLIN, 0};
        if (left == 0 || poll(&p, 1, left) <= 0)
            break;
        std::uint8_t chunk[256];
        const ssize_t n = read(master_, chunk, std::min(sizeof chunk, count - bytes.size()));
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

void PseudoTerminal::HangUp()
{
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

void PseudoTerminal::WatchForPurges()
{
    int on = 1;
    if (ioctl(master_, TIOCPKT, &on) != 0)
        throw std::runtime_error("no packet mode");
}

bool PseudoTerminal::WaitForPurge(int timeoutMs)
{
    const auto deadline = DeadlineIn(timeoutMs);
    for (;;) {
        const int left = MillisecondsLeft(deadline);
        pollfd p = {master_, POLLIN, 0};
        if (left == 0 || poll(&p, 1, left) <= 0)
            return false;
        std::uint8_t packet[256];
        const ssize_t n = read(master_, packet, sizeof packet);
        if (n > 0 && packet[0] != TIOCPKT_DATA && (packet[0] & TIOCPKT_FLUSHREAD) != 0)
            return true;
    }
}

bool PseudoTerminal::HasUnreadOutput()
{
    for (;;) {
        pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0)
            return false;
        std::uint8_t packet[256];
        const ssize_t n = read(master_, packet, sizeof packet);
        if (n <= 0)
            return false;
        if (packet[0] == TIOCPKT_DATA && n > 1)
            return true;
    }
}

void UnlinkCom(int n)
{
    unlink(ComPath(n).c_str());
    unlink(ComLinkPath(n).c_str());
}
