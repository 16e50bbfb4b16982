// Each fault the program can meet, run end to end on build/tablet-bridge,
// with the outcome it must have.
#include "deadline.h"
#include "errors_file.h"
#include "native_bridge.h"
#include "ordinary_user.h"
#include "x_event_recorder.h"
#include "x_pointer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iostream>
#include <memory>
#include <sstream>
#include <sys/ioctl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int COM = 7;

// An end asked from outside ends the program within the grace it gives
// itself, 0.7 s, whatever it waits on (the README promises it). The room
// beyond it is for a loaded machine: the tests' other programs and X
// servers share two cores here; unloaded it ends in about 0.4 s.
constexpr double END_GRACE_S = 0.7;
constexpr double ROOM_FOR_A_LOADED_MACHINE_S = 0.8;

TEST(Faults, PortThatCannotBeOpenedEndsWithMinusOne)
{
    for (const long n : {99L, 0L, -3L, 2147483647L, -2147483648L}) {  // no such device, 0, negative
        const ErrorsFile errors;
        ChildProcess bridge({BridgeProgram()}, errors.path());
        bridge.Type(std::to_string(n) + "\n");
        EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 255) << n;
        EXPECT_EQ(bridge.OutputOf(1000, WAIT_MS), PROMPT + Opening(n) + OpenError(n));
        if (n <= 0) {
            EXPECT_EQ(errors.Text(), "Le port COM" + std::to_string(n) +
                                         " n'existe pas : les ports COM sont num\xE9rot\xE9s \xE0 partir de 1.\n");
        } else {
            EXPECT_EQ(errors.Text(), "Port COM" + std::to_string(n) + " : ni /dev/com" + std::to_string(n) +
                                         " ni /dev/ttyS" + std::to_string(n - 1) +
                                         " n'existe ; v\xE9rifiez le num\xE9ro du port et que la tablette ou son "
                                         "adaptateur est branch\xE9.\n");
        }
    }
}

TEST(Faults, PortHeldByAnotherCopyDoesNotOpenAndTheFirstGoesOn)
{
    XEventRecorder recorder;
    PseudoTerminal line;
    NativeBridge first(line, COM);
    first.Type("7\n");
    ASSERT_TRUE(first.SaidOk());

    NativeBridge second(line, COM);
    second.Type("7\n");
    EXPECT_EQ(second.ExitStatus(WAIT_MS), 255);
    EXPECT_EQ(second.OutputOf(1000, WAIT_MS), PROMPT + Opening(COM) + OpenError(COM));

    line.Send(Report(0xA0, 3000, 3000));
    EXPECT_TRUE(recorder.WaitForLast("move 1004 840 0", WAIT_MS)) << "the first copy stopped working";
}

// A line whose hardware flow control is locked on (root can lock termios
// fields): the settings do not take, and the program must see it.
TEST(Faults, LineRefusedItsSettingsIsClosedAndEndsWithMinusOne)
{
    PseudoTerminal line;
    termios tio;
    ASSERT_EQ(tcgetattr(line.master(), &tio), 0);
    tio.c_cflag |= CRTSCTS;
    ASSERT_EQ(tcsetattr(line.master(), TCSANOW, &tio), 0);
    termios lock = {};
    lock.c_cflag = CRTSCTS;
    ASSERT_EQ(ioctl(line.master(), TIOCSLCKTRMIOS, &lock), 0) << "locking the line's settings needs root";

    const ErrorsFile errors;
    NativeBridge bridge(line, COM, {}, errors.path());
    bridge.Type("7\n");
    EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 255);
    EXPECT_EQ(bridge.OutputOf(1000, WAIT_MS),
              PROMPT + Opening(COM) + "Erreur lors de la configuration du port COM7");
    EXPECT_EQ(errors.Text(), "Port COM7 : /dev/com7 refuse les r\xE9glages de la tablette (9600 bit/s, 8 bits, "
                                "sans parit\xE9, 1 bit d'arr\xEAt, sans contr\xF4le de flux).\n");
}

// The kernel says /dev/null is no terminal: it is refused before it is opened.
TEST(Faults, DeviceThatIsNoSerialLineIsRefusedBeforeItIsOpened)
{
    NativeBridge bridge(std::string("/dev/null"), COM);
    bridge.Type("7\n");
    EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 255);
    EXPECT_EQ(bridge.OutputOf(1000, WAIT_MS), PROMPT + Opening(COM) + OpenError(COM));
}

// What a new user types at the prompt, the port's name: a line on standard
// error says to type the number alone, the prompt comes again, and the
// dialogue's bytes on standard output are those of the prompt alone.
TEST(Faults, PortNameTypedAtThePromptIsAnsweredOnStandardErrorThenAskedAgain)
{
    const ErrorsFile errors;
    NativeBridge bridge(std::string("/dev/null"), COM, {}, errors.path());
    bridge.Type("COM7\ncom 7\n7\n");
    EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 255);
    EXPECT_EQ(bridge.OutputOf(1000, WAIT_MS), PROMPT + PROMPT + PROMPT + Opening(COM) + OpenError(COM));
    const std::string hint = "Ce n'est pas un num\xE9ro : tapez le num\xE9ro seul, par exemple 3.\n";
    EXPECT_EQ(errors.Text().substr(0, 2 * hint.size()), hint + hint);
}

