// A file the program's standard error goes to, removed with the test, and
// read with a time limit. Any user may write it, so that a program run as an
// ordinary user can too. Its UTF-8 is read back as the Latin-1 the tests
// write the program's texts in (user_text.h).
#pragma once

#include "deadline.h"
#include "user_text.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class ErrorsFile {
public:
    ErrorsFile()
    {
        close(mkstemp(path_));
        chmod(path_, 0666);
    }
    ~ErrorsFile() { unlink(path_); }
    ErrorsFile(const ErrorsFile&) = delete;
    ErrorsFile& operator=(const ErrorsFile&) = delete;

    std::string path() const { return path_; }
    // What it holds, once that is at least `size` bytes or timeoutMs has passed.
    std::string Text(std::size_t size = 0, int timeoutMs = 10000) const
    {
        WaitUntil([&] { return Read().size() >= size; }, timeoutMs);
        return Read();
    }
    // Whether it comes to hold `text` within timeoutMs.
    bool WaitFor(const std::string& text, int timeoutMs = 10000) const
    {
        return WaitUntil([&] { return Read().find(text) != std::string::npos; }, timeoutMs);
    }

private:
    std::string Read() const
    {
        std::ifstream file(path_);
        std::stringstream text;
        text << file.rdbuf();
        return Latin1(text.str());
    }

    char path_[40] = "/tmp/tablet-bridge-errors-XXXXXX";
};
