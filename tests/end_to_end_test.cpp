// The program run as a user runs it: the port number typed on its standard
// input, a pseudo-terminal as the tablet's line, the X server's pointer
// watched from outside.
#include "pseudo_terminal.h"
#include "x_pointer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int WAIT_MS = 10000;
const std::string PROMPT = "Entrez le numero du port COM : ";
const std::string RECEPTION_ERROR = "Erreur lors de la r\xE9" "ception.\r\n";

std::string Opening(int n)
{
    return "Ouverture et configuration du port COM" + std::to_string(n) + "...\r\n";
}

// The program under test, with pipes on its standard input and output.
class Bridge {
public:
    Bridge()
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        char* argv[] = {const_cast<char*>(BRIDGE_PROGRAM), nullptr};
        if (posix_spawn(&pid_, BRIDGE_PROGRAM, &actions, nullptr, argv, environ) != 0)
            throw std::runtime_error("cannot start " BRIDGE_PROGRAM);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~Bridge()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        CloseInput();
        close(output_);
    }
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    void Type(const std::string& text) { ASSERT_EQ(write(input_, text.data(), text.size()), ssize_t(text.size())); }
    void CloseInput()
    {
        if (input_ >= 0)
            close(input_);
        input_ = -1;
    }

    // All the program has written, once it has written at least `size` bytes
    // or the time is up.
    const std::string& OutputOf(std::size_t size, int timeoutMs = WAIT_MS)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (output.size() < size) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p = {output_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            char chunk[4096];
            const ssize_t n = read(output_, chunk, std::min(sizeof chunk, size - output.size()));
            if (n <= 0)
                break;
            output.append(chunk, static_cast<std::size_t>(n));
        }
        return output;
    }

    // The exit status, or -1 when the program is still running after timeoutMs.
    int ExitStatus(int timeoutMs = WAIT_MS)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

    bool Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

    std::string output;

private:
    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
};

TEST(EndToEnd, TabletDrivesThePointerAndTheLeftButton)
{
    ScreenPointer pointer;
    ASSERT_TRUE(pointer.connected());
    ASSERT_GT(pointer.screenWidth(), 5484) << "the X screen is too small for the tablet's whole range";
    ASSERT_GT(pointer.screenHeight(), 4586) << "the X screen is too small for the tablet's whole range";
    pointer.MoveTo(7, 7);

    PseudoTerminal line;
    line.LinkAsCom(7);
    Bridge bridge;
    bridge.Type("7\n");
    const std::string started = PROMPT + Opening(7) + "...OK\r\n";
    ASSERT_EQ(bridge.OutputOf(started.size()), started);
    EXPECT_TRUE(pointer.WaitAt(100, 100, WAIT_MS)) << "not at its start before the first report";

    line.Send({0xA0, 0x00, 0x06, 0x00, 0x00, 0x08, 0x00});  // P1 (2, 2)
    EXPECT_TRUE(pointer.WaitAt(2, 2, WAIT_MS));
    line.Send({0xE8, 0x4E, 0x2D, 20, 0x3A, 0x44, 0x00});  // press at P1, then P2 (3358, 2098)
    EXPECT_TRUE(pointer.WaitFor([](const PointerState& s) { return s.leftDown && s.x == 3358 && s.y == 2098; }, WAIT_MS));
    line.Send({0xE0, 0x7F, 0x7F, 0, 0x7F, 0x7F, 0x00});  // release at P2, then P3 (5484, 4586)
    EXPECT_TRUE(pointer.WaitFor([](const PointerState& s) { return !s.leftDown && s.x == 5484 && s.y == 4586; }, WAIT_MS));
    line.Send({0xA0, 0x80, 0x00, 0, 0x80, 0x00, 0x00});  // negative: the screen's edge
    EXPECT_TRUE(pointer.WaitAt(0, 0, WAIT_MS));

    // The tablet goes away: each failed read is reported, and the program lives on.
    line.HangUp();
    const std::string failing = started + RECEPTION_ERROR + RECEPTION_ERROR;
    EXPECT_EQ(bridge.OutputOf(failing.size()), failing);
    EXPECT_TRUE(bridge.Running());
}

TEST(EndToEnd, PortThatDoesNotExistEndsWithMinusOne)
{
    UnlinkCom(8);
    Bridge bridge;
    bridge.Type("8\n");
    EXPECT_EQ(bridge.ExitStatus(), 255);
    EXPECT_EQ(bridge.OutputOf(1000), PROMPT + Opening(8) + "Erreur lors de l'ouverture du port COM8");
}

TEST(EndToEnd, EndOfInputBeforeANumberEndsWithMinusOne)
{
    Bridge bridge;
    bridge.Type("pas un nombre\n");
    bridge.CloseInput();
    EXPECT_EQ(bridge.ExitStatus(), 255);
    EXPECT_EQ(bridge.OutputOf(1000), PROMPT + PROMPT);
}

}  // namespace
