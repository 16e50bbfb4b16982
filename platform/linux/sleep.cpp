// The pause of the Linux layer.
#include <windows.h>

#include <cerrno>
#include <ctime>

void Sleep(DWORD dwMilliseconds)
{
    timespec remaining = {static_cast<time_t>(dwMilliseconds / 1000),
                          static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    // A signal may cut the pause short; the rest is slept all the same.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}