// A USB adapter pulled mid-stroke, then plugged back in: a new line under the same name.
TEST(Faults, LineGoneLetsGoIsSaidOnceThenWaitedForQuietlyAndFollowedWhenBack)
{
    XEventRecorder recorder;
    ScreenPointer pointer;
    PseudoTerminal line;
    line.LinkAsCom(COM);
    NativeBridge bridge(line.link(), COM);
    bridge.Type("7\n");
    ASSERT_TRUE(bridge.SaidOk());
    line.Send(Report(0xE8, 3000, 3000, 20));
    ASSERT_TRUE(pointer.WaitFor([](const PointerState& p) { return p.leftDown && p.x == 1004; }, WAIT_MS));
    line.HangUp();
    const std::string said = PROMPT + Opening(COM) + OK + RECEPTION_ERROR;
    ASSERT_EQ(bridge.OutputOf(said.size(), WAIT_MS), said);
    EXPECT_TRUE(pointer.WaitFor([](const PointerState& p) { return !p.leftDown; }, WAIT_MS))
        << "the left button stays held while the line is gone";

    // Three seconds without the line: no more messages, and no processor time to speak of.
    const double before = bridge.ProcessorSeconds();
    bridge.WaitForOutput([&](const std::string& s) { return s.size() > said.size(); }, 3000);
    const double used = bridge.ProcessorSeconds() - before;
    EXPECT_EQ(bridge.output, said);
    EXPECT_LT(used, 0.3) << "busy while the line is gone";
    std::cout << "processor time over 3 s without the line: " << used << " s\n";

    PseudoTerminal pluggedBack;
    pluggedBack.WatchForPurges();
    pluggedBack.LinkAsCom(COM);
    ASSERT_TRUE(pluggedBack.WaitForPurge(WAIT_MS)) << "the line that came back was not opened and emptied";
    pluggedBack.Send(Report(0xA0, 3000, 3000));
    EXPECT_TRUE(recorder.WaitForLast("move 1004 840 0", WAIT_MS)) << "the line that came back is not followed";
    EXPECT_EQ(bridge.output, said);
}

// Ended from outside while the pen is down (Ctrl+C, Ctrl+\\, the terminal
// closed, the system ending it, or a SIGALRM dressed as a timer's, which the
// program's own end timer must not be taken for): the button is let go, the
// line is given back, nothing more is said, and the process ends by that
// signal.
TEST(Faults, EndedFromOutsideWhilePressingItLetsGoAndDiesByTheSignal)
{
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT's default action would write one
    const struct {
        int signal;
        int code;  // as the sender gives it: a plain kill, or as from a timer
    } CASES[] = {{SIGINT, SI_USER}, {SIGTERM, SI_USER}, {SIGHUP, SI_USER}, {SIGQUIT, SI_USER}, {SIGALRM, SI_TIMER}};
    for (const auto& c : CASES) {
        const int signal = c.signal;
        ScreenPointer pointer;
        PseudoTerminal line;
        termios before;  // a fresh pseudo-terminal's own settings, cooked
        ASSERT_EQ(tcgetattr(line.master(), &before), 0);
        ASSERT_EQ(chmod(line.nearEnd().c_str(), 0666), 0);  // any user may open it, but for the hold
        NativeBridge bridge(line, COM);
        bridge.Type("7\n");
        ASSERT_TRUE(bridge.SaidOk());
        line.Send(Report(0xE8, 3000, 3000, 20));
        ASSERT_TRUE(pointer.WaitFor([](const PointerState& p) { return p.leftDown && p.x == 1004; }, WAIT_MS));

        if (c.code == SI_USER) {
            kill(bridge.pid(), signal);
        } else {
            siginfo_t info = {};
            info.si_signo = signal;
            info.si_code = c.code;
            ASSERT_EQ(syscall(SYS_rt_sigqueueinfo, bridge.pid(), signal, &info), 0) << std::strerror(errno);
        }
        EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 1000 + signal) << strsignal(signal);
        EXPECT_TRUE(pointer.WaitFor([](const PointerState& p) { return !p.leftDown; }, WAIT_MS))
            << "the left button was left held after " << strsignal(signal);
        EXPECT_EQ(bridge.OutputOf(SIZE_MAX, WAIT_MS), PROMPT + Opening(COM) + OK) << strsignal(signal);
        EXPECT_EQ(OpenAsOrdinaryUser(line.nearEnd()), 0) << "the line stayed held after " << strsignal(signal);
        EXPECT_NE(access(line.lockFile().c_str(), F_OK), 0) << "the lock file stayed after " << strsignal(signal);
        termios after;
        ASSERT_EQ(tcgetattr(line.master(), &after), 0);
        EXPECT_TRUE(after.c_iflag == before.c_iflag && after.c_oflag == before.c_oflag &&
                    after.c_cflag == before.c_cflag && after.c_lflag == before.c_lflag &&
                    std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc) == 0)
            << "the line was not given back with its own settings after " << strsignal(signal);
    }
}

