// Pseudo-terminals for the finder's tests (tablet-bridge --find): lines that
// talk at a 9600 bit/s line's pace, as a tablet streams its reports (its pen
// across the area's left and top edges) or a GPS its NMEA sentences, whoever listens; and what tells that a program left
// them as it found them: nothing written to them, their settings as before,
// and whether anything opened them at all.
#pragma once

#include "pseudo_terminal.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>

// A line that talks until it is destroyed. Its settings are first made
// another program's (raw, 19200 bit/s, 7 data bits, even parity, two stop
// bits), so that a program that did not give them back shows.
class TalkingLine {
public:
    enum Talk { Silent, TabletReports, NmeaText };
    explicit TalkingLine(Talk talk);
    ~TalkingLine();
    TalkingLine(const TalkingLine&) = delete;
    TalkingLine& operator=(const TalkingLine&) = delete;

    const std::string& device() const { return line_.nearEnd(); }
    int master() const { return line_.master(); }
    // Whether the settings are those it was given, and nothing was written to it.
    bool SettingsAsBefore(std::string& difference) const;
    // Whether the line is as before as a Windows DCB says a line: its speed,
    // character size, parity, stop bits and flow control. Wine keeps a
    // line's settings in termios, and its translation of a DCB back into
    // them adds flags a DCB has no word for (CLOCAL, NOFLSH): a Windows
    // program that puts back the DCB it found can give back no more.
    bool LineAsBefore(std::string& difference) const;
    bool NothingWritten();

private:
    PseudoTerminal line_;
    termios before_ = {};
    std::atomic<bool> stop_{false};
    std::thread talker_;
};

// Each line as it was found, as a test expects it: nothing written to it,
// and its settings as before, all of them or as a DCB says them (under Wine).
enum class SettingsCompared : char { All, AsADcbSaysThem };
void ExpectLeftAsFound(const std::vector<TalkingLine*>& lines, SettingsCompared compared);

// Whether anything opens the given devices from now on: inotify's IN_OPEN,
// which the kernel notes at every open of the node, whoever opens it.
class OpenWatch {
public:
    explicit OpenWatch(const std::vector<std::string>& devices);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    // The devices opened since the watch began.
    std::vector<std::string> Opened();

private:
    int fd_ = -1;
    std::vector<std::pair<int, std::string>> watches_;
    std::vector<std::string> opened_;
};
