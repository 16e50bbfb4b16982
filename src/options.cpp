// The command line, in French like the dialogue: "\xE9" is "é", "\xE0" "à".
#include "options.h"

#include "system/port.h"

#include <cstdio>
#include <cstring>

namespace {

// %s: the system's own example of a device's name.
constexpr const char* HELP =
    "Utilisation : tablet-bridge [--pen] [N | --device CHEMIN]\n"
    "Une tablette graphique sur un port s\xE9rie pilote le pointeur.\n"
    "\n"
    "  N                 le num\xE9ro du port COM de la tablette, au lieu de le demander\n"
    "  --device CHEMIN   ouvre ce p\xE9riph\xE9rique s\xE9rie (%s, par exemple) au lieu d'un port COM\n"
    "  --pen             un stylet avec pression pour les logiciels de dessin, au lieu\n"
    "                    de la souris (Linux, par /dev/uinput)\n"
    "  --help            affiche cette aide\n"
    "\n"
    "Sans N ni --device, le programme demande le num\xE9ro du port COM.\n";

// A port number as the dialogue takes it: an optional sign and decimal
// digits, within 32 bits, and nothing else.
bool ReadNumber(const char* text, std::int32_t& nId)
{
    const char* digits = text + (text[0] == '-' || text[0] == '+' ? 1 : 0);
    if (*digits == '\0')
        return false;
    long long value = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (*p - '0');
        if (value > 2147483648LL)
            return false;
    }
    value = text[0] == '-' ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    nId = static_cast<std::int32_t>(value);
    return true;
}

OptionsRead Bad(const char* what, const char* argument)
{
    std::fprintf(stderr, "tablet-bridge : %s \xAB %s \xBB ; tablet-bridge --help dit ce qu'il comprend.\n", what,
                 argument);
    return OptionsRead::Bad;
}

}  // namespace

OptionsRead ReadOptions(int argc, char* argv[], Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--help") == 0) {
            std::printf(HELP, ExampleDeviceName());
            std::fflush(stdout);
            return OptionsRead::Help;
        }
        if (std::strcmp(argument, "--pen") == 0) {
            options.pointer = PointerKind::Pen;
        } else if (std::strcmp(argument, "--device") == 0) {
            if (i + 1 == argc || argv[i + 1][0] == '\0')
                return Bad("il manque le chemin du p\xE9riph\xE9rique apr\xE8s", argument);
            if (options.szDevice != nullptr || options.numberGiven)
                return Bad("un seul port \xE0 la fois :", argv[i + 1]);
            options.szDevice = argv[++i];
        } else if (std::int32_t nId; ReadNumber(argument, nId)) {
            if (options.szDevice != nullptr || options.numberGiven)
                return Bad("un seul port \xE0 la fois :", argument);
            options.nId = nId;
            options.numberGiven = true;
        } else if (argument[0] == '-') {
            return Bad("option inconnue", argument);
        } else {
            return Bad("ce n'est pas un num\xE9ro de port COM :", argument);
        }
    }
    return OptionsRead::Run;
}
