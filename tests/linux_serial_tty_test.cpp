// The Linux layer's serial calls on real pseudo-terminals, through the
// serial module as the program uses it.
#include "deadline.h"
#include "ordinary_user.h"
#include "pseudo_terminal.h"
#include "serial_port.h"
#include "tty_handle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Every port test works on COM3, and WAIT_MS bounds each wait on another thread or on the line so
// that a hang fails instead of blocking the suite.
constexpr int COM = 3;
constexpr int WAIT_MS = 5000;

// Share mode 0 together with OPEN_EXISTING asks for sole use of a port that must already exist;
// the exclusive-hold and device-name tests depend on this.
HANDLE OpenByName(const char* name)
{
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_SYSTEM, nullptr);
}

// Bytes waiting to be read on the program's end of the line.
int Waiting(HANDLE h)
{
    // Starting at -1 means a failed ioctl never reads as zero bytes waiting, so a wait for an
    // empty queue cannot pass by mistake.
    int n = -1;
    ioctl(DescriptorFromHandle(h), FIONREAD, &n);
    return n;
}

class SerialLine : public ::testing::Test {
protected:
    // Each test starts with the pseudo-terminal linked under COM3, the number every fixture test
    // then opens.
    void SetUp() override { line.LinkAsCom(COM); }
    // The port is closed only if OpenPort succeeded; tests that close it themselves reset opened
    // so the port is not closed twice.
    void TearDown() override
    {
        if (opened)
            CloseCOM();
    }
    // Output printed while opening is captured, so it shows up only in the failure message and
    // stays out of the log when the open succeeds.
    void OpenPort()
    {
        testing::internal::CaptureStdout();
        opened = OpenCOM(COM) == 1;
        const std::string said = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(opened) << said;
    }

    PseudoTerminal line;
    bool opened = false;
};

TEST_F(SerialLine, LeavesTheLineAt9600EightBitsNoParityOneStopBitRaw)
{
    OpenPort();
    termios tio;
    ASSERT_EQ(tcgetattr(line.master(), &tio), 0);  // the master reads back the near end's settings
    EXPECT_EQ(cfgetispeed(&tio), B9600);
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // Each entry pairs the masked bit read back with the value wanted, so a failure names the
    // flag, e.g. a CREAD entry of 0 against CREAD reports "CREAD".
    const struct {
        const char* flag;
        tcflag_t set, wanted;
    } FLAGS[] = {
        {"PARENB", tio.c_cflag & PARENB, 0}, {"CSTOPB", tio.c_cflag & CSTOPB, 0},
        {"CRTSCTS", tio.c_cflag & CRTSCTS, 0}, {"CREAD", tio.c_cflag & CREAD, CREAD},
        {"CLOCAL", tio.c_cflag & CLOCAL, CLOCAL}, {"ICANON", tio.c_lflag & ICANON, 0},
        {"ECHO", tio.c_lflag & ECHO, 0}, {"ISIG", tio.c_lflag & ISIG, 0},
        {"IEXTEN", tio.c_lflag & IEXTEN, 0}, {"OPOST", tio.c_oflag & OPOST, 0},
        {"IXON", tio.c_iflag & IXON, 0}, {"IXOFF", tio.c_iflag & IXOFF, 0},
        {"ICRNL", tio.c_iflag & ICRNL, 0}, {"INLCR", tio.c_iflag & INLCR, 0},
        {"IGNCR", tio.c_iflag & IGNCR, 0}, {"ISTRIP", tio.c_iflag & ISTRIP, 0},
        {"INPCK", tio.c_iflag & INPCK, 0}, {"PARMRK", tio.c_iflag & PARMRK, 0},
        {"IGNBRK", tio.c_iflag & IGNBRK, 0}, {"BRKINT", tio.c_iflag & BRKINT, 0},
    };
    for (const auto& f : FLAGS)
        EXPECT_EQ(f.set, f.wanted) << f.flag;
    // VMIN 1 with VTIME 0 makes the terminal block until at least one byte is there, with no
    // timer.
    EXPECT_EQ(tio.c_cc[VMIN], 1);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
}

TEST_F(SerialLine, DeliversEveryByteValueUnchanged)
{
    OpenPort();
    // All 256 values go through, including control bytes that a cooked line would translate or
    // drop.
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(i);
    line.Send(all);
    std::uint8_t got[256] = {};
    DWORD nRead = 0;
    ASSERT_EQ(ReadCOM(got, 256, &nRead), TRUE);
    EXPECT_EQ(nRead, 256u);
    EXPECT_EQ(std::memcmp(got, all.data(), 256), 0);
}