// A signal that whoever started the program has it ignore (nohup's SIGHUP,
// a shell's SIGINT for a job in the background) stays ignored: the program
// goes on following the tablet.
TEST(Faults, ASignalIgnoredByWhoeverStartedItStaysIgnored)
{
    for (const int signal : {SIGHUP, SIGINT}) {
        ScreenPointer pointer;
        PseudoTerminal line;
        NativeBridge bridge(line, COM, {std::string("--ignore-signal=") + (sigabbrev_np(signal))});
        bridge.Type("7\n");
        ASSERT_TRUE(bridge.SaidOk());
        kill(bridge.pid(), signal);
        line.Send(Report(0xE8, 3000, 3000, 20));
        EXPECT_TRUE(pointer.WaitFor([](const PointerState& p) { return p.leftDown && p.x == 1004; }, WAIT_MS))
            << "the program stopped following the tablet after an ignored " << strsignal(signal);
        kill(bridge.pid(), SIGTERM);
        EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 1000 + SIGTERM) << strsignal(signal);
    }
}

// An X server that has stopped answering (here stopped by SIGSTOP) while
// the program waits on it with the pen down, or while the pen moves on until
// the connection is full: an end still ends it, promptly, with the line
// given back; the release reaches the server when it answers again.
TEST(Faults, EndedWhileItsXServerIsStoppedItEndsAndGivesTheLineBack)
{
    const struct {
        const char* what;
        bool flood;  // pen-down moves sent until the program stops reading: the X connection is full
    } CASES[] = {{"waiting on the line", false}, {"waiting for room in the X connection", true}};
    for (const auto& c : CASES) {
        auto server = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp"}, "/dev/null");
        ASSERT_TRUE(server->WaitForOutput([](const std::string& s) { return s.find('\n') != std::string::npos; }, WAIT_MS));
        const std::string display = ":" + server->output.substr(0, server->output.find('\n'));
        ScreenPointer pointer(display.c_str());
        PseudoTerminal line;
        ASSERT_EQ(chmod(line.nearEnd().c_str(), 0666), 0);  // any user may open it, but for the hold
        NativeBridge bridge(line, COM, {"DISPLAY=" + display});
        bridge.Type("7\n");
        ASSERT_TRUE(bridge.SaidOk()) << c.what;
        line.Send(Report(0xE8, 3000, 3000, 20));
        ASSERT_TRUE(pointer.WaitFor([](const PointerState& p) { return p.leftDown && p.x == 1004; }, WAIT_MS));

        kill(server->pid(), SIGSTOP);
        if (c.flood) {
            for (int i = 0; i < 1000000 && line.SendWithin(Report(0xE8, i % 16000, 3000, 20), 500); ++i) {
            }
        }
        const auto asked = std::chrono::steady_clock::now();
        kill(bridge.pid(), SIGTERM);
        const int status = bridge.ExitStatus(WAIT_MS);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        EXPECT_EQ(status, 1000 + SIGTERM) << c.what << ": it did not end";
        EXPECT_LT(seconds, END_GRACE_S + ROOM_FOR_A_LOADED_MACHINE_S) << c.what << ": it ended late";
        std::cout << c.what << ": ended " << seconds << " s after the request\n";
        EXPECT_EQ(OpenAsOrdinaryUser(line.nearEnd()), 0) << c.what << ": the line stayed held";
        EXPECT_NE(access(line.lockFile().c_str(), F_OK), 0) << c.what << ": the lock file stayed";
        kill(server->pid(), SIGCONT);
        EXPECT_TRUE(pointer.WaitFor([](const PointerState& p) { return !p.leftDown; }, WAIT_MS))
            << c.what << ": the release did not reach the X server once it answered again";
    }
}

// A display that takes the connection and never answers: the program waits
// on it, and an end still ends it.
TEST(Faults, EndedWhileItsDisplayNeverAnswersItEnds)
{
    constexpr int SILENT_DISPLAY = 4998;
    const std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(SILENT_DISPLAY);
    mkdir("/tmp/.X11-unix", 01777);
    unlink(socketPath.c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);

    PseudoTerminal line;
    ASSERT_EQ(chmod(line.nearEnd().c_str(), 0666), 0);  // any user may open it, but for the hold
    NativeBridge bridge(line, COM, {"DISPLAY=:" + std::to_string(SILENT_DISPLAY)});
    bridge.Type("7\n");
    pollfd connecting = {listener, POLLIN, 0};
    ASSERT_EQ(poll(&connecting, 1, WAIT_MS), 1) << "the program did not connect to its display";
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // Whether it opened its port first or not, it now waits on the display.
    const auto asked = std::chrono::steady_clock::now();
    kill(bridge.pid(), SIGTERM);
    EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 1000 + SIGTERM) << "it did not end";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_LT(seconds, END_GRACE_S + ROOM_FOR_A_LOADED_MACHINE_S) << "it ended late";
    std::cout << "ended " << seconds << " s after the request\n";
    EXPECT_EQ(OpenAsOrdinaryUser(line.nearEnd()), 0) << "the line stayed held";
    close(connection);
    close(listener);
    unlink(socketPath.c_str());
}

