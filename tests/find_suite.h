// tablet-bridge --find as a user runs it, one suite of cases for both
// programs: find_test.cpp holds the cases, and each system's adapter says
// what differs there (find_linux.cpp for the Linux program in a /dev of the
// test's own, wine/find_wine.cpp for the Windows program under Wine): how a
// COM port is linked to a line, how the program is started, how it names a
// port and ends its answer, and how its bytes read back. The cases only one
// system has sit in its adapter's file, beside it.
#pragma once

#include "child_process.h"
#include "find_texts.h"
#include "talking_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What each adapter gives the suite.
namespace adapter {

// How long the program is given to say something or end (Wine starts slowly).
extern const int WAIT_MS;
// How much of a line's settings the program can be asked to give back.
extern const SettingsCompared COMPARED;
// The command line that runs the program with these options, and where its
// standard error goes ("" for the test's own).
std::vector<std::string> Command(const std::vector<std::string>& options);
extern const char* const ERRORS_TO;
// The program's bytes as the suite's Latin-1 text, and that text as the
// program writes it (the Windows program ends its lines with "\r\n").
std::string Heard(const std::string& bytes);
std::string Said(const std::string& text);
// COMn made to lead to the device, and taken away.
void LinkPort(const std::string& device, int n);
void UnlinkPort(int n);
// A stable name made for the device, as the system gives an adapter one
// ("" where the system has none).
std::string LinkStableName(const std::string& device);
// How the program names COMn on the device (with its stable name, if any).
std::string PortName(int n, const std::string& device, const std::string& stable = "");
// What follows "lancez tablet-bridge n" once the tablet is found.
std::string AfterTheCommand(const std::string& device);
// Every port, link and server of a case gone, before and after it.
void Clear();

}  // namespace adapter

// The answer once the tablet is heard on COMn.
inline std::string FoundOn(int n, const std::string& device, const std::string& stable = "")
{
    const std::string number = std::to_string(n);
    return "Tablette trouv\xE9" "e sur le port " + adapter::PortName(n, device, stable) + " : tapez " + number +
           " quand tablet-bridge demande le num\xE9ro du port, ou lancez tablet-bridge " + number +
           adapter::AfterTheCommand(device);
}

class Find : public ::testing::Test {
protected:
    void SetUp() override { adapter::Clear(); }
    void TearDown() override { adapter::Clear(); }
};

class Finder : public ChildProcess {
public:
    explicit Finder(const std::vector<std::string>& options)
        : ChildProcess(adapter::Command(options), adapter::ERRORS_TO)
    {
    }

    // Whether it says it waits for a port to appear, and nothing more.
    bool Waits()
    {
        const std::string waits = adapter::Said(PLUG_IN);
        return WaitForOutput([&](const std::string& s) { return adapter::Heard(s).size() >= waits.size(); },
                             adapter::WAIT_MS) &&
               adapter::Heard(output) == waits;
    }

    // Everything it said, once it has ended with this status.
    std::string All(int status)
    {
        EXPECT_EQ(ExitStatus(adapter::WAIT_MS), status);
        return adapter::Heard(OutputOf(SIZE_MAX, 1000));
    }
};
