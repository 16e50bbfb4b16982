// Finding the tablet's port, in French like the dialogue: "\xE9" is "é",
// "\xE0" "à", "\xE8" "è", "\xC9" "É", "\xEA" "ê".
//
// Opening a serial port disturbs the device behind it (the open raises DTR
// and RTS, the close drops them: a board resets, a modem hangs up), and
// other programs may be using it. So, without --all, no port that was there
// when the finder started is opened: it waits for one to appear (the
// tablet's adapter plugged in, or unplugged and plugged back) and listens to
// that one alone. With --all it listens to every port that is free, but
// never to the system's console, a modem, its own terminal, or a port
// another program holds or has open; nor, without --all, to a new port that
// is one of those.
// A port is listened to with the tablet's line settings, never written to,
// and given back as it was found.
#include "find_tablet.h"

#include "say.h"
#include "serial_port.h"
#include "system/port_finding.h"
#include "system/process.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t LOOK_AGAIN_MS = 250;  // the ports are looked at four times a second
// A port that has just appeared gets its other names and its rights (udev's
// by-id link, its group) a moment later.
constexpr std::uint32_t SETTLE_MS = 1000;

constexpr int SECONDS_TO_WAIT = static_cast<int>(FIND_WAIT_FOR_PORT_MS / 1000);
constexpr int SECONDS_TO_LISTEN = static_cast<int>(FIND_LISTEN_MS / 1000);

// What the finder knew of the ports before this look, and what it sees now.
SerialPorts g_before;
SerialPorts g_now;

// The ports listened to, as the refusal names them: "COM1, /dev/ttyUSB0".
char g_szListened[1024] = "";

enum class Heard : char { Tablet, Nothing, NotListened };

bool Has(const SerialPorts& ports, std::uint64_t identity)
{
    return std::any_of(ports.ports, ports.ports + ports.count,
                       [&](const SerialPortName& port) { return port.identity == identity; });
}

// How the messages name a port: "COM3", "COM3 (/dev/ttyUSB0)", or "/dev/ttyUSB0".
void ShownName(const SerialPortName& port, char* szName, std::size_t nSize)
{
    if (port.nId > 0 && port.szDevice[0] != '\0')
        std::snprintf(szName, nSize, "COM%d (%s)", static_cast<int>(port.nId), port.szDevice);
    else if (port.nId > 0)
        std::snprintf(szName, nSize, "COM%d", static_cast<int>(port.nId));
    else
        std::snprintf(szName, nSize, "%s", port.szDevice);
}

void NoteListened(const char* szName)
{
    const std::size_t used = std::strlen(g_szListened);
    std::snprintf(g_szListened + used, sizeof g_szListened - used, "%s%s", used > 0 ? ", " : "", szName);
}

[[noreturn]] void EndTheFinding()
{
    StopListening();
    EndAsAsked();
}

void EndIfAsked()
{
    if (EndRequested())
        EndTheFinding();
}

// Why a port was not listened to; false when it was.
bool SayWhyNotListened(ListenStart start, const char* szName, const PortHolder& holder)
{
    switch (start) {
    case ListenStart::Listening:
        return false;
    case ListenStart::Console:
        Say(stdout, "%s n'est pas \xE9" "cout\xE9 : c'est la console du syst\xE8me.\n", szName);
        break;
    case ListenStart::Modem:
        Say(stdout, "%s n'est pas \xE9" "cout\xE9 : c'est un modem, pas un port s\xE9rie ordinaire.\n", szName);
        break;
    case ListenStart::OwnTerminal:
        Say(stdout, "%s n'est pas \xE9" "cout\xE9 : c'est le terminal de tablet-bridge lui-m\xEAme.\n", szName);
        break;
    case ListenStart::OpenByOther:
        Say(stdout, "%s n'est pas \xE9" "cout\xE9 : le processus %d (%s) l'a ouvert.\n", szName, holder.pid,
            holder.szCommand);
        break;
    case ListenStart::Locked:
        Say(stdout, "%s n'est pas \xE9" "cout\xE9 : le processus %d s'en sert, d'apr\xE8s son fichier de verrou.\n",
            szName, holder.pid);
        break;
    case ListenStart::HeldByOther:
        Say(stdout, "%s n'est pas \xE9" "cout\xE9 : un autre programme le tient pour lui seul.\n", szName);
        break;
    case ListenStart::NoRight:
        Say(stdout, "%s n'est pas \xE9" "cout\xE9 : vous n'avez pas le droit de l'ouvrir.\n", szName);
        break;
    case ListenStart::CannotOpen:
        Say(stdout, "%s n'est pas \xE9" "cout\xE9 : il ne s'ouvre pas.\n", szName);
        break;
    case ListenStart::SettingsRefused:
        Say(stdout, "%s n'est pas \xE9" "cout\xE9 : il refuse les r\xE9glages de la tablette (9600 bit/s, 8N1).\n",
            szName);
        break;
    }
    return true;
}