// Wherever the program is when an end is asked (at the prompt, just
// opened, maybe before its first read, or waiting for a line that went
// away), it ends by that signal, its lock file gone.
TEST(Faults, EndAskedAtAnyMomentEndsIt)
{
    const struct {
        const char* what;
        int signal;
        std::function<void(NativeBridge&, PseudoTerminal&)> bringTo;
    } CASES[] = {
        {"at the prompt", SIGINT,
         [](NativeBridge& bridge, PseudoTerminal&) { ASSERT_EQ(bridge.OutputOf(PROMPT.size(), WAIT_MS), PROMPT); }},
        {"just opened", SIGTERM,
         [](NativeBridge& bridge, PseudoTerminal&) {
             bridge.Type("7\n");
             ASSERT_TRUE(bridge.SaidOk());
         }},
        {"waiting for its line", SIGINT,
         [](NativeBridge& bridge, PseudoTerminal& line) {
             bridge.Type("7\n");
             ASSERT_TRUE(bridge.SaidOk());
             line.HangUp();
             ASSERT_TRUE(bridge.WaitForOutput(
                 [](const std::string& s) { return s.find(RECEPTION_ERROR) != std::string::npos; }, WAIT_MS));
         }},
    };
    for (const auto& c : CASES) {
        PseudoTerminal line;
        const std::string lockFile = line.lockFile();
        NativeBridge bridge(line, COM);
        c.bringTo(bridge, line);
        kill(bridge.pid(), c.signal);
        EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 1000 + c.signal) << c.what;
        EXPECT_NE(access(lockFile.c_str(), F_OK), 0) << c.what << ": the lock file stayed";
    }
}

// Standard input left non-blocking by whoever started the program: no
// byte typed yet is no end of input, and the prompt waits for the number.
TEST(Faults, StandardInputLeftNonBlockingIsWaitedOn)
{
    PseudoTerminal line;
    ChildProcess bridge({"perl", "-MFcntl", "-e", "fcntl(STDIN, F_SETFL, O_NONBLOCK) or die; exec @ARGV or die",
                         WITH_COM_PORT, "7", line.nearEnd(), BridgeProgram()});
    ASSERT_EQ(bridge.OutputOf(PROMPT.size(), WAIT_MS), PROMPT);
    EXPECT_EQ(bridge.ExitStatus(500), -1) << "it took no byte yet for the end of its input";
    if (bridge.Running()) {
        bridge.Type("7\n");
        EXPECT_EQ(bridge.OutputOf((PROMPT + Opening(COM) + OK).size(), WAIT_MS), PROMPT + Opening(COM) + OK);
    }
}

