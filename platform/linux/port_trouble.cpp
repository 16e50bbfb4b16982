#include "port_trouble.h"

#include "say.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// "\xE9" is "é", "\xE8" "è", "\xE0" "à", "\xEA" "ê", "\xF4" "ô", "\xF9" "ù".
namespace {

// The group that may open the device, when it is not root's alone.
const char* GroupOf(const char* szPath)
{
    struct stat status;
    if (stat(szPath, &status) != 0 || (status.st_mode & S_IRWXG) != (S_IRGRP | S_IWGRP) || status.st_gid == 0)
        return nullptr;
    const group* g = getgrgid(status.st_gid);
    return g != nullptr ? g->gr_name : nullptr;
}

const char* UserName()
{
    const passwd* user = getpwuid(getuid());
    return user != nullptr ? user->pw_name : "$USER";
}

// Why an open failed, in French, for the errors the others do not cover;
// null for one that has no words of its own (its number is said).
const char* Reason(int error)
{
    switch (error) {
    case ELOOP: return Text{"trop de liens symboliques \xE0 suivre"}.sz;
    case ENAMETOOLONG: return Text{"nom trop long"}.sz;
    case ENOTDIR: return Text{"un \xE9l\xE9ment du chemin n'est pas un dossier"}.sz;
    case EROFS: return Text{"syst\xE8me de fichiers en lecture seule"}.sz;
    case EMFILE:
    case ENFILE: return Text{"trop de fichiers ouverts"}.sz;
    case ENOMEM: return Text{"m\xE9moire insuffisante"}.sz;
    case EAGAIN: return Text{"ressource momentan\xE9ment indisponible"}.sz;
    case EINTR: return Text{"ouverture interrompue"}.sz;
    case ETXTBSY: return Text{"fichier occup\xE9"}.sz;
    case EOVERFLOW: return Text{"fichier trop grand"}.sz;
    default: return nullptr;
    }
}

}  // namespace

void SayPortTrouble(PortTrouble trouble, const char* szPort, bool byPath, const char* szPath, const char* szOther,
                    int nNumber, int nError)
{
    const char* n = szPort;
    switch (trouble) {
    case PortTrouble::NoSuchPort:
        Say(stderr, "Le port %s n'existe pas : les ports COM sont num\xE9rot\xE9s \xE0 partir de 1.\n", n);
        break;
    case PortTrouble::NoSuchDevice:
        if (szOther != nullptr)
            Say(stderr,
                "Port %s : ni %s ni %s n'existe ; v\xE9rifiez le num\xE9ro du port et que la tablette ou son "
                "adaptateur est branch\xE9.\n",
                n, szOther, szPath);
        else if (byPath)
            Say(stderr,
                "Port %s : %s n'existe pas ; v\xE9rifiez le chemin donn\xE9 apr\xE8s --device et que la tablette ou "
                "son adaptateur est branch\xE9.\n",
                n, szPath);
        else
            Say(stderr, "Port %s : %s n'existe pas ; v\xE9rifiez le num\xE9ro du port.\n", n, szPath);
        break;
    case PortTrouble::LinkLeadsNowhere:
        Say(stderr,
            "Port %s : le lien %s ne m\xE8ne nulle part (il d\xE9signe %s) ; l'adaptateur de la tablette est-il "
            "d\xE9" "branch\xE9 ?\n",
            n, szPath, szOther);
        break;
    case PortTrouble::NothingBehind:
        if (byPath)
            Say(stderr,
                "Port %s : aucune ligne s\xE9rie ne r\xE9pond derri\xE8re %s ; v\xE9rifiez le chemin donn\xE9 apr\xE8s "
                "--device.\n",
                n, szPath);
        else
            Say(stderr,
                "Port %s : aucune ligne s\xE9rie ne r\xE9pond derri\xE8re %s ; v\xE9rifiez le num\xE9ro du port.\n", n,
                szPath);
        break;
    case PortTrouble::NoRight:
        if (const char* group = GroupOf(szPath))
            Say(stderr,
                "Port %s : vous n'avez pas le droit d'ouvrir %s ; ajoutez votre compte au groupe %s (sudo adduser %s "
                "%s), puis ouvrez une nouvelle session.\n",
                n, szPath, group, ShellWord{UserName()}, ShellWord{group});
        else
            Say(stderr,
                "Port %s : vous n'avez pas le droit d'ouvrir %s ; demandez-le \xE0 l'administrateur (lecture et "
                "\xE9" "criture).\n",
                n, szPath);
        break;
    case PortTrouble::Busy:
        if (nNumber > 0)
            Say(stderr,
                "Port %s : %s est d\xE9j\xE0 pris par un autre programme (le processus %d, d'apr\xE8s son fichier de "
                "verrou).\n",
                n, szPath, nNumber);
        else
            Say(stderr, "Port %s : %s est d\xE9j\xE0 pris par un autre programme.\n", n, szPath);
        break;
    case PortTrouble::NotASerialLine:
        Say(stderr, "Port %s : %s n'est pas une ligne s\xE9rie.\n", n, szPath);
        break;
    case PortTrouble::SettingsRefused:
        Say(stderr,
            "Port %s : %s refuse les r\xE9glages de la tablette (9600 bit/s, 8 bits, sans parit\xE9, 1 bit d'arr\xEAt, "
            "sans contr\xF4le de flux).\n",
            n, szPath);
        break;
    case PortTrouble::NotTheSameLine:
        // A link can be pointed anew, and the program follows it; a name that is no link cannot.
        if (szOther != nullptr)
            Say(stderr,
                "Port %s : %s \xE9tait un pseudo-terminal, qui ne revient pas ; celui qui porte son nom maintenant est "
                "une autre ligne, laiss\xE9" "e \xE0 son propri\xE9taire. Faites pointer %s vers la nouvelle ligne de "
                "la tablette.\n",
                n, szPath, szOther);
        else
            Say(stderr,
                "Port %s : %s \xE9tait un pseudo-terminal, qui ne revient pas ; celui qui porte son nom maintenant est "
                "une autre ligne, laiss\xE9" "e \xE0 son propri\xE9taire. Arr\xEAtez le programme et relancez-le avec "
                "la nouvelle ligne de la tablette.\n",
                n, szPath);
        break;
    case PortTrouble::OwnTerminal:
        Say(stderr,
            "Port %s : %s est le terminal o\xF9 tourne ce programme, pas la ligne d'une tablette ; il est laiss\xE9 tel "
            "quel.\n",
            n, szPath);
        break;
    case PortTrouble::PathTooLong:
        // szPort is the path's short form: its first and last bytes.
        Say(stderr,
            "Port %s : le chemin donn\xE9 apr\xE8s --device est trop long (%d octets ; le syst\xE8me n'en accepte que "
            "%d).\n",
            n, nNumber, PATH_MAX - 1);
        break;
    case PortTrouble::LeadsTooFar:
        Say(stderr,
            "Port %s : %s m\xE8ne, par ses liens, \xE0 un chemin trop long (le syst\xE8me n'en accepte que %d "
            "octets).\n",
            n, szPath, PATH_MAX - 1);
        break;
    case PortTrouble::Other: {
        if (const char* reason = Reason(nError))
            Say(stderr, "Port %s : %s ne s'ouvre pas (%s).\n", n, szPath, Text{reason});
        else
            Say(stderr, "Port %s : %s ne s'ouvre pas (erreur syst\xE8me %d).\n", n, szPath, nError);
        break;
    }
    }
}

