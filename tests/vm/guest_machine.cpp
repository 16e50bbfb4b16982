#include "guest_machine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Loaded in this order: each after those it needs.
constexpr const char* MODULES[] = {"drm", "drm_kms_helper", "ttm", "drm_ttm_helper", "drm_vram_helper",
                                   "bochs", "evdev", "uinput"};

}  // namespace

void SetUpTheGuest()
{
    mount("proc", "/proc", "proc", 0, nullptr);
    mount("sysfs", "/sys", "sysfs", 0, nullptr);
    mount("devtmpfs", "/dev", "devtmpfs", 0, nullptr);
    mount("tmpfs", "/tmp", "tmpfs", 0, nullptr);
    mount("tmpfs", "/var/lock", "tmpfs", 0, nullptr);
    mkdir("/dev/pts", 0755);
    mount("devpts", "/dev/pts", "devpts", 0, "ptmxmode=0666");
    for (const char* module : MODULES) {
        const std::string path = std::string("/modules/") + module + ".ko";
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || syscall(SYS_finit_module, fd, "", 0) != 0) {
            std::printf("GUEST: cannot load %s: %s\n", module, std::strerror(errno));
            std::fflush(stdout);
        }
        close(fd);
    }
}