// The command line, as a service or a user gives it: the port or the device
// named there, no question asked; what cannot be taken said in French, with
// status 2 and nothing opened; a pen without uinput said, with status 255.
TEST(Faults, CommandLineNamesThePortOrIsRefusedInFrench)
{
    if (access("/dev/uinput", F_OK) == 0)
        GTEST_SKIP() << "this machine has uinput: the virtual machine's tests cover the pen";
    PseudoTerminal line;
    const struct {
        std::vector<std::string> arguments;
        int status;  // -1: still running, as it must once it has opened its port
        std::string output;
        std::string said;  // standard error, or "" when it is not checked
    } CASES[] = {
        {{"7"}, -1, Opening(COM) + OK, ""},
        {{"--device", line.nearEnd()}, -1,
         "Ouverture et configuration du port " + line.nearEnd() + "...\r\n" + OK,
         "Port " + line.nearEnd() + " : " + line.nearEnd() + " est ouvert.\n"},
        // A device named by its path has no port number to check.
        {{"--device", "/nonexistent/ttyUSB9"}, 255,
         "Ouverture et configuration du port /nonexistent/ttyUSB9...\r\nErreur lors de l'ouverture du port "
         "/nonexistent/ttyUSB9",
         "Port /nonexistent/ttyUSB9 : /nonexistent/ttyUSB9 n'existe pas ; v\xE9rifiez le chemin donn\xE9 apr\xE8s "
         "--device et que la tablette ou son adaptateur est branch\xE9.\n"},
        {{"--bogus"}, 2, "",
         "tablet-bridge : option inconnue \xAB --bogus \xBB ; tablet-bridge --help dit ce qu'il comprend.\n"},
        {{"7", "8"}, 2, "", "tablet-bridge : un seul port \xE0 la fois : \xAB 8 \xBB ; tablet-bridge --help dit ce qu'il comprend.\n"},
        {{"--pen", "7"}, 255, "",
         "/dev/uinput n'existe pas, et le stylet (--pen) passe par lui ; le module du noyau se charge par : sudo "
         "modprobe uinput.\n"},
    };
    for (const auto& c : CASES) {
        const ErrorsFile errors;
        std::vector<std::string> argv = {WITH_COM_PORT, std::to_string(COM), line.nearEnd(), BridgeProgram()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess bridge(argv, errors.path());
        bridge.CloseInput();  // as a service has it: nothing to read there
        EXPECT_EQ(bridge.ExitStatus(c.status == -1 ? 1000 : WAIT_MS), c.status) << c.arguments[0];
        EXPECT_EQ(bridge.OutputOf(c.output.size() + 1, c.status == -1 ? 1000 : WAIT_MS), c.output) << c.arguments[0];
        if (!c.said.empty()) {
            EXPECT_EQ(errors.Text(c.said.size()), c.said) << c.arguments[0];
        }
    }
}

// A COM number is a port like any other, however large, when its link is there.
TEST(Faults, LargePortNumbersOpenWhenTheirLinkIsThere)
{
    for (const long n : {1000001L, 2147483647L}) {
        PseudoTerminal line;
        NativeBridge bridge(line, static_cast<int>(n));
        bridge.Type(std::to_string(n) + "\n");
        EXPECT_EQ(bridge.OutputOf((PROMPT + Opening(n) + OK).size(), WAIT_MS), PROMPT + Opening(n) + OK) << n;
    }
}

TEST(Faults, StandardOutputClosedAtStartPutsNothingOnTheLine)
{
    XEventRecorder recorder;
    PseudoTerminal line;
    line.WatchForPurges();
    ChildProcess bridge({"sh", "-c", "exec \"$@\" >&-", "sh", WITH_COM_PORT, "7", line.nearEnd(), BridgeProgram()});
    bridge.Type("7\n");
    ASSERT_TRUE(line.WaitForPurge(WAIT_MS)) << "the port was not opened";
    // Once this report has moved the pointer, "...OK" has been written, wherever it went.
    line.Send(Report(0xA0, 3000, 3000));
    ASSERT_TRUE(recorder.WaitForLast("move 1004 840 0", WAIT_MS));
    EXPECT_FALSE(line.HasUnreadOutput()) << "console text went down the line to the tablet";
}

TEST(Faults, OutputPipeClosedDoesNotEndIt)
{
    XEventRecorder recorder;
    PseudoTerminal line;
    line.WatchForPurges();
    NativeBridge bridge(line, COM);
    bridge.CloseOutput();  // as `tablet-bridge | tee log` once tee has ended
    bridge.Type("7\n");
    ASSERT_TRUE(line.WaitForPurge(WAIT_MS)) << "the program ended at its first message";
    line.Send(Report(0xA0, 3000, 3000));
    EXPECT_TRUE(recorder.WaitForLast("move 1004 840 0", WAIT_MS));
    EXPECT_TRUE(bridge.Running());
}

TEST(Faults, ConsoleInputOfAnyKindAsksAgainOrEndsWithMinusOne)
{
    const std::string megabyteOfJunk(1 << 20, '#');
    const struct {
        const char* what;
        std::string typed;
        std::string output;
    } CASES[] = {
        {"nothing at all", "", PROMPT},
        {"blanks, then the end", " \n\t\n", PROMPT},
        {"a megabyte of junk on one line", megabyteOfJunk + "\n", PROMPT + PROMPT},
        {"non-ASCII bytes", "\xE9\xFF\x80\x01\n", PROMPT + PROMPT},
        {"too large for 32 bits", "2147483648\n", PROMPT + PROMPT},
        {"junk, then a number", megabyteOfJunk + "\n\xFF\n99\n", PROMPT + PROMPT + PROMPT + Opening(99) + OpenError(99)},
    };
    for (const auto& c : CASES) {
        NativeBridge bridge;
        bridge.Type(c.typed);
        bridge.CloseInput();
        EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 255) << c.what;
        EXPECT_EQ(bridge.OutputOf(c.output.size() + 1, WAIT_MS), c.output) << c.what;
    }
}

// Far more reports than the line holds: false once one is not taken within the wait.
bool SendManyReports(PseudoTerminal& line)
{
    for (int i = 0; i < 20000; ++i)
        if (!line.SendWithin(Report(0xA0, i % 16000, i % 16000), WAIT_MS))
            return false;
    return true;
}

// A service manager's notification socket, as systemd makes it: a datagram
// socket at a path, or in the abstract namespace ("@" in NOTIFY_SOCKET).
class NotifySocket {
public:
    explicit NotifySocket(bool abstract)
    {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        name_ = (abstract ? "@tablet-bridge-notify-" : "/tmp/tablet-bridge-notify-") + std::to_string(getpid());
        std::memcpy(address.sun_path, name_.data(), name_.size());
        if (abstract)
            address.sun_path[0] = '\0';
        else
            unlink(name_.c_str());
        const bool bound = bind(fd_, reinterpret_cast<const sockaddr*>(&address),
                                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name_.size())) == 0;
        EXPECT_TRUE(bound) << name_ << ": " << std::strerror(errno);
        path_ = abstract ? "" : name_;
    }
    ~NotifySocket()
    {
        close(fd_);
        if (!path_.empty())
            unlink(path_.c_str());
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    const std::string& name() const { return name_; }
    // The next datagram, or "" when none comes within timeoutMs.
    std::string Receive(int timeoutMs)
    {
        pollfd wait = {fd_, POLLIN, 0};
        if (poll(&wait, 1, timeoutMs) != 1)
            return "";
        char datagram[8192];
        const ssize_t n = recv(fd_, datagram, sizeof datagram, 0);
        return n > 0 ? std::string(datagram, static_cast<std::size_t>(n)) : "";
    }
    // A manager that reads nothing: datagrams sent to it until its queue takes no more.
    void Fill()
    {
        const int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address = {};
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        const std::string filler(4096, 'x');
        int sent = 0;
        while (sendto(sender, filler.data(), filler.size(), 0, reinterpret_cast<const sockaddr*>(&address), length) > 0)
            ++sent;
        EXPECT_EQ(errno, EAGAIN) << "after " << sent << " datagrams";
        close(sender);
    }

private:
    int fd_ = -1;
    std::string name_;
    std::string path_;
};

