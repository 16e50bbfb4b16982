#include "termios_line.h"

#include <cstdint>

bool MakeLine(const LineSettings& line, termios& tio)
{
    static constexpr struct {
        std::uint32_t bitsPerSecond;
        speed_t speed;
    } SPEEDS[] = {{1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
                  {57600, B57600}, {115200, B115200}};
    static constexpr tcflag_t SIZES[] = {CS5, CS6, CS7, CS8};
    speed_t speed = B0;
    for (const auto& s : SPEEDS)
        if (s.bitsPerSecond == line.bitsPerSecond)
            speed = s.speed;
    if (speed == B0 || line.dataBits < 5 || line.dataBits > 8 || (line.stopBits != 1 && line.stopBits != 2) ||
        line.readTimeoutMs != 0)
        return false;
    tio.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                     IXANY | IMAXBEL | IUCLC);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | NOFLSH | TOSTOP);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CREAD | CLOCAL | SIZES[line.dataBits - 5];
    if (line.parity != Parity::None)
        tio.c_cflag |= line.parity == Parity::Odd ? PARENB | PARODD : PARENB;
    if (line.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return true;
}

bool SameLine(const termios& wanted, const termios& got)
{
    constexpr tcflag_t CFLAGS = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CREAD | CLOCAL;
    return (wanted.c_cflag & CFLAGS) == (got.c_cflag & CFLAGS) && wanted.c_iflag == got.c_iflag &&
           wanted.c_lflag == got.c_lflag && (wanted.c_oflag & OPOST) == (got.c_oflag & OPOST) &&
           cfgetispeed(&wanted) == cfgetispeed(&got) && cfgetospeed(&wanted) == cfgetospeed(&got) &&
           got.c_cc[VMIN] == 1 && got.c_cc[VTIME] == 0;
}
