#include "console_capture.h"

#include <cstdio>
#include <stdexcept>
#include <stdio_ext.h>
#include <unistd.h>

namespace {

class Redirect {
public:
    Redirect(int fd, std::FILE* to) : fd_(fd), saved_(dup(fd))
    {
        if (saved_ < 0 || dup2(fileno(to), fd) < 0)
            throw std::runtime_error("cannot redirect the console");
    }
    ~Redirect()
    {
        dup2(saved_, fd_);
        close(saved_);
    }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    int fd_;
    int saved_;
};

}  // namespace

std::string RunWithConsole(const std::string& input, const std::function<void()>& body)
{
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    std::fflush(in);
    std::rewind(in);
    std::fflush(stdout);
    {
        Redirect redirectIn(STDIN_FILENO, in);
        Redirect redirectOut(STDOUT_FILENO, out);
        __fpurge(stdin);  // nothing an earlier run left unread may leak into this one
        std::clearerr(stdin);
        try {
            body();
        } catch (...) {
            std::fflush(stdout);
            __fpurge(stdin);
            std::fclose(in);
            std::fclose(out);
            throw;
        }
        std::fflush(stdout);
        __fpurge(stdin);
    }
    std::string output;
    std::rewind(out);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;)
        output.append(chunk, n);
    std::fclose(in);
    std::fclose(out);
    return output;
}