// Started as a systemd service of Type=notify, the program says it is ready
// (READY=1, with the device it opened as its status) once its port is open
// and set up, not before; a manager that does not read, or no manager at
// the name given, never holds it up; a port that does not open makes it end
// without a word to the manager.
TEST(Faults, ServiceManagerIsToldOnceThePortIsOpenAndNeverHoldsTheProgramUp)
{
    enum class Manager { Reads, ReadsNothing, NotThere };
    const struct {
        const char* what;
        bool abstract;
        Manager manager;
    } CASES[] = {
        {"a socket at a path", false, Manager::Reads},
        {"a socket in the abstract namespace", true, Manager::Reads},
        {"a manager that reads nothing", false, Manager::ReadsNothing},
        {"no manager at that name", false, Manager::NotThere},
    };
    for (const auto& c : CASES) {
        NotifySocket manager(c.abstract);
        const std::string name = c.manager == Manager::NotThere ? "/nonexistent/notify" : manager.name();
        if (c.manager == Manager::ReadsNothing)
            manager.Fill();
        PseudoTerminal line;
        NativeBridge bridge(line, COM, {"NOTIFY_SOCKET=" + name}, "/dev/null");
        if (c.manager == Manager::Reads) {
            EXPECT_EQ(manager.Receive(300), "") << c.what << ": told before the port was even asked for";
        }
        bridge.Type("7\n");
        ASSERT_TRUE(bridge.SaidOk()) << c.what;
        if (c.manager == Manager::Reads) {
            EXPECT_EQ(manager.Receive(WAIT_MS),
                      "READY=1\nSTATUS=Tablette sur " + line.nearEnd() + " : port ouvert et configur\xC3\xA9")
                << c.what;
        }
        EXPECT_TRUE(SendManyReports(line)) << c.what << ": the port is not read";
        EXPECT_TRUE(bridge.Running()) << c.what;
    }

    NotifySocket manager(false);
    ChildProcess unopened({"env", "NOTIFY_SOCKET=" + manager.name(), BridgeProgram(), "--device", "/nonexistent"},
                          "/dev/null");
    EXPECT_EQ(unopened.ExitStatus(WAIT_MS), 255);
    EXPECT_EQ(manager.Receive(300), "") << "told although the port did not open";
}