// Listens to one port for FIND_LISTEN_MS, or until the tablet is heard.
Heard Listen(const SerialPortName& port)
{
    char szName[2 * PORT_NAME_SIZE];
    ShownName(port, szName, sizeof szName);
    PortHolder holder;
    const ListenStart start = StartListening(port, TABLET_LINE, holder);
    if (SayWhyNotListened(start, szName, holder))
        return Heard::NotListened;
    if (holder.lockTakenOver && holder.pid > 0)
        Say(stdout, "%s : son fichier de verrou, celui du processus %d qui n'existe plus, est remplac\xE9 par celui de "
                    "tablet-bridge le temps de l'\xE9" "coute.\n",
            szName, holder.pid);
    else if (holder.lockTakenOver)
        Say(stdout, "%s : son fichier de verrou, qui ne nomme aucun processus en vie, est remplac\xE9 par celui de "
                    "tablet-bridge le temps de l'\xE9" "coute.\n",
            szName);
    NoteListened(szName);
    FramingState framing;
    const std::uint32_t started = MillisecondsNow();
    for (std::uint32_t elapsed = 0; elapsed < FIND_LISTEN_MS; elapsed = MillisecondsNow() - started) {
        EndIfAsked();
        std::uint8_t bytes[64];
        std::uint32_t nRead = 0;
        // A quarter of a second at most, so that an end asked is seen on every system.
        const std::uint32_t slice = std::min(LOOK_AGAIN_MS, FIND_LISTEN_MS - elapsed);
        if (!ListenFor(bytes, sizeof bytes, slice, &nRead)) {
            EndIfAsked();
            break;  // the line went away
        }
        if (HeardReportsInARow(framing, bytes, nRead)) {
            StopListening();
            return Heard::Tablet;
        }
    }
    StopListening();
    return Heard::Nothing;
}

// The answer, the last line: the port as the user gives it, then how to
// start with it; on Linux, also how to make it start by itself. A name in a
// command is a word the user pastes: quoted when the shell would read it
// otherwise.
int Answer(const SerialPortName& port)
{
    const int n = static_cast<int>(port.nId);
    const char* stable = port.szStable;
    const char* device = port.szDevice;
    if (device[0] == '\0')
        Say(stdout,
            "Tablette trouv\xE9" "e sur le port COM%d : tapez %d quand tablet-bridge demande le num\xE9ro du port, ou "
            "lancez tablet-bridge %d.\n",
            n, n, n);
    else if (n > 0 && stable[0] != '\0')
        Say(stdout,
            "Tablette trouv\xE9" "e sur le port COM%d (%s, nom stable %s) : tapez %d quand tablet-bridge demande le "
            "num\xE9ro du port, ou lancez tablet-bridge %d ; pour qu'elle d\xE9marre toute seule \xE0 chaque "
            "branchement : sudo tablet-bridge-autostart %s\n",
            n, device, stable, n, n, ShellWord{device});
    else if (n > 0)
        Say(stdout,
            "Tablette trouv\xE9" "e sur le port COM%d (%s) : tapez %d quand tablet-bridge demande le num\xE9ro du "
            "port, ou lancez tablet-bridge %d ; pour qu'elle d\xE9marre toute seule \xE0 chaque branchement : sudo "
            "tablet-bridge-autostart %s\n",
            n, device, n, n, ShellWord{device});
    else if (stable[0] != '\0')
        Say(stdout,
            "Tablette trouv\xE9" "e sur %s (nom stable %s) : lancez tablet-bridge --device %s ; pour qu'elle "
            "d\xE9marre toute seule \xE0 chaque branchement : sudo tablet-bridge-autostart %s\n",
            device, stable, ShellWord{stable}, ShellWord{device});
    else
        Say(stdout,
            "Tablette trouv\xE9" "e sur %s : lancez tablet-bridge --device %s ; pour qu'elle d\xE9marre toute seule "
            "\xE0 chaque branchement : sudo tablet-bridge-autostart %s\n",
            device, ShellWord{device}, ShellWord{device});
    return 0;
}

