// A pseudo-terminal standing in for the tablet's serial line: the test holds
// the far end (the master) and links the near end where the program looks
// for COMn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Makes the near end the device that COMn names for the programs under test.
    void LinkAsCom(int n);

    // The tablet's side.
    void Send(const std::vector<std::uint8_t>& bytes);
    // Bytes the program wrote to the line, waiting at most timeoutMs for them.
    std::vector<std::uint8_t> Receive(std::size_t count, int timeoutMs);
    void HangUp();  // the tablet goes away: closes the far end

    int master() const { return master_; }
    const std::string& nearEnd() const { return nearEnd_; }

private:
    int master_ = -1;
    std::string nearEnd_;
    std::string link_;
};

// Removes a COMn link left by an earlier test, so that COMn names nothing.
void UnlinkCom(int n);
