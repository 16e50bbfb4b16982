// A small test harness for the test programs built with MinGW, which have no
// GoogleTest: a table of named cases, CHECK and CHECK_EQ that say where and
// what differed on standard error, and an exit status that is the number of
// failed checks.
//
// Each case runs in a process of its own (the program started again with the
// case's name): the code under test keeps its state in globals that a test
// cannot reset, and one case must not see what another left behind.
#pragma once

#include <process.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace little_test {

struct Case {
    std::string name;
    std::function<void()> run;
};

inline int g_failures = 0;

inline void Fail(const char* file, int line, const std::string& what)
{
    ++g_failures;
    std::fprintf(stderr, "%s:%d: %s\n", file, line, what.c_str());
    std::fflush(stderr);
}

template <class T>
std::string Show(const T& value)
{
    std::ostringstream text;
    if constexpr (std::is_same_v<T, std::string>)
        text << '"' << value << '"';
    else
        text << value;
    return text.str();
}

// Two sequences: both in full, the first difference marked.
inline std::string Show(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    std::size_t first = 0;
    while (first < expected.size() && first < actual.size() && expected[first] == actual[first])
        ++first;
    std::string text = "sequences differ from entry " + std::to_string(first) + " on\n";
    for (const auto* side : {&expected, &actual}) {
        text += side == &expected ? "  expected:\n" : "  actual:\n";
        for (std::size_t i = 0; i < side->size(); ++i)
            text += (i == first ? "  > " : "    ") + (*side)[i] + "\n";
        if (first == side->size())
            text += "  > (end)\n";
    }
    return text;
}

template <class E, class A>
void CheckEqual(const E& expected, const A& actual, const char* file, int line, const char* what)
{
    if (expected == actual)
        return;
    if constexpr (std::is_same_v<E, std::vector<std::string>>)
        Fail(file, line, std::string(what) + ": " + Show(expected, actual));
    else
        Fail(file, line, std::string(what) + ": expected " + Show(expected) + ", got " + Show(actual));
}

#define CHECK(condition)                                                           \
    do {                                                                           \
        if (!(condition))                                                          \
            ::little_test::Fail(__FILE__, __LINE__, "not true: " #condition);      \
    } while (0)

#define CHECK_EQ(expected, actual) ::little_test::CheckEqual((expected), (actual), __FILE__, __LINE__, #actual)

// Without an argument: runs every case in a process of its own, says which
// failed, and returns the number of failed checks (at most 255, so that an
// exit status cannot wrap to success). With a case's name: runs that case.
inline int Main(int argc, char** argv, const std::vector<Case>& cases)
{
    if (argc == 2) {
        for (const Case& one : cases) {
            if (one.name == argv[1]) {
                one.run();
                return g_failures;
            }
        }
        std::fprintf(stderr, "no case named %s\n", argv[1]);
        return 1;
    }

    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH) {
        std::fprintf(stderr, "cannot find this program's own file\n");
        return 1;
    }
    // The arguments as they go on the case's command line: quoted, as they may hold spaces.
    const std::string quoted = std::string("\"") + self + "\"";
    int failures = 0;
    for (const Case& one : cases) {
        std::fflush(nullptr);
        const std::string name = "\"" + one.name + "\"";
        const char* args[] = {quoted.c_str(), name.c_str(), nullptr};
        const intptr_t status = _spawnv(_P_WAIT, self, args);
        // A case's status is its count of failed checks; anything else means it did not end by itself.
        const bool counted = status >= 0 && status < 256;
        std::fprintf(stderr, "[%s] %s", status == 0 ? "  ok  " : "FAILED", one.name.c_str());
        if (!counted)
            std::fprintf(stderr, " (ended with status 0x%lx)", static_cast<unsigned long>(status));
        std::fprintf(stderr, "\n");
        failures += counted ? static_cast<int>(status) : 1;
    }
    std::fprintf(stderr, "%d failed check(s) in %zu case(s)\n", failures, cases.size());
    return failures > 255 ? 255 : failures;
}

}  // namespace little_test