TEST_F(SerialLine, ReadReturnsOnlyOnceTheWholeCountHasArrived)
{
    OpenPort();
    std::uint8_t got[8];
    // Prefilling with 0xAA exposes any write past the seventh byte, because the eighth byte is
    // checked below.
    std::memset(got, 0xAA, sizeof got);
    DWORD nRead = 0;
    // The read runs on its own thread so this thread can feed the line in pieces while the read is
    // blocked.
    auto reading = std::async(std::launch::async, [&] { return ReadCOM(got, 7, &nRead); });

    line.Send({0xE8, 0x01, 0x02});
    // Once the reader has taken these three bytes it must go on waiting.
    WaitUntil([] { return Waiting(g_hCOM) == 0; }, WAIT_MS);
    ASSERT_EQ(Waiting(g_hCOM), 0);
    // A read that returned now, early, would show it in its count below.
    line.Send({0x14});
    // 3 + 1 + 3 bytes add up to exactly the 7 asked for, so the read can finish only after the
    // last piece.
    line.Send({0x03, 0x04, 0x05});

    ASSERT_EQ(reading.wait_for(std::chrono::milliseconds(WAIT_MS)), std::future_status::ready);
    EXPECT_EQ(reading.get(), TRUE);
    EXPECT_EQ(nRead, 7u);
    EXPECT_EQ(std::memcmp(got, "\xE8\x01\x02\x14\x03\x04\x05\xAA", 8), 0) << "no terminator added";
}

TEST_F(SerialLine, BytesSentBeforeTheOpeningNeverArrive)
{
    // These seven bytes sit in the line before it is opened; the read below succeeds only if they
    // were discarded, because otherwise it would return them in place of the later ones.
    line.Send({0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11, 0x13});
    OpenPort();
    line.Send({0xA0, 1, 2, 3, 4, 5, 6});
    std::uint8_t got[7] = {};
    DWORD nRead = 0;
    ASSERT_EQ(ReadCOM(got, 7, &nRead), TRUE);
    EXPECT_EQ(std::memcmp(got, "\xA0\x01\x02\x03\x04\x05\x06", 7), 0);
}

TEST_F(SerialLine, PortIsHeldByOneOpenerAlone)
{
    // Opening up the permissions means a refusal of the ordinary user can only come from the
    // exclusive hold, seen as EBUSY, and not from access rights.
    ASSERT_EQ(chmod(line.nearEnd().c_str(), 0666), 0);  // any user may open it, but for the hold
    OpenPort();
    EXPECT_EQ(OpenByName("COM3"), INVALID_HANDLE_VALUE) << "a second opener in this process got in";
    EXPECT_EQ(OpenAsOrdinaryUser(line.nearEnd()), EBUSY) << "an ordinary user's program got in";
    CloseCOM();
    opened = false;
    // OpenAsOrdinaryUser yields 0 on success, so after CloseCOM both an outside opener and a new
    // in-process open must get in.
    EXPECT_EQ(OpenAsOrdinaryUser(line.nearEnd()), 0) << "the exclusive hold outlived the port";
    const HANDLE again = OpenByName("COM3");
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << "the port was not given back";
    CloseHandle(again);
}

TEST_F(SerialLine, WritesReachTheFarEnd)
{
    OpenPort();
    DWORD nWritten = 0;
    // The newline and carriage-return bytes would be altered by output processing, so they arrive
    // unchanged only on a raw line.
    ASSERT_EQ(WriteCOM("\x00\x0A\x0D\xFF", 4, &nWritten), TRUE);
    EXPECT_EQ(nWritten, 4u);
    EXPECT_EQ(line.Receive(4, WAIT_MS), (std::vector<std::uint8_t>{0x00, 0x0A, 0x0D, 0xFF}));
}

