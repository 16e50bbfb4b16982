#include "pseudo_terminal.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ComPath(int n)
{
    return std::string(TEST_DEVICE_DIR) + "/ttyS" + std::to_string(n - 1);
}

}  // namespace

PseudoTerminal::PseudoTerminal()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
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
    mkdir(TEST_DEVICE_DIR, 0755);
    link_ = ComPath(n);
    unlink(link_.c_str());
    if (symlink(nearEnd_.c_str(), link_.c_str()) != 0)
        throw std::runtime_error("cannot link " + link_);
}

void PseudoTerminal::Send(const std::vector<std::uint8_t>& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("the far end cannot write");
        sent += static_cast<std::size_t>(n);
    }
}

std::vector<std::uint8_t> PseudoTerminal::Receive(std::size_t count, int timeoutMs)
{
    std::vector<std::uint8_t> bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (bytes.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p = {master_, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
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

void UnlinkCom(int n)
{
    unlink(ComPath(n).c_str());
}
