// A program run by a test as a user would run it: its standard input and
// output are pipes the test types into and reads from. Ended when the test
// is done with it (SIGTERM, then SIGKILL if it lingers), and killed with the
// test if the test itself dies.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess {
public:
    // Its standard error is the test's own, or the file `errorsTo` names.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& errorsTo = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Type(const std::string& text);
    void CloseInput();
    void CloseOutput();  // the program's next write goes to a pipe nobody reads

    // Reads what the program writes until `done` holds for all it has
    // written so far, or timeoutMs has passed; says whether `done` held.
    bool WaitForOutput(const std::function<bool(const std::string&)>& done, int timeoutMs);
    // All it has written, once that is at least `size` bytes or timeoutMs has passed.
    const std::string& OutputOf(std::size_t size, int timeoutMs);

    // The exit status, or -1 when the program still runs after timeoutMs.
    int ExitStatus(int timeoutMs);
    bool Running();
    pid_t pid() const { return pid_; }
    // The processor time it has used so far, in seconds.
    double ProcessorSeconds() const;

    std::string output;  // all it has written so far

private:
    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
};