// The tablet's adapter pulled and plugged back in: a new line comes under the same name.
TEST_F(SerialLine, HangUpFailsTheReadUnderWayAndTheNextReadWaitsForTheLineToComeBack)
{
    OpenPort();
    std::uint8_t got[7];
    DWORD nRead = 0;
    // Whether the read is already waiting or starts just after, it must fail and not hang.
    auto waiting = std::async(std::launch::async, [&] { return ReadCOM(got, 7, &nRead); });
    line.HangUp();
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(WAIT_MS)), std::future_status::ready) << "read hangs";
    EXPECT_EQ(waiting.get(), FALSE);

    DWORD nWritten = 0;
    EXPECT_EQ(WriteCOM("\x01", 1, &nWritten), FALSE) << "a write to the line that went away succeeded";

    // This read starts before the new line exists, so it has to wait for the port to come back
    // instead of failing at once.
    auto next = std::async(std::launch::async, [&] { return ReadCOM(got, 7, &nRead); });
    PseudoTerminal pluggedBack;
    // The watch is set up before the link appears, so the purge done when the port reopens the new
    // line is not missed.
    pluggedBack.WatchForPurges();
    // As in the hold test, permissions are opened so that EBUSY below can only mean an exclusive
    // hold.
    ASSERT_EQ(chmod(pluggedBack.nearEnd().c_str(), 0666), 0);
    pluggedBack.LinkAsCom(COM);
    ASSERT_TRUE(pluggedBack.WaitForPurge(WAIT_MS)) << "the line that came back was not opened and emptied";

    termios tio;
    ASSERT_EQ(tcgetattr(pluggedBack.master(), &tio), 0);
    EXPECT_EQ(cfgetispeed(&tio), B9600);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u) << "not raw";
    EXPECT_EQ(OpenAsOrdinaryUser(pluggedBack.nearEnd()), EBUSY) << "not held exclusively";

    pluggedBack.Send({0xA0, 1, 2, 3, 4, 5, 6});
    ASSERT_EQ(next.wait_for(std::chrono::milliseconds(WAIT_MS)), std::future_status::ready) << "read hangs";
    EXPECT_EQ(next.get(), TRUE);
    EXPECT_EQ(nRead, 7u);
    EXPECT_EQ(std::memcmp(got, "\xA0\x01\x02\x03\x04\x05\x06", 7), 0);
    CloseCOM();
    opened = false;
    EXPECT_EQ(OpenAsOrdinaryUser(pluggedBack.nearEnd()), 0) << "the exclusive hold outlived the port";
}

TEST_F(SerialLine, HangUpInTheMiddleOfAReportFailsTheRead)
{
    OpenPort();
    // Three of the seven bytes arrive and are waiting before the hang-up; the read must fail
    // rather than hand back a partial count as success.
    line.Send({0xE0, 0x01, 0x02});
    WaitUntil([] { return Waiting(g_hCOM) >= 3; }, WAIT_MS);
    line.HangUp();
    std::uint8_t got[7];
    DWORD nRead = 0;
    auto reading = std::async(std::launch::async, [&] { return ReadCOM(got, 7, &nRead); });
    ASSERT_EQ(reading.wait_for(std::chrono::milliseconds(WAIT_MS)), std::future_status::ready) << "read hangs";
    EXPECT_EQ(reading.get(), FALSE);
    EXPECT_LT(nRead, 7u);
}