int NothingHeard()
{
    Say(stdout,
        "Aucune tablette entendue sur %s ; v\xE9rifiez que la tablette est allum\xE9" "e et reli\xE9" "e \xE0 ce port, "
        "et bougez le stylet sur elle pendant l'\xE9" "coute.\n",
        g_szListened);
    return 1;
}

// Said once a run: the list holds the first MOST_SERIAL_PORTS ports, and a
// port past them goes unseen.
void SayIfMorePorts(const SerialPorts& ports)
{
    static bool said = false;
    if (!ports.more || said)
        return;
    said = true;
    Say(stdout,
        "Ce syst\xE8me a plus de %d ports s\xE9rie : tablet-bridge ne regarde que les %d premiers ; d\xE9" "branchez "
        "ceux qui ne servent pas, ou lancez tablet-bridge avec le port de la tablette.\n",
        MOST_SERIAL_PORTS, MOST_SERIAL_PORTS);
}

// Without --all: a port that appears while the finder waits, and that one alone.
int FindNewPort()
{
    // The ports there are, before the user is asked to plug the tablet in.
    if (!ListSerialPorts(g_before)) {
        Say(stdout, "tablet-bridge ne peut pas lister les ports s\xE9rie de ce syst\xE8me.\n");
        return 1;
    }
    SayIfMorePorts(g_before);
    Say(stdout,
        "Branchez maintenant l'adaptateur s\xE9rie de la tablette, ou d\xE9" "branchez-le puis rebranchez-le : "
        "tablet-bridge attend un nouveau port s\xE9rie pendant %d secondes.\n",
        SECONDS_TO_WAIT);
    Say(stdout, "Posez ensuite le stylet sur la tablette et bougez-le : elle n'envoie rien quand il est loin d'elle.\n");
    const std::uint32_t start = MillisecondsNow();
    while (MillisecondsNow() - start < FIND_WAIT_FOR_PORT_MS) {
        WaitUnlessEndRequested(LOOK_AGAIN_MS);
        EndIfAsked();
        if (!ListSerialPorts(g_now))
            continue;
        SayIfMorePorts(g_now);
        // A port is new when it was not there at the look before: one that
        // was there at the start and is plugged back in is new too.
        const bool appeared = std::any_of(g_now.ports, g_now.ports + g_now.count,
                                          [](const SerialPortName& port) { return !Has(g_before, port.identity); });
        if (!appeared) {
            g_before = g_now;
            continue;
        }
        WaitUnlessEndRequested(SETTLE_MS);
        EndIfAsked();
        if (!ListSerialPorts(g_now))
            continue;
        Heard heard = Heard::NotListened;
        char szFirst[2 * PORT_NAME_SIZE] = "";
        for (int i = 0; i < g_now.count && heard != Heard::Tablet; ++i) {
            const SerialPortName& port = g_now.ports[i];
            if (Has(g_before, port.identity))
                continue;
            char szName[2 * PORT_NAME_SIZE];
            ShownName(port, szName, sizeof szName);
            if (szFirst[0] == '\0')
                std::snprintf(szFirst, sizeof szFirst, "%s", szName);
            Say(stdout, "Nouveau port s\xE9rie : %s ; \xE9" "coute pendant %d secondes, bougez le stylet sur la tablette.\n",
                szName, SECONDS_TO_LISTEN);
            const Heard now = Listen(port);
            if (now == Heard::Tablet)
                return Answer(port);
            heard = std::min(heard, now);
        }
        if (heard == Heard::Nothing)
            return NothingHeard();
        if (heard == Heard::NotListened) {
            Say(stdout, "Aucune tablette entendue : le nouveau port %s n'a pas pu \xEAtre \xE9" "cout\xE9.\n", szFirst);
            return 1;
        }
        g_before = g_now;  // it went away again before it could be listened to
    }
    Say(stdout,
        "Aucun nouveau port s\xE9rie n'est apparu en %d secondes ; v\xE9rifiez que l'adaptateur de la tablette est bien "
        "branch\xE9, ou, pour un port int\xE9gr\xE9 \xE0 la machine, essayez tablet-bridge --find --all.\n",
        SECONDS_TO_WAIT);
    return 1;
}

