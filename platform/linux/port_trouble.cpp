#include "port_trouble.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// "\xE9" is "é", "\xE8" "è", "\xE0" "à", "\xEA" "ê", "\xF4" "ô".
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

// Why an open failed, in French, for the errors the others do not cover.
const char* Reason(int error, char* szOther, std::size_t nSize)
{
    switch (error) {
    case ELOOP: return "trop de liens symboliques \xE0 suivre";
    case ENAMETOOLONG: return "nom trop long";
    case ENOTDIR: return "un \xE9l\xE9ment du chemin n'est pas un dossier";
    case EROFS: return "syst\xE8me de fichiers en lecture seule";
    case EMFILE:
    case ENFILE: return "trop de fichiers ouverts";
    case ENOMEM: return "m\xE9moire insuffisante";
    case EAGAIN: return "ressource momentan\xE9ment indisponible";
    case EINTR: return "ouverture interrompue";
    case ETXTBSY: return "fichier occup\xE9";
    case EOVERFLOW: return "fichier trop grand";
    default:
        std::snprintf(szOther, nSize, "erreur syst\xE8me %d", error);
        return szOther;
    }
}

}  // namespace

void SayPortTrouble(PortTrouble trouble, const char* szPort, bool byPath, const char* szPath, const char* szOther,
                    int nLockOwner, int nError)
{
    const char* n = szPort;
    switch (trouble) {
    case PortTrouble::NoSuchPort:
        std::fprintf(stderr, "Le port %s n'existe pas : les ports COM sont num\xE9rot\xE9s \xE0 partir de 1.\n", n);
        break;
    case PortTrouble::NoSuchDevice:
        if (szOther != nullptr)
            std::fprintf(stderr,
                         "Port %s : ni %s ni %s n'existe ; v\xE9rifiez le num\xE9ro du port et que la tablette ou "
                         "son adaptateur est branch\xE9.\n",
                         n, szOther, szPath);
        else if (byPath)
            std::fprintf(stderr,
                         "Port %s : %s n'existe pas ; v\xE9rifiez le chemin donn\xE9 apr\xE8s --device et que la "
                         "tablette ou son adaptateur est branch\xE9.\n",
                         n, szPath);
        else
            std::fprintf(stderr, "Port %s : %s n'existe pas ; v\xE9rifiez le num\xE9ro du port.\n", n, szPath);
        break;
    case PortTrouble::LinkLeadsNowhere:
        std::fprintf(stderr,
                     "Port %s : le lien %s ne m\xE8ne nulle part (il d\xE9signe %s) ; l'adaptateur de la tablette "
                     "est-il d\xE9" "branch\xE9 ?\n",
                     n, szPath, szOther);
        break;
    case PortTrouble::NothingBehind:
        std::fprintf(stderr, "Port %s : aucune ligne s\xE9rie ne r\xE9pond derri\xE8re %s ; v\xE9rifiez %s.\n", n,
                     szPath, byPath ? "le chemin donn\xE9 apr\xE8s --device" : "le num\xE9ro du port");
        break;
    case PortTrouble::NoRight:
        if (const char* group = GroupOf(szPath))
            std::fprintf(stderr,
                         "Port %s : vous n'avez pas le droit d'ouvrir %s ; ajoutez votre compte au groupe %s "
                         "(sudo adduser %s %s), puis ouvrez une nouvelle session.\n",
                         n, szPath, group, UserName(), group);
        else
            std::fprintf(stderr,
                         "Port %s : vous n'avez pas le droit d'ouvrir %s ; demandez-le \xE0 l'administrateur "
                         "(lecture et \xE9" "criture).\n",
                         n, szPath);
        break;
    case PortTrouble::Busy:
        if (nLockOwner > 0)
            std::fprintf(stderr,
                         "Port %s : %s est d\xE9j\xE0 pris par un autre programme (le processus %d, d'apr\xE8s son "
                         "fichier de verrou).\n",
                         n, szPath, nLockOwner);
        else
            std::fprintf(stderr, "Port %s : %s est d\xE9j\xE0 pris par un autre programme.\n", n, szPath);
        break;
    case PortTrouble::NotASerialLine:
        std::fprintf(stderr, "Port %s : %s n'est pas une ligne s\xE9rie.\n", n, szPath);
        break;
    case PortTrouble::SettingsRefused:
        std::fprintf(stderr,
                     "Port %s : %s refuse les r\xE9glages de la tablette (9600 bit/s, 8 bits, sans parit\xE9, "
                     "1 bit d'arr\xEAt, sans contr\xF4le de flux).\n",
                     n, szPath);
        break;
    case PortTrouble::NotTheSameLine: {
        // A link can be pointed anew, and the program follows it; a name that is no link cannot.
        const bool link = szOther != nullptr;
        std::fprintf(stderr,
                     "Port %s : %s \xE9tait un pseudo-terminal, qui ne revient pas ; celui qui porte son nom "
                     "maintenant est une autre ligne, laiss\xE9" "e \xE0 son propri\xE9taire. %s%s%s la nouvelle ligne "
                     "de la tablette.\n",
                     n, szPath, link ? "Faites pointer " : "Arr\xEAtez le programme et relancez-le avec",
                     link ? szOther : "", link ? " vers" : "");
        break;
    }
    case PortTrouble::Other: {
        char szReason[48];
        std::fprintf(stderr, "Port %s : %s ne s'ouvre pas (%s).\n", n, szPath,
                     Reason(nError, szReason, sizeof szReason));
        break;
    }
    }
    std::fflush(stderr);
}

void SayStaleLockKept(const char* szPort, const char* szLockFile, int nOwner)
{
    char szNames[64] = "ne nomme aucun processus en vie";
    if (nOwner > 0)
        std::snprintf(szNames, sizeof szNames, "est celui du processus %d, qui n'existe plus", nOwner);
    std::fprintf(stderr,
                 "Port %s : le fichier de verrou %s %s, et ce compte ne peut pas le remplacer : le port est ouvert "
                 "sans fichier de verrou. Retirez ce fichier (sudo rm %s) pour que les autres programmes s\xE9rie "
                 "voient le port pris.\n",
                 szPort, szLockFile, szNames, szLockFile);
    std::fflush(stderr);
}

void SayPortOpened(const char* szPort, const char* szPath, const char* szDevice, bool again)
{
    const bool otherName = std::strcmp(szPath, szDevice) != 0;
    std::fprintf(stderr, "Port %s : %s %s%s%s%s.\n", szPort, szPath,
                 again ? "est de retour, ouvert de nouveau" : "est ouvert", otherName ? " (" : "",
                 otherName ? szDevice : "", otherName ? ")" : "");
    std::fflush(stderr);
}
