// The command line, in French like the dialogue: "\xE9" is "é", "\xE0" "à".
#include "options.h"

#include "say.h"
#include "system/login_start.h"
#include "system/pointer.h"
#include "system/port.h"

#include <cstring>

namespace {

// The first %s: the system's own example of a device's name; the second, how
// it names its monitors. Each line fits in 80 columns.
constexpr const char* HELP =
    "Utilisation : tablet-bridge [--fit | --monitor NOM] [--stretch] [--pen]\n"
    "                [--area X0,Y0,X1,Y1] [--rotate ANGLE] [--threshold N]\n"
    "                [N | --device CHEMIN]\n"
    "              tablet-bridge --show [--threshold N] [N | --device CHEMIN]\n"
    "              tablet-bridge --find [--all]\n"
    "              tablet-bridge --autostart [options] N | --list | --remove N\n"
    "Une tablette graphique sur un port s\xE9rie pilote le pointeur.\n"
    "\n"
    "  N                 le num\xE9ro du port COM de la tablette, sans le demander\n"
    "  --device CHEMIN   ouvre ce p\xE9riph\xE9rique s\xE9rie au lieu d'un port COM ;\n"
    "                    par exemple %s\n"
    "  --fit             toute la surface de la tablette sur tout le bureau\n"
    "  --monitor NOM     toute la surface de la tablette sur un seul \xE9" "cran ; NOM :\n"
    "                    %s\n"
    "  --stretch         la tablette couvre tout l'\xE9" "cran choisi, sans garder ses\n"
    "                    proportions (avec --fit, --monitor, --area ou --rotate)\n"
    "  --area X0,Y0,X1,Y1\n"
    "                    la partie de la tablette utilis\xE9" "e, dans ses unit\xE9s (celles\n"
    "                    de --show) : 0 <= X0 < X1 <= 10029, 0 <= Y0 < Y1 <= 7492 ;\n"
    "                    sans --monitor, elle va sur tout le bureau, comme --fit\n"
    "  --rotate ANGLE    la tablette tourn\xE9" "e dans le sens des aiguilles d'une\n"
    "                    montre : 180, \xE0 l'envers (pour les gauchers), 90 (son\n"
    "                    bord du haut \xE0 droite) ou 270\n"
    "  --threshold N     le stylet appuie au-dessus du niveau N, de 0 \xE0 126 (7 par\n"
    "                    d\xE9" "faut) : plus grand, il faut appuyer plus fort\n"
    "  --pen             un stylet avec pression pour les logiciels de dessin, au\n"
    "                    lieu de la souris. Windows 10 (version 1809 et apr\xE8s) :\n"
    "                    plac\xE9 comme elle. Linux (par /dev/uinput) : le bureau le\n"
    "                    place sur un \xE9" "cran par ses propres r\xE9glages de tablette\n"
    "  --show            montre ce que la tablette envoie (\xE9tat, x, y, niveau) et\n"
    "                    ce que le programme en ferait, sans piloter le pointeur\n"
    "  --find            trouve le port de la tablette : attend que son adaptateur\n"
    "                    soit branch\xE9, puis l'\xE9" "coute pendant que le stylet bouge ;\n"
    "                    n'ouvre aucun des ports d\xE9j\xE0 l\xE0\n"
    "  --find --all      \xE9" "coute l'un apr\xE8s l'autre tous les ports s\xE9rie libres,\n"
    "                    pour un port int\xE9gr\xE9 \xE0 la machine, qu'on ne d\xE9" "branche pas\n"
    "  --autostart [options] N\n"
    "                    (Windows) lance tablet-bridge sur le port COM N, avec ces\n"
    "                    options, \xE0 chaque ouverture de session, sa fen\xEAtre r\xE9" "duite\n"
    "  --autostart --list\n"
    "                    les ports ainsi lanc\xE9s, et leurs options\n"
    "  --autostart --remove N\n"
    "                    ne lance plus le port COM N \xE0 l'ouverture de session\n"
    "  --at-login        ce que --autostart enregistre : r\xE9" "duit sa fen\xEAtre et attend\n"
    "                    que le port COM N apparaisse s'il n'est pas encore l\xE0\n"
    "  --help            affiche cette aide\n"
    "\n"
    "Sans N ni --device, le programme demande le num\xE9ro du port COM.\n"
    "Sans --fit, --monitor, --area ni --rotate, la tablette suit la r\xE8gle\n"
    "d'origine, faite pour un bureau de 3360 x 2100 pixels.\n"
    "Sur un \xE9" "cran 16:9, toute la largeur de la tablette, centr\xE9" "e, sans bande\n"
    "perdue : tablet-bridge --area 0,925,10029,6566\n"
    "Le reste : man tablet-bridge, et le guide LISEZMOI.\n";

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

// A number of decimal digits alone, 0 to max, up to the next comma or the
// end; p is left on what follows it.
bool ReadBounded(const char*& p, std::int32_t max, std::int32_t& value)
{
    if (*p < '0' || *p > '9')
        return false;
    std::int32_t read = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        read = read * 10 + (*p - '0');
        if (read > max)
            return false;
    }
    value = read;
    return true;
}

