#include "console_capture.h"

#include <cstdio>
#include <memory>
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

// What was written to the file, from its start.
std::string Contents(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, n);
    return text;
}

}  // namespace

std::string RunWithConsole(const std::string& input, const std::function<void()>& body)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::tmpfile(), std::fclose);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), std::fclose);
    std::fwrite(input.data(), 1, input.size(), in.get());
    std::fflush(in.get());
    std::rewind(in.get());
    std::fflush(stdout);
    {
        Redirect redirectIn(STDIN_FILENO, in.get());
        Redirect redirectOut(STDOUT_FILENO, out.get());
        // Nothing an earlier run left unread may leak into this one, nor this one's into the next.
        __fpurge(stdin);
        std::clearerr(stdin);
        struct Flush {
            ~Flush()
            {
                std::fflush(stdout);
                __fpurge(stdin);
            }
        } flushOnTheWayOut;
        body();
    }
    return Contents(out.get());
}

std::string RunWithStandardError(const std::function<void()>& body)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> err(std::tmpfile(), std::fclose);
    std::fflush(stderr);
    {
        Redirect redirectErr(STDERR_FILENO, err.get());
        struct Flush {
            ~Flush() { std::fflush(stderr); }
        } flushOnTheWayOut;
        body();
    }
    return Contents(err.get());
}
