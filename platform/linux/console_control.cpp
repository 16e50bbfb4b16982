// The console's control events on Linux, and the surroundings Windows gives
// a console process.
//
// The signals that end a console program from outside become the control
// events that SetConsoleCtrlHandler's routines receive on Windows: SIGINT
// (Ctrl+C) is CTRL_C_EVENT, SIGQUIT (Ctrl+\, the terminal's Ctrl+Break) is
// CTRL_BREAK_EVENT, SIGHUP (the terminal went away) is CTRL_CLOSE_EVENT and
// SIGTERM (the system ends the process) is CTRL_SHUTDOWN_EVENT. A signal
// handler may only do async-signal-safe work, so it writes the signal's
// number into a pipe and nothing more; the layer's blocking waits watch that
// pipe and run the routines on the program's own thread. When no routine
// handles the event, the process ends by that very signal, as it would have
// with no routine at all.
#include "console_control.h"

#include <windows.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const struct {
    int signal;
    DWORD event;
} CONTROL_SIGNALS[] = {
    {SIGINT, CTRL_C_EVENT},
    {SIGQUIT, CTRL_BREAK_EVENT},
    {SIGHUP, CTRL_CLOSE_EVENT},
    {SIGTERM, CTRL_SHUTDOWN_EVENT},
};

constexpr int MAX_ROUTINES = 8;
PHANDLER_ROUTINE g_routines[MAX_ROUTINES];
int g_nRoutines = 0;
int g_wakePipe[2] = {-1, -1};

void NoteEndAsked(int signal)
{
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds an event that will end the process.
    [[maybe_unused]] const ssize_t written = write(g_wakePipe[1], &number, 1);
    errno = savedErrno;
}

void CatchEndSignals()
{
    struct sigaction action = {};
    action.sa_handler = NoteEndAsked;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // whatever the program is doing goes on; the waits watch the pipe
    for (const auto& s : CONTROL_SIGNALS)
        sigaction(s.signal, &action, nullptr);
}

// As on Windows, a write to a closed pipe fails instead of ending the
// process, and descriptors 0 to 2 that the process was started without are
// held on /dev/null, so that no port or connection opened later can take
// one of them and receive console text.
[[gnu::constructor]] void SetUpConsoleProcess()
{
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);  // the lowest free descriptor: this one
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL Add)
{
    // Routines are only ever added: ignoring Ctrl+C altogether (no routine)
    // and taking a routine back are not offered.
    if (HandlerRoutine == nullptr || !Add || g_nRoutines == MAX_ROUTINES)
        return FALSE;
    if (g_wakePipe[0] < 0) {
        if (pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return FALSE;
        CatchEndSignals();
    }
    g_routines[g_nRoutines++] = HandlerRoutine;
    return TRUE;
}

int ConsoleControlDescriptor()
{
    return g_wakePipe[0];  // made with the first routine
}

void RunConsoleControl()
{
    unsigned char number = 0;
    if (read(g_wakePipe[0], &number, 1) != 1)
        return;
    const int signal = number;
    DWORD event = CTRL_C_EVENT;
    for (const auto& s : CONTROL_SIGNALS)
        if (s.signal == signal)
            event = s.event;

    // As on Windows, the routine installed last runs first, until one handles the event.
    for (int i = g_nRoutines - 1; i >= 0; --i)
        if (g_routines[i](event))
            return;

    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);  // not reached: the signal's default action ends the process
}