// X0,Y0,X1,Y1: four numbers within the tablet's active area, each edge
// before the far one.
bool ReadArea(const char* text, TabletPart& part)
{
    const char* p = text;
    const std::int32_t MAXIMA[] = {TABLET_MAX_X, TABLET_MAX_Y, TABLET_MAX_X, TABLET_MAX_Y};
    std::int32_t bounds[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!ReadBounded(p, MAXIMA[i], bounds[i]))
            return false;
        if (*p != (i < 3 ? ',' : '\0'))
            return false;
        if (i < 3)
            ++p;
    }
    if (bounds[0] >= bounds[2] || bounds[1] >= bounds[3])
        return false;
    part.x0 = bounds[0];
    part.y0 = bounds[1];
    part.x1 = bounds[2];
    part.y1 = bounds[3];
    return true;
}

bool ReadRotation(const char* text, std::int32_t& rotation)
{
    std::int32_t angle = 0;
    if (!ReadBounded(text, 270, angle) || *text != '\0' || (angle != 90 && angle != 180 && angle != 270))
        return false;
    rotation = angle;
    return true;
}

bool ReadThreshold(const char* text, std::int32_t& threshold)
{
    return ReadBounded(text, HEAVIEST_PRESS_THRESHOLD, threshold) && *text == '\0';
}

OptionsRead Bad(Text what, const char* argument)
{
    Say(stderr, "tablet-bridge : %s \xAB %s \xBB ; tablet-bridge --help dit ce qu'il comprend.\n", what, argument);
    return OptionsRead::Bad;
}

OptionsRead Refuse(Text why)
{
    Say(stderr, "tablet-bridge : %s ; tablet-bridge --help dit ce qu'il comprend.\n", why);
    return OptionsRead::Bad;
}

// What the start at login asks of the rest of the command line. Its
// commands name a COM port by its number: a device's path may be another
// device by the next login. --list and --remove go alone (argc counts the
// program's name).
OptionsRead CheckStartAtLogin(int argc, const Options& options)
{
    if ((options.listStarts || options.removeStart) && !options.autostart)
        return Refuse(Text{"--list et --remove ne vont qu'avec --autostart"});
    if (options.autostart && (options.find || options.szDevice != nullptr || options.atLogin))
        return Refuse(Text{"--autostart enregistre un port COM par son num\xE9ro, sans --find ni --device ; "
                           "--at-login, il l'ajoute lui-m\xEAme"});
    if (options.listStarts && (options.removeStart || argc != 3))
        return Refuse(Text{"--autostart --list ne prend rien d'autre"});
    if (options.removeStart && (!options.numberGiven || argc != 4))
        return Refuse(Text{"--autostart --remove ne prend que le num\xE9ro du port COM : "
                           "tablet-bridge --autostart --remove N"});
    if ((options.autostart && !options.listStarts && !options.numberGiven) || (options.atLogin && !options.numberGiven))
        return Refuse(Text{"--autostart et --at-login demandent le num\xE9ro du port COM N de la tablette"});
    return OptionsRead::Run;
}

// What one option cannot go with.
OptionsRead CheckTogether(int argc, char* argv[], const Options& options)
{
    if ((options.autostart || options.atLogin) && options.numberGiven && options.nId < 1)
        return Bad(Text{"les ports COM sont num\xE9rot\xE9s \xE0 partir de 1 :"}, argv[options.numberAt]);
    if (const OptionsRead login = CheckStartAtLogin(argc, options); login != OptionsRead::Run)
        return login;
    const bool placed = options.screen.fit || options.screen.szMonitor != nullptr;
    const bool partGiven = options.screen.part.given;
    if (options.everyPort && !options.find)
        return Refuse(Text{"--all ne va qu'avec --find"});
    if (options.find && (placed || options.screen.stretch || options.pointer == PointerKind::Pen ||
                         options.numberGiven || options.szDevice != nullptr || partGiven ||
                         options.thresholdGiven || options.show))
        return Refuse(Text{"--find ne va qu'avec --all : il trouve le port de la tablette, sans la lancer"});
    if (options.show && (placed || options.screen.stretch || options.pointer == PointerKind::Pen || partGiven ||
                         options.autostart || options.atLogin))
        return Refuse(Text{"--show ne va qu'avec --threshold et le port : il montre ce que la tablette envoie, "
                           "sans piloter de pointeur"});
    if (options.screen.stretch &&
        ((!placed && !partGiven) || (options.pointer == PointerKind::Pen && !PenOfThisSystem().placedOnScreen)))
        return Refuse(Text{"--stretch ne va qu'avec --fit, --monitor, --area ou --rotate, et sans --pen"});
    if (placed && options.pointer == PointerKind::Pen && !PenOfThisSystem().placedOnScreen)
        return Refuse(Text{"--fit et --monitor ne vont pas avec --pen : le stylet parle dans les unit\xE9s de la "
                           "tablette, et le bureau le place sur un \xE9" "cran par ses r\xE9glages de tablette (sous "
                           "X : xinput map-to-output)"});
    return OptionsRead::Run;
}

}  // namespace

