#include "private_dev.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Step(bool done, const char* what, std::string& failure)
{
    if (!done && failure.empty())
        failure = std::string(what) + ": " + std::strerror(errno);
    return done;
}

}  // namespace

bool EnterPrivateDevFolder(std::string& failure)
{
    // The real /dev, while the private one is set up.
    const std::string host = "/run/tablet-bridge-test-dev-" + std::to_string(getpid());
    const char* HOST = host.c_str();
    bool ok = Step(unshare(CLONE_NEWNS) == 0, "unshare", failure) &&
              Step(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "private /", failure);
    ok = ok && Step(mkdir(HOST, 0700) == 0 || errno == EEXIST, HOST, failure) &&
         Step(mount("/dev", HOST, nullptr, MS_BIND | MS_REC, nullptr) == 0, "bind /dev", failure) &&
         Step(mount("tmpfs", "/dev", "tmpfs", 0, "mode=755,size=256k") == 0, "tmpfs /dev", failure);
    for (const char* node : {"null", "zero", "full", "random", "urandom", "tty"}) {
        const std::string at = std::string("/dev/") + node;
        const int fd = ok ? open(at.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666) : -1;
        if (fd >= 0)
            close(fd);
        ok = ok && Step(fd >= 0, at.c_str(), failure) &&
             Step(mount((std::string(HOST) + "/" + node).c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0,
                  at.c_str(), failure);
    }
    ok = ok && Step(mkdir("/dev/pts", 0755) == 0 && mkdir("/dev/shm", 01777) == 0, "/dev/pts", failure) &&
         Step(mount((std::string(HOST) + "/pts").c_str(), "/dev/pts", nullptr, MS_BIND | MS_REC, nullptr) == 0,
              "bind /dev/pts", failure) &&
         Step(mount((std::string(HOST) + "/shm").c_str(), "/dev/shm", nullptr, MS_BIND | MS_REC, nullptr) == 0,
              "bind /dev/shm", failure) &&
         Step(symlink("pts/ptmx", "/dev/ptmx") == 0, "/dev/ptmx", failure) &&
         Step(umount2(HOST, MNT_DETACH) == 0, "unmount the real /dev", failure) &&
         Step(mount("tmpfs", "/var/lock", "tmpfs", 0, "mode=1777,size=64k") == 0, "tmpfs /var/lock", failure);
    rmdir(HOST);
    return ok;
}

// The test programs built with this file run all their tests in a /dev of
// their own.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::string failure;
    if (!EnterPrivateDevFolder(failure)) {
        std::fprintf(stderr, "no /dev of the test's own: %s\n", failure.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