// With --all: every port that is free, one after the other.
int FindOnEveryPort()
{
    Say(stdout,
        "\xC9" "coute de chaque port s\xE9rie libre, %d secondes chacun : posez le stylet sur la tablette et bougez-le "
        "pendant toute l'\xE9" "coute.\n",
        SECONDS_TO_LISTEN);
    if (!ListSerialPorts(g_now)) {
        Say(stdout, "tablet-bridge ne peut pas lister les ports s\xE9rie de ce syst\xE8me.\n");
        return 1;
    }
    SayIfMorePorts(g_now);
    bool listened = false;
    for (int i = 0; i < g_now.count; ++i) {
        const SerialPortName& port = g_now.ports[i];
        char szName[2 * PORT_NAME_SIZE];
        ShownName(port, szName, sizeof szName);
        const PortUse use = UseOf(port);
        if (use != PortUse::Ordinary) {
            SayWhyNotListened(use == PortUse::Console   ? ListenStart::Console
                              : use == PortUse::Modem   ? ListenStart::Modem
                                                        : ListenStart::OwnTerminal,
                              szName, PortHolder{});
            continue;
        }
        Say(stdout, "\xC9" "coute de %s...\n", szName);
        const Heard heard = Listen(port);
        if (heard == Heard::Tablet)
            return Answer(port);
        listened = listened || heard == Heard::Nothing;
    }
    if (listened)
        return NothingHeard();
    Say(stdout,
        "Aucun port s\xE9rie libre \xE0 \xE9" "couter ; branchez la tablette, ou fermez le programme qui tient son "
        "port.\n");
    return 1;
}

}  // namespace

bool HeardReportsInARow(FramingState& state, const std::uint8_t* bytes, std::uint32_t count)
{
    // Listening may start anywhere in a report, and another talker's bytes
    // may come first: the reports starting at each of the seven places are
    // followed side by side, and any one place's run accepts the line.
    for (std::uint32_t i = 0; i < count; ++i) {
        for (int start = 0; start < REPORT_SIZE; ++start) {
            const int at = (state.next - start + REPORT_SIZE) % REPORT_SIZE;
            const bool fits = FitsReportAt(at, bytes[i]);
            state.fits[start] = at == STATUS_AT ? fits : state.fits[start] && fits;
            if (at != REPORT_SIZE - 1)
                continue;
            state.inARow[start] = state.fits[start] ? state.inARow[start] + 1 : 0;
            if (state.inARow[start] >= FIND_REPORTS_IN_A_ROW)
                return true;
        }
        state.next = static_cast<std::uint8_t>((state.next + 1) % REPORT_SIZE);
    }
    return false;
}

int FindTablet(bool everyPort)
{
    g_szListened[0] = '\0';
    // From here an end asked from outside finds the port listened to given back.
    WatchForEndRequests(END_GRACE_MS, StopListening);
    return everyPort ? FindOnEveryPort() : FindNewPort();
}
