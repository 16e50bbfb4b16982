// The process on Linux. Every signal whose default action ends the process
// is an end request once WatchForEndRequests has run, but for SIGKILL and
// SIGSTOP, which cannot be caught, SIGPIPE, which is ignored so that a
// write to a pipe nobody reads fails instead, and those that whoever started
// the program has it ignore, as nohup does SIGHUP. A signal handler may only do
// async-signal-safe work, so it notes the signal and makes a pipe readable,
// which every wait of the program watches; the program then ends in its own
// time, on its own thread. That time is bounded: a wait that cannot watch
// the pipe (inside the X library, with a display server that does not
// answer) would hold the ending up, so a timer gives the port back and ends
// the process by the signal if the program has not, END_GRACE_MS after the
// request.
#include "end_request.h"
#include "system/port.h"
#include "system/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr long END_GRACE_MS = 700;

// The signals whose default action ends the process, but SIGKILL, SIGSTOP
// and SIGPIPE; the real-time signals are added to them.
constexpr int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,
                                  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM,   SIGSTKFLT,
                                  SIGXCPU, SIGXFSZ,   SIGVTALRM, SIGPROF, SIGIO, SIGPWR,    SIGSYS};

volatile sig_atomic_t g_endSignal = 0;
// SIGALRM ends the grace below, so it is caught even when whoever started
// the program ignores it; one that comes from elsewhere is then ignored.
volatile sig_atomic_t g_alarmIgnoredByTheStarter = 0;
int g_wakePipe[2] = {-1, -1};
timer_t g_graceTimer;

// The processor's own faults: raised by the program itself, going on after
// the handler would only raise them again.
bool IsFault(int signal)
{
    return signal == SIGILL || signal == SIGTRAP || signal == SIGBUS || signal == SIGFPE || signal == SIGSEGV ||
           signal == SIGSYS;
}

[[noreturn]] void DieBy(int signal)
{
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);  // not reached: the signal's default action ends the process
}

bool IgnoredByTheStarter(int signal)
{
    struct sigaction current = {};
    return sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_IGN;
}

void OnEndSignal(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    const bool fromTheKernel = info->si_code > 0;
    if (IsFault(signal) && fromTheKernel) {
        ClosePort();
        DieBy(signal);
    }
    // The grace timer is armed only by an end request; a signal merely
    // dressed as a timer's before one is no timer of ours.
    const bool graceOver = signal == SIGALRM && info->si_code == SI_TIMER && g_endSignal != 0;
    if (graceOver) {
        ClosePort();  // the program has not ended within the grace: what it waits on does not wake
        DieBy(g_endSignal);
    }
    if (signal == SIGALRM && g_alarmIgnoredByTheStarter) {
        errno = savedErrno;
        return;
    }
    if (g_endSignal == 0) {
        g_endSignal = signal;
        [[maybe_unused]] const ssize_t written = write(g_wakePipe[1], "", 1);
        itimerspec grace = {};
        grace.it_value.tv_nsec = END_GRACE_MS * 1000000L;
        timer_settime(g_graceTimer, 0, &grace, nullptr);
    }
    errno = savedErrno;
}

}  // namespace

void PrepareProcess()
{
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);  // the lowest free descriptor: this one
}

int ReadInputByte()
{
    for (;;) {
        const int c = std::getchar();
        if (c != EOF || !std::ferror(stdin) || (errno != EAGAIN && errno != EWOULDBLOCK))
            return c;
        // Left non-blocking by whoever started us: no byte yet is not the end.
        std::clearerr(stdin);
        pollfd input = {fileno(stdin), POLLIN, 0};
        poll(&input, 1, -1);
    }
}

void Pause(std::uint32_t milliseconds)
{
    timespec left = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void WatchForEndRequests()
{
    if (pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // no way to be woken: the signals keep their default action
    sigevent expiry = {};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = SIGALRM;
    if (timer_create(CLOCK_MONOTONIC, &expiry, &g_graceTimer) != 0)
        return;
    struct sigaction action = {};
    action.sa_sigaction = OnEndSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;  // what the program is doing goes on; its waits watch the pipe
    sigemptyset(&action.sa_mask);
    for (const int signal : ENDING_SIGNALS)
        sigaddset(&action.sa_mask, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset(&action.sa_mask, signal);
    // A signal that whoever started the program ignores (nohup's SIGHUP, a
    // shell's SIGINT and SIGQUIT for a job in the background) stays ignored.
    g_alarmIgnoredByTheStarter = IgnoredByTheStarter(SIGALRM);
    for (const int signal : ENDING_SIGNALS)
        if (signal == SIGALRM || !IgnoredByTheStarter(signal))
            sigaction(signal, &action, nullptr);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        if (!IgnoredByTheStarter(signal))
            sigaction(signal, &action, nullptr);
}

bool EndRequested()
{
    return g_endSignal != 0;
}

int EndRequestDescriptor()
{
    return g_wakePipe[0];
}

void WaitUnlessEndRequested(std::uint32_t milliseconds)
{
    pollfd endAsked = {g_wakePipe[0], POLLIN, 0};
    poll(&endAsked, 1, static_cast<int>(milliseconds));
}

void EndAsAsked()
{
    DieBy(g_endSignal != 0 ? g_endSignal : SIGTERM);
}