OptionsRead ReadOptions(int argc, char* argv[], Options& options)
{
    bool areaGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--help") == 0) {
            Say(stdout, HELP, ExampleDeviceName(), Text{HowMonitorsAreNamed()});
            return OptionsRead::Help;
        }
        if (std::strcmp(argument, "--pen") == 0) {
            options.pointer = PointerKind::Pen;
        } else if (std::strcmp(argument, "--find") == 0) {
            options.find = true;
        } else if (std::strcmp(argument, "--all") == 0) {
            options.everyPort = true;
        } else if (std::strcmp(argument, "--autostart") == 0 || std::strcmp(argument, "--at-login") == 0) {
            if (!LoginCommandsHere()) {
                Say(stderr, "tablet-bridge : %s ne sert que sous Windows ; sous Linux, la tablette d\xE9marre "
                            "d'elle-m\xEAme quand son adaptateur est branch\xE9, une fois r\xE9gl\xE9" "e par "
                            "sudo tablet-bridge-autostart (man tablet-bridge-autostart).\n",
                    argument);
                return OptionsRead::Bad;
            }
            if (std::strcmp(argument, "--autostart") == 0)
                options.autostart = true;
            else
                options.atLogin = true;
        } else if (std::strcmp(argument, "--list") == 0) {
            options.listStarts = true;
        } else if (std::strcmp(argument, "--remove") == 0) {
            options.removeStart = true;
        } else if (std::strcmp(argument, "--fit") == 0) {
            options.screen.fit = true;
        } else if (std::strcmp(argument, "--stretch") == 0) {
            options.screen.stretch = true;
        } else if (std::strcmp(argument, "--show") == 0) {
            options.show = true;
        } else if (std::strcmp(argument, "--area") == 0 || std::strcmp(argument, "--rotate") == 0 ||
                   std::strcmp(argument, "--threshold") == 0) {
            if (i + 1 == argc || argv[i + 1][0] == '\0')
                return Bad(Text{"il manque la valeur apr\xE8s"}, argument);
            const char* value = argv[++i];
            TabletPart& part = options.screen.part;
            if (argument[2] == 'a') {
                if (areaGiven)
                    return Bad(Text{"une seule partie de la tablette \xE0 la fois, --area :"}, value);
                if (!ReadArea(value, part))
                    return Bad(Text{"--area prend X0,Y0,X1,Y1 avec 0 <= X0 < X1 <= 10029 et 0 <= Y0 < Y1 <= 7492, "
                                    "pas"}, value);
                part.given = areaGiven = true;
            } else if (argument[2] == 'r') {
                if (part.rotation != 0)
                    return Bad(Text{"un seul angle \xE0 la fois, --rotate :"}, value);
                if (!ReadRotation(value, part.rotation))
                    return Bad(Text{"--rotate prend 90, 180 ou 270, pas"}, value);
                part.given = true;
            } else {
                if (options.thresholdGiven)
                    return Bad(Text{"un seul seuil \xE0 la fois, --threshold :"}, value);
                if (!ReadThreshold(value, options.threshold))
                    return Bad(Text{"--threshold prend un niveau de 0 \xE0 126, pas"}, value);
                options.thresholdGiven = true;
            }
        } else if (std::strcmp(argument, "--monitor") == 0) {
            if (i + 1 == argc || argv[i + 1][0] == '\0')
                return Bad(Text{"il manque le nom de l'\xE9" "cran apr\xE8s"}, argument);
            if (options.screen.szMonitor != nullptr)
                return Bad(Text{"un seul \xE9" "cran \xE0 la fois :"}, argv[i + 1]);
            options.screen.szMonitor = argv[++i];
        } else if (std::strcmp(argument, "--device") == 0) {
            if (i + 1 == argc || argv[i + 1][0] == '\0')
                return Bad(Text{"il manque le chemin du p\xE9riph\xE9rique apr\xE8s"}, argument);
            if (options.szDevice != nullptr || options.numberGiven)
                return Bad(Text{"un seul port \xE0 la fois :"}, argv[i + 1]);
            options.szDevice = argv[++i];
        } else if (std::int32_t nId; ReadNumber(argument, nId)) {
            if (options.szDevice != nullptr || options.numberGiven)
                return Bad(Text{"un seul port \xE0 la fois :"}, argument);
            options.nId = nId;
            options.numberGiven = true;
            options.numberAt = i;
        } else if (argument[0] == '-') {
            return Bad(Text{"option inconnue"}, argument);
        } else {
            return Bad(Text{"ce n'est pas un num\xE9ro de port COM :"}, argument);
        }
    }
    return CheckTogether(argc, argv, options);
}
