// build/tablet-bridge as the end-to-end tests run it: on COMn, which is a
// pseudo-terminal linked as /dev/comn in a private mount namespace of
// its own; and what it says on the console.
#pragma once

#include "child_process.h"
#include "pseudo_terminal.h"
#include "report_format.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

constexpr int WAIT_MS = 10000;

// The program under test: build/tablet-bridge, or the one TABLET_BRIDGE_PROGRAM
// names (the packages' test runs these tests on the program unpacked from the .deb).
inline std::string BridgeProgram()
{
    const char* given = std::getenv("TABLET_BRIDGE_PROGRAM");
    return given != nullptr && given[0] != '\0' ? given : BRIDGE_PROGRAM;
}

inline const std::string PROMPT = "Entrez le numero du port COM : ";
inline const std::string OK = "...OK\r\n";
// As the tests' UTF-8 locale has it.
inline const std::string RECEPTION_ERROR = "Erreur lors de la r\xC3\xA9" "ception.\r\n";

inline std::string Opening(long n)
{
    return "Ouverture et configuration du port COM" + std::to_string(n) + "...\r\n";
}

inline std::string OpenError(long n)
{
    return "Erreur lors de l'ouverture du port COM" + std::to_string(n);
}

using Bytes = std::vector<std::uint8_t>;

// A report putting the pen at tablet coordinates x, y.
inline Bytes Report(std::uint8_t status, int x, int y, std::uint8_t level = 0)
{
    const ReportBytes report = EncodeReport(status, x, y, level);
    return Bytes(report.begin(), report.end());
}

class NativeBridge : public ChildProcess {
public:
    // The program with nothing bound: COMn is whatever the machine has.
    NativeBridge() : ChildProcess({BridgeProgram()}) {}
    // The program on COMn, which is `line`. `environment` (NAME=VALUE, or
    // env's --unset=NAME) is set for it; its standard error goes to
    // `errorsTo` if given.
    NativeBridge(const PseudoTerminal& line, int n, const std::vector<std::string>& environment = {},
                 const std::string& errorsTo = "")
        : NativeBridge(line.nearEnd(), n, environment, errorsTo)
    {
    }
    // The program on COMn, which is a link to `device`.
    NativeBridge(const std::string& device, int n, const std::vector<std::string>& environment = {},
                 const std::string& errorsTo = "")
        : ChildProcess(Command(device, n, environment), errorsTo)
    {
    }

    bool SaidOk()
    {
        return WaitForOutput([](const std::string& s) { return s.find(OK) != std::string::npos; }, WAIT_MS);
    }

private:
    static std::vector<std::string> Command(const std::string& device, int n,
                                            const std::vector<std::string>& environment)
    {
        std::vector<std::string> argv = {"env"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.insert(argv.end(), {WITH_COM_PORT, std::to_string(n), device, BridgeProgram()});
        return argv;
    }
};

// What the program says on standard error once it has opened COMn, the
// link /dev/comn to `line`.
inline std::string Opened(const PseudoTerminal& line, int n = 7)
{
    return "Port COM" + std::to_string(n) + " : /dev/com" + std::to_string(n) + " est ouvert (" + line.nearEnd() +
           ").\n";
}
