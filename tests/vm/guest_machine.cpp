#include "guest_machine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <string>
#include <sys/ioctl.h>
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

// The event device in /dev/input named `wanted`, opened for reading.
int OpenInputDeviceNamed(const char* wanted)
{
    DIR* folder = opendir("/dev/input");
    if (folder == nullptr)
        return -1;
    int found = -1;
    while (const dirent* entry = readdir(folder)) {
        if (std::strncmp(entry->d_name, "event", 5) != 0)
            continue;
        const std::string path = std::string("/dev/input/") + entry->d_name;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char name[64] = "";
        if (fd >= 0 && ioctl(fd, EVIOCGNAME(sizeof name), name) >= 0 && std::strcmp(name, wanted) == 0) {
            found = fd;
            break;
        }
        close(fd);
    }
    closedir(folder);
    return found;
}