// A port that does not open or set up: the dialogue is as ever, and one line
// on standard error names the device tried and why, in the single-byte
// Latin-1 of the dialogue.
TEST(Faults, WhyThePortFailedIsSaidOnStandardErrorNamingTheDevice)
{
    const std::string dialout = "dialout";
    PseudoTerminal line, inUse;
    std::unique_ptr<NativeBridge> first;
    pid_t holder = 0;
    struct Case {
        const char* what;
        bool asOrdinaryUser;
        std::function<std::string()> device;  // prepares the device COM7 leads to
        std::function<std::string()> said;    // what standard error must hold
        std::string output;                   // the dialogue's last words
    };
    const std::string openError = OpenError(COM);
    const std::string configError = "Erreur lors de la configuration du port COM7";
    const std::vector<Case> cases = {
        {"a comn link that leads nowhere", false, [] { return std::string("/nonexistent/adapter"); },
         [] {
             return std::string("Port COM7 : le lien /dev/com7 ne m\xE8ne nulle part (il d\xE9signe "
                                "/nonexistent/adapter) ; l'adaptateur de la tablette est-il d\xE9" "branch\xE9 ?\n");
         },
         openError},
        {"no right, the device's group named", true,
         [&] {
             group* g = getgrnam(dialout.c_str());
             if (g == nullptr || chown(line.nearEnd().c_str(), 0, g->gr_gid) != 0 ||
                 chmod(line.nearEnd().c_str(), 0660) != 0)
                 throw std::runtime_error("cannot give the line to the dialout group");
             return line.nearEnd();
         },
         [] {
             return std::string("Port COM7 : vous n'avez pas le droit d'ouvrir /dev/com7 ; ajoutez votre compte au "
                                "groupe dialout (sudo adduser nobody dialout), puis ouvrez une nouvelle session.\n");
         },
         openError},
        {"no right, root's alone", true,
         [&] {
             chmod(line.nearEnd().c_str(), 0600);
             return line.nearEnd();
         },
         [] {
             return std::string("Port COM7 : vous n'avez pas le droit d'ouvrir /dev/com7 ; demandez-le \xE0 "
                                "l'administrateur (lecture et \xE9" "criture).\n");
         },
         openError},
        {"held by another copy", false,
         [&] {
             first = std::make_unique<NativeBridge>(line, COM);
             first->Type("7\n");
             if (!first->SaidOk())
                 throw std::runtime_error("the first copy did not open the line");
             return line.nearEnd();
         },
         [&] {
             return "Port COM7 : /dev/com7 est d\xE9j\xE0 pris par un autre programme (le processus " +
                    std::to_string(first->pid()) + ", d'apr\xE8s son fichier de verrou).\n";
         },
         openError},
        {"not a tty", false, [] { return std::string("/dev/null"); },
         [] { return std::string("Port COM7 : /dev/com7 n'est pas une ligne s\xE9rie.\n"); }, openError},
        // A terminal program of the same user holds it, with no lock file: the system shows which.
        {"held by a process of the user's own, named with its command", true,
         [&] {
             chmod(inUse.nearEnd().c_str(), 0666);
             int ready[2];
             if (pipe(ready) != 0)
                 throw std::runtime_error("no pipe");
             holder = fork();
             if (holder == 0) {
                 // Dumpable again once its user is set, as a program the user starts is: /proc then shows its files to that user.
                 if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 ||
                     prctl(PR_SET_DUMPABLE, 1) != 0)
                     _exit(2);
                 prctl(PR_SET_PDEATHSIG, SIGKILL);
                 const int fd = open(inUse.nearEnd().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                 if (fd < 0 || ioctl(fd, TIOCEXCL) != 0)
                     _exit(3);
                 write(ready[1], "r", 1);
                 pause();
                 _exit(0);
             }
             close(ready[1]);
             char byte = 0;
             if (read(ready[0], &byte, 1) != 1)
                 throw std::runtime_error("the holder did not open the line");
             close(ready[0]);
             return inUse.nearEnd();
         },
         [&] {
             return "Port COM7 : /dev/com7 est d\xE9j\xE0 pris par un autre programme : le processus " +
                    std::to_string(holder) + " (faults_tests) l'a ouvert.\n";
         },
         openError},
        {"a folder, said in French like every reason", false, [] { return std::string("/tmp"); },
         [] { return std::string("Port COM7 : /dev/com7 n'est pas une ligne s\xE9rie.\n"); }, openError},
    };
    for (const Case& c : cases) {
        const ErrorsFile errors;
        const std::string device = c.device();
        std::vector<std::string> argv = {WITH_COM_PORT, std::to_string(COM), device};
        if (c.asOrdinaryUser)
            argv.insert(argv.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        argv.push_back(BridgeProgram());
        ChildProcess bridge(argv, errors.path());
        bridge.Type("7\n");
        EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 255) << c.what;
        EXPECT_EQ(bridge.OutputOf(1000, WAIT_MS), PROMPT + Opening(COM) + c.output) << c.what;
        EXPECT_EQ(errors.Text(), c.said()) << c.what;
    }
    if (holder > 0) {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
}

// The terminal the program runs in is never taken as the tablet's line:
// raw, exclusive and silent, it would be lost to its user, and stay so if
// the program were killed. Refused, and said, before anything is done to
// it: a line typed there stays unread, the terminal cooked and open to all.
// Its own terminal is its controlling terminal (/dev/tty, or its name, or a
// COM link to it) and the terminal of its standard streams, even once it has
// left it (setsid).
TEST(Faults, ItsOwnTerminalIsNeverTakenAsTheTabletsLine)
{
    PseudoTerminal terminal;
    const std::string own = terminal.nearEnd();
    // Its controlling terminal is `own`, its standard input still the test's pipe.
    const std::vector<std::string> controlling = {
        "sh", "-c", "exec 3<&0 <\"$0\" setsid -c sh -c 'exec 0<&3 3<&- \"$@\"' sh \"$@\"", own};
    // No controlling terminal; its standard input is `own`.
    const std::vector<std::string> away = {"sh", "-c", "exec setsid \"$@\" <\"$0\"", own};
    const std::string leftAlone = " est le terminal o\xF9 tourne ce programme, pas la ligne d'une tablette ; il est "
                                  "laiss\xE9 tel quel.\n";
    const struct {
        const char* what;
        std::vector<std::string> how;
        std::vector<std::string> command;
        std::string said;
    } CASES[] = {
        {"--device /dev/tty", controlling, {BridgeProgram(), "--device", "/dev/tty"},
         "Port /dev/tty : /dev/tty" + leftAlone},
        {"--device, its controlling terminal's name", controlling, {BridgeProgram(), "--device", own},
         "Port " + own + " : " + own + leftAlone},
        {"COM7, a link to its controlling terminal", controlling, {WITH_COM_PORT, "7", own, BridgeProgram(), "7"},
         "Port COM7 : /dev/com7" + leftAlone},
        {"--device, its standard input's terminal, once it has left it", away, {BridgeProgram(), "--device", own},
         "Port " + own + " : " + own + leftAlone},
    };
    for (const auto& c : CASES) {
        const std::string typed = "ls -l\n";
        ASSERT_EQ(write(terminal.master(), typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        const ErrorsFile errors;
        std::vector<std::string> argv = c.how;
        argv.insert(argv.end(), c.command.begin(), c.command.end());
        ChildProcess bridge(argv, errors.path());
        EXPECT_EQ(bridge.ExitStatus(WAIT_MS), 255) << c.what;
        EXPECT_EQ(errors.Text(), c.said) << c.what;

        const int fd = open(own.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        int waiting = -1, exclusive = -1;
        termios tio = {};
        ioctl(fd, FIONREAD, &waiting);
        ioctl(fd, TIOCGEXCL, &exclusive);
        tcgetattr(fd, &tio);
        EXPECT_EQ(waiting, static_cast<int>(typed.size())) << c.what << ": what was typed there was read or dropped";
        EXPECT_NE(tio.c_lflag & ICANON, 0u) << c.what << ": the terminal was left raw";
        EXPECT_EQ(exclusive, 0) << c.what << ": the terminal was left exclusive";
        EXPECT_NE(access(terminal.lockFile().c_str(), F_OK), 0) << c.what << ": a lock file was left";
        tcflush(fd, TCIFLUSH);
        close(fd);
    }
}

// A Wayland session takes uinput; where uinput cannot be used (this machine
// has none), the X display is taken instead, and that is said.
TEST(Faults, WaylandSessionWithoutUinputFallsBackToXTestAndSaysSo)
{
    if (access("/dev/uinput", F_OK) == 0)
        GTEST_SKIP() << "this machine has uinput: the virtual machine's tests cover it";
    XEventRecorder recorder;
    const ErrorsFile errors;
    PseudoTerminal line;
    NativeBridge bridge(line, COM, {"WAYLAND_DISPLAY=wayland-0"}, errors.path());
    bridge.Type("7\n");
    ASSERT_TRUE(bridge.SaidOk());
    line.Send(Report(0xA0, 3000, 3000));
    EXPECT_TRUE(recorder.WaitForLast("move 1004 840 0", WAIT_MS)) << "the X pointer does not follow";
    const std::string said = "/dev/uinput n'existe pas : le pointeur passe par l'affichage X \"" +
                             std::string(std::getenv("DISPLAY")) +
                             "\" (XTest), que le pointeur du bureau ne suit pas ; le module du noyau se charge "
                             "par : sudo modprobe uinput.\n" + Opened(line);
    EXPECT_EQ(errors.Text(said.size()), said);
}

// No display set, or one that does not open (and no uinput on this
// machine): said once, and the port is read all the same.
TEST(Faults, WithoutADisplayItSaysSoOnceAndStillReadsThePort)
{
    if (access("/dev/uinput", F_OK) == 0)
        GTEST_SKIP() << "this machine has uinput: the pointer would go through it";
    const std::string noUinput = "/dev/uinput n'existe pas ; le module du noyau se charge par : sudo modprobe uinput.\n";
    const struct {
        std::vector<std::string> environment;
        std::string said;
    } CASES[] = {
        // No display at all (the console, a service): uinput is the way, so what stands in its way comes first.
        {{"--unset=DISPLAY"}, noUinput + "Aucun affichage X n'est indiqu\xE9 (la variable DISPLAY n'est pas d\xE9"
                                         "finie) : le pointeur ne suivra pas la tablette.\n"},
        {{"--unset=DISPLAY", "WAYLAND_DISPLAY=wayland-0"},
         noUinput + "Aucun affichage X n'est indiqu\xE9 (la variable DISPLAY n'est pas d\xE9" "finie) : le pointeur "
                    "ne suivra pas la tablette.\n"},
        // An X11 session: its display is what was meant.
        {{"DISPLAY=:4999"}, "Impossible d'ouvrir l'affichage X \":4999\" : le pointeur ne suivra pas la tablette.\n"},
    };
    for (const auto& c : CASES) {
        const ErrorsFile errors;
        PseudoTerminal line;
        NativeBridge bridge(line, COM, c.environment, errors.path());
        bridge.Type("7\n");
        ASSERT_TRUE(bridge.SaidOk()) << c.said;

        // Far more reports than the line holds: they all go only if the program reads them.
        EXPECT_TRUE(SendManyReports(line)) << c.said << ": the port is not read";
        EXPECT_TRUE(bridge.Running()) << c.said;
        const std::string said = c.said + Opened(line);
        EXPECT_EQ(errors.Text(said.size()), said);
    }
}

TEST(Faults, DisplayLostMidRunIsSaidOnceAndThePortIsStillRead)
{
    // An X server of the test's own, to be stopped under the program.
    auto server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp"}, "/dev/null");
    ASSERT_TRUE(server->WaitForOutput([](const std::string& s) { return s.find('\n') != std::string::npos; }, WAIT_MS));
    const std::string display = ":" + server->output.substr(0, server->output.find('\n'));

    const ErrorsFile errors;
    PseudoTerminal line;
    NativeBridge bridge(line, COM, {"DISPLAY=" + display}, errors.path());
    bridge.Type("7\n");
    ASSERT_TRUE(bridge.SaidOk());
    {
        ScreenPointer pointer(display.c_str());
        line.Send(Report(0xA0, 3000, 3000));
        ASSERT_TRUE(pointer.WaitAt(1004, 840, WAIT_MS)) << "the program does not drive that display";
    }
    server.reset();  // the X server goes away

    EXPECT_TRUE(SendManyReports(line)) << "the port is not read";
    EXPECT_TRUE(bridge.Running());
    const std::string said = Opened(line) + "La connexion avec l'affichage X \"" + display +
                             "\" est perdue : le pointeur ne suivra plus la tablette.\n";
    EXPECT_EQ(errors.Text(said.size()), said);
}

}  // namespace