TEST(SerialDeviceNames, OnlyComWithAPositiveNumberOfAnExistingDeviceOpens)
{
    PseudoTerminal line;
    line.LinkAsCom(COM);
    // COM4 is left with no device, so "COM4" in the list is refused because nothing exists, not
    // because its name is malformed.
    UnlinkCom(4);
    for (const char* name : {"COM0", "COM-1", "COM", "COMx", "COM3x", "COM03", "COM+3", "LPT3", "COM4",
                             "COM99999999999999999999", "", R"(\\.\COM03)", R"(\\.COM3)", R"(\\?\COM3)",
                             R"(\\.\)", R"(\\.\\\.\COM3)"}) {
        const HANDLE h = OpenByName(name);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << name;
        // A name that opens by mistake is closed again, so the remaining names and later tests are
        // not blocked by the exclusive hold.
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    for (const char* name : {"COM3", "com3", R"(\\.\COM3)", R"(\\.\com3)"}) {
        const HANDLE h = OpenByName(name);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << name;
        CloseHandle(h);
    }
}

// COMn is the comn link when it leads somewhere, otherwise the prefixed device.
TEST(SerialDeviceNames, TheComLinkComesBeforeThePrefixedDevice)
{
    // COM6 is used only by this test, so its two links cannot meet COM3 or COM5 from other tests.
    constexpr int N = 6;
    UnlinkCom(N);
    PseudoTerminal prefixed, linked;
    prefixed.LinkAsCom(N);
    linked.LinkAsComLink(N);
    const std::string link = linked.link();
    // This returns true only when all seven bytes sent on the given terminal are waiting on the
    // opened port, which shows which terminal COMn was bound to.
    auto readsFrom = [&](PseudoTerminal& line) {
        testing::internal::CaptureStdout();
        const bool opened = OpenCOM(N) == TRUE;
        testing::internal::GetCapturedStdout();
        if (!opened)
            return false;
        line.Send({0xA0, 1, 2, 3, 4, 5, 6});
        WaitUntil([] { return Waiting(g_hCOM) >= 7; }, WAIT_MS);
        const bool arrived = Waiting(g_hCOM) == 7;
        CloseCOM();
        return arrived;
    };
    EXPECT_TRUE(readsFrom(linked)) << "the comn link was not taken";

    // A link that leads nowhere (its adapter unplugged) counts as none.
    ASSERT_EQ(unlink(link.c_str()), 0);
    // The link is replaced by one that points to a missing path, so the name exists but leads
    // nowhere.
    ASSERT_EQ(symlink("/nonexistent/adapter", link.c_str()), 0);
    EXPECT_TRUE(readsFrom(prefixed)) << "the prefixed device was not taken";
    UnlinkCom(N);
}

TEST(SerialDeviceNames, AFileThatIsNoDeviceIsNoPort)
{
    UnlinkCom(5);
    // For COM5 the tests place the device at ttyS4; here it is an ordinary empty file, and opening
    // it must fail.
    const std::string path = std::string(TEST_DEVICE_DIR) + "/ttyS4";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(OpenByName("COM5"), INVALID_HANDLE_VALUE);
    UnlinkCom(5);
}

// As on Windows: a device that is no serial line opens, and is refused the line's settings.
TEST(SerialDeviceNames, ADeviceThatIsNoSerialLineIsRefusedItsSettings)
{
    UnlinkCom(5);
    const std::string link = std::string(TEST_DEVICE_DIR) + "/ttyS4";
    // /dev/null is a character device without terminal settings, so the open succeeds and
    // configuring it fails.
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(OpenCOM(5), FALSE);
    // The whole captured output is compared exactly, so the message must be printed with no
    // trailing newline.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Erreur lors de la configuration du port COM5");
    UnlinkCom(5);
}

std::string FileText(const std::string& path)
{
    // A missing file yields an empty string, which never equals a lock-file line.
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lock file serial programs share.
class SharedLockFile : public SerialLine {
protected:
    void SetUp() override
    {
        SerialLine::SetUp();
        lockFile = line.lockFile();
        // Any stale lock file is removed first so each test begins with no owner recorded.
        unlink(lockFile.c_str());
    }
    void TearDown() override
    {
        // The port is closed before the file is removed, so the removal also cleans up after a
        // close that left the lock in place.
        SerialLine::TearDown();
        unlink(lockFile.c_str());
    }
    void WriteLockFile(const std::string& text)
    {
        std::ofstream file(lockFile);
        file << text;
    }
    static std::string Naming(pid_t pid)
    {
        char text[16];
        // The pid is right-aligned in ten columns and followed by a newline, e.g. pid 42 gives
        // eight spaces, "42", and "\n", 11 characters, within 16 even for a signed ten-digit
        // value.
        std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
        return text;
    }
    std::string lockFile;
};

TEST_F(SharedLockFile, IsTakenWithThePortAndRemovedWithIt)
{
    OpenPort();
    EXPECT_EQ(FileText(lockFile), Naming(getpid()));
    CloseCOM();
    opened = false;
    EXPECT_NE(access(lockFile.c_str(), F_OK), 0) << "the lock file outlived the port";
}

TEST_F(SharedLockFile, KeepsThePortFromUsWhileItsOwnerLives)
{
    // The child is reaped before use, so its pid names no running process.
    const pid_t gone = fork();  // a process that has ended, whose id names nobody any more
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const struct {
        const char* what;
        std::string content;
        bool opens;
    } CASES[] = {
        {"a live owner", Naming(1), false},
        {"an owner that has ended", Naming(gone), true},
        {"no owner that can be read", "garbage\n", true},
    };
    for (const auto& c : CASES) {
        WriteLockFile(c.content);
        const HANDLE h = OpenByName("COM3");
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.what;
        // An open that succeeds rewrites the file with this process's pid; a refused open must
        // leave the other owner's line untouched.
        EXPECT_EQ(FileText(lockFile), c.opens ? Naming(getpid()) : c.content) << c.what;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
}

class LineSettings : public SerialLine {
protected:
    void SetUp() override
    {
        SerialLine::SetUp();
        // The handle is opened directly, without OpenCOM, so the settings calls are tried on a
        // port this fixture owns.
        handle = OpenByName("COM3");
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    }
    // The handle is closed here rather than through CloseCOM, since no OpenPort call was made.
    void TearDown() override { CloseHandle(handle); }
    HANDLE handle = INVALID_HANDLE_VALUE;
};

// The layer carries the program's line and nothing else: any other record
// is refused whole, and the line is left as it was.
TEST_F(LineSettings, RefusesEveryLineButTheProgramsOwn)
{
    const struct {
        const char* what;
        void (*change)(DCB&);
    } REFUSED[] = {
        {"19200 bit/s", [](DCB& d) { d.BaudRate = 19200; }},
        {"7 data bits", [](DCB& d) { d.ByteSize = 7; }},
        {"even parity", [](DCB& d) { d.Parity = 2; }},
        {"parity checked", [](DCB& d) { d.fParity = 1; }},
        {"two stop bits", [](DCB& d) { d.StopBits = 2; }},
        {"text mode", [](DCB& d) { d.fBinary = 0; }},
        {"CTS flow control", [](DCB& d) { d.fOutxCtsFlow = 1; }},
        {"DSR flow control", [](DCB& d) { d.fOutxDsrFlow = 1; }},
        {"DSR sensitivity", [](DCB& d) { d.fDsrSensitivity = 1; }},
        {"DTR off", [](DCB& d) { d.fDtrControl = 0; }},
        {"DTR handshake", [](DCB& d) { d.fDtrControl = 2; }},
        {"RTS off", [](DCB& d) { d.fRtsControl = 0; }},
        {"RTS handshake", [](DCB& d) { d.fRtsControl = 2; }},
        {"XON/XOFF on output", [](DCB& d) { d.fOutX = 1; }},
        {"XON/XOFF on input", [](DCB& d) { d.fInX = 1; }},
        {"bad bytes replaced", [](DCB& d) { d.fErrorChar = 1; }},
        {"null bytes dropped", [](DCB& d) { d.fNull = 1; }},
        {"abort on error", [](DCB& d) { d.fAbortOnError = 1; }},
    };
    termios before;
    ASSERT_EQ(tcgetattr(line.master(), &before), 0);
    for (const auto& r : REFUSED) {
        // Each case starts from the program's own record and changes a single field, so a refusal
        // can be traced to that one field.
        DCB dcb = g_dcb;
        r.change(dcb);
        EXPECT_EQ(SetCommState(handle, &dcb), FALSE) << r.what;
    }
    termios after;
    ASSERT_EQ(tcgetattr(line.master(), &after), 0);
    // The check covers the four flag words, every control character and the output speed, i.e.
    // everything a refused record could have changed.
    const bool unchanged = before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag &&
                           before.c_cflag == after.c_cflag && before.c_lflag == after.c_lflag &&
                           std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) == 0 &&
                           cfgetospeed(&before) == cfgetospeed(&after);
    EXPECT_TRUE(unchanged) << "a refused record changed the line";
    // The program's own record is still accepted, so the refusals above came from the changes and
    // not from the handle.
    EXPECT_EQ(SetCommState(handle, &g_dcb), TRUE);
}

TEST_F(LineSettings, OnlyNoTimeOutsAtAllAreAccepted)
{
    // A zeroed COMMTIMEOUTS means no timeouts at all; any nonzero field, such as a 100 ms total
    // read constant, is refused.
    COMMTIMEOUTS none = {};
    EXPECT_EQ(SetCommTimeouts(handle, &none), TRUE);
    COMMTIMEOUTS some = {};
    some.ReadTotalTimeoutConstant = 100;
    EXPECT_EQ(SetCommTimeouts(handle, &some), FALSE);
}

TEST(Pause, LastsAtLeastTheTimeAsked)
{
    // The steady clock is used so that changes to the wall clock cannot shorten or lengthen the
    // measured pause.
    const auto start = std::chrono::steady_clock::now();
    Sleep(10);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
}

}  // namespace
