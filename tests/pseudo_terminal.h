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

    // Makes the near end the device that COMn names for the programs under
    // test, through the device prefix (ttyS(n-1) in the test device folder),
    // or through the comn link that comes first; link() is then that link's path.
    void LinkAsCom(int n);
    void LinkAsComLink(int n);
    const std::string& link() const { return link_; }

    // The tablet's side. SendWithin gives up, false, when the program has not
    // taken the bytes within timeoutMs (never blocking for good, so a
    // sending thread always ends); Send throws then, after 10 s.
    bool SendWithin(const std::vector<std::uint8_t>& bytes, int timeoutMs);
    void Send(const std::vector<std::uint8_t>& bytes);
    // Bytes the program wrote to the line, waiting at most timeoutMs for them.
    std::vector<std::uint8_t> Receive(std::size_t count, int timeoutMs);
    void HangUp();  // the tablet goes away: closes the far end

    // Packet mode on the far end tells when the program empties the line, as
    // it does right after opening it. Bytes the program writes are then
    // dropped unread.
    void WatchForPurges();
    bool WaitForPurge(int timeoutMs);
    // Whether the program wrote anything to the line that is still unread
    // (in packet mode). Asks without waiting.
    bool HasUnreadOutput();

    int master() const { return master_; }
    const std::string& nearEnd() const { return nearEnd_; }
    // The lock file serial programs share for this line: LCK.. and its
    // device's base name, in /var/lock.
    std::string lockFile() const { return "/var/lock/LCK.." + nearEnd_.substr(nearEnd_.rfind('/') + 1); }

private:
    void LinkAt(const std::string& path);

    int master_ = -1;
    std::string nearEnd_;
    std::string link_;
};

// Removes the COMn links left by an earlier test, so that COMn names nothing.
void UnlinkCom(int n);

// Where the system built for the tests looks first for COMn: comn in the test device folder.
std::string ComLinkPath(int n);
// Where it looks next: ttyS(n-1) in that folder.
std::string ComPath(int n);