void SayStaleLockKept(const char* szPort, const char* szLockFile, int nOwner)
{
    if (nOwner > 0)
        Say(stderr,
            "Port %s : le fichier de verrou %s est celui du processus %d, qui n'existe plus, et ce compte ne peut pas "
            "le remplacer : le port est ouvert sans fichier de verrou. Retirez ce fichier (sudo rm %s) pour que les "
            "autres programmes s\xE9rie voient le port pris.\n",
            szPort, szLockFile, nOwner, ShellWord{szLockFile});
    else
        Say(stderr,
            "Port %s : le fichier de verrou %s ne nomme aucun processus en vie, et ce compte ne peut pas le "
            "remplacer : le port est ouvert sans fichier de verrou. Retirez ce fichier (sudo rm %s) pour que les "
            "autres programmes s\xE9rie voient le port pris.\n",
            szPort, szLockFile, ShellWord{szLockFile});
}

void SayLockNotObeyed(const char* szPort, const char* szLockFile, const FoundLock& found, const char* szDevice)
{
    const passwd* account = getpwuid(found.owner);
    char szNumber[16];
    std::snprintf(szNumber, sizeof szNumber, "%u", static_cast<unsigned>(found.owner));
    const char* user = account != nullptr ? account->pw_name : szNumber;
    if (found.notObeyed == NotObeyed::OwnerCannotOpen)
        Say(stderr,
            "Port %s : le fichier de verrou %s n'est pas respect\xE9 : il est \xE0 l'utilisateur %s, qui n'a pas le "
            "droit d'ouvrir %s.\n",
            szPort, szLockFile, user, szDevice);
    else
        Say(stderr,
            "Port %s : le fichier de verrou %s n'est pas respect\xE9 : il est \xE0 l'utilisateur %s, mais le processus "
            "%d qu'il nomme n'est pas l'un des siens.\n",
            szPort, szLockFile, user, static_cast<int>(found.pid));
}

void SayLockNotObeyedKept(const char* szPort, const char* szLockFile)
{
    Say(stderr,
        "Port %s : ce compte ne peut pas remplacer le fichier de verrou %s : le port est ouvert sans fichier de "
        "verrou. Retirez ce fichier (sudo rm %s) pour que les autres programmes s\xE9rie voient le port pris.\n",
        szPort, szLockFile, ShellWord{szLockFile});
}

void SayConsole(const char* szPort, const char* szPath)
{
    Say(stderr,
        "Port %s : %s est la console du syst\xE8me (le noyau y \xE9" "crit ses messages), pas la ligne d'une "
        "tablette ; il est ouvert tout de m\xEAme, puisque c'est ce port qui est demand\xE9.\n",
        szPort, szPath);
}

void SayPortOpened(const char* szPort, const char* szPath, const char* szDevice, bool again)
{
    const bool otherName = std::strcmp(szPath, szDevice) != 0;
    if (again && otherName)
        Say(stderr, "Port %s : %s est de retour, ouvert de nouveau (%s).\n", szPort, szPath, szDevice);
    else if (again)
        Say(stderr, "Port %s : %s est de retour, ouvert de nouveau.\n", szPort, szPath);
    else if (otherName)
        Say(stderr, "Port %s : %s est ouvert (%s).\n", szPort, szPath, szDevice);
    else
        Say(stderr, "Port %s : %s est ouvert.\n", szPort, szPath);
}
