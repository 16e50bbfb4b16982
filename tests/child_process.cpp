#include "child_process.h"

#include "deadline.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& errorsTo)
{
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const char* errors = errorsTo.empty() ? nullptr : errorsTo.c_str();

    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Dies with the test, even when the test is killed before it can end its programs.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        // As from a terminal, whatever started the tests: a shell running
        // them in the background would have SIGINT and SIGQUIT ignored.
        for (int signal = 1; signal < NSIG; ++signal)
            std::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        if (errors != nullptr) {
            const int fd = open(errors, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
                dup2(fd, STDERR_FILENO);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (pid_ < 0)
        throw std::runtime_error("cannot start " + argv[0]);
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0) {
        // A chance to end as from a user's Ctrl+C or shutdown, giving back what it holds.
        kill(pid_, SIGTERM);
        if (ExitStatus(2000) == -1) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    CloseInput();
    CloseOutput();
}

void ChildProcess::Type(const std::string& text)
{
    if (write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot type into the program");
}

void ChildProcess::CloseInput()
{
    if (input_ >= 0)
        close(input_);
    input_ = -1;
}

void ChildProcess::CloseOutput()
{
    if (output_ >= 0)
        close(output_);
    output_ = -1;
}

bool ChildProcess::WaitForOutput(const std::function<bool(const std::string&)>& done, int timeoutMs)
{
    const auto deadline = DeadlineIn(timeoutMs);
    while (!done(output)) {
        const int left = MillisecondsLeft(deadline);
        pollfd p = {output_, POLLIN, 0};
        if (left == 0 || poll(&p, 1, left) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = read(output_, chunk, sizeof chunk);
        if (n <= 0)
            return done(output);
        output.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

const std::string& ChildProcess::OutputOf(std::size_t size, int timeoutMs)
{
    WaitForOutput([size](const std::string& so_far) { return so_far.size() >= size; }, timeoutMs);
    return output;
}

int ChildProcess::ExitStatus(int timeoutMs)
{
    const auto deadline = DeadlineIn(timeoutMs);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

bool ChildProcess::Running()
{
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

double ChildProcess::ProcessorSeconds() const
{
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));  // past the program's name
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::stol(field);  // user and system time
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
