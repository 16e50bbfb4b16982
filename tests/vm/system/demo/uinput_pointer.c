/* uinput_pointer: a relative pointer made through /dev/uinput, for the
 * demonstration's libinput checks. It prints "ready inputN" (the device's
 * name in /sys/devices/virtual/input) once the device exists, then reads
 * commands on standard input: "move DX DY" sends one motion, "quit" or the
 * end of the input removes the device. Bash cannot make the ioctls. */
#include <fcntl.h>
#include <linux/uinput.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

static int emit(int fd, int type, int code, int value)
{
    struct input_event event;
    memset(&event, 0, sizeof event);
    event.type = type;
    event.code = code;
    event.value = value;
    return write(fd, &event, sizeof event) == (ssize_t)sizeof event ? 0 : -1;
}

int main(void)
{
    const int fd = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        perror("uinput_pointer: /dev/uinput");
        return 1;
    }
    /* libinput takes a device with relative axes and a left button for a
     * pointer (udev marks it ID_INPUT_MOUSE). */
    ioctl(fd, UI_SET_EVBIT, EV_KEY);
    ioctl(fd, UI_SET_KEYBIT, BTN_LEFT);
    ioctl(fd, UI_SET_KEYBIT, BTN_RIGHT);
    ioctl(fd, UI_SET_EVBIT, EV_REL);
    ioctl(fd, UI_SET_RELBIT, REL_X);
    ioctl(fd, UI_SET_RELBIT, REL_Y);
    struct uinput_setup setup;
    memset(&setup, 0, sizeof setup);
    setup.id.bustype = BUS_VIRTUAL;
    setup.id.vendor = 0x1;
    setup.id.product = 0x1;
    strcpy(setup.name, "bed demo pointer");
    char sysname[64] = "";
    if (ioctl(fd, UI_DEV_SETUP, &setup) < 0 || ioctl(fd, UI_DEV_CREATE) < 0
        || ioctl(fd, UI_GET_SYSNAME(sizeof sysname), sysname) < 0) {
        perror("uinput_pointer: making the device");
        return 1;
    }
    printf("ready %s\n", sysname);
    fflush(stdout);
    char line[128];
    int dx, dy;
    while (fgets(line, sizeof line, stdin) != NULL && strncmp(line, "quit", 4) != 0) {
        if (sscanf(line, "move %d %d", &dx, &dy) == 2
            && (emit(fd, EV_REL, REL_X, dx) < 0 || emit(fd, EV_REL, REL_Y, dy) < 0
                || emit(fd, EV_SYN, SYN_REPORT, 0) < 0)) {
            perror("uinput_pointer: writing an event");
            return 1;
        }
    }
    ioctl(fd, UI_DEV_DESTROY);
    close(fd);
    return 0;
}
