#include "serial_port_trouble.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Like the dialogue, these lines are single-byte Latin-1: "\xE9" is "é".
namespace {

// "\\.\COM3" as the user typed it: "COM3".
const char* ShortName(const char* szName)
{
    return std::strncmp(szName, R"(\\.\)", 4) == 0 ? szName + 4 : szName;
}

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

}  // namespace

void SayPortTrouble(PortTrouble trouble, const char* szName, const char* szPath, const char* szOtherPath,
                    int nLockOwner)
{
    const int error = errno;
    const char* name = ShortName(szName);
    switch (trouble) {
    case PortTrouble::NoSuchPort:
        std::fprintf(stderr, "Le port %s n'existe pas : les ports COM sont num\xE9rot\xE9s \xE0 partir de 1.\n", name);
        break;
    case PortTrouble::NoSuchDevice:
        if (szOtherPath != nullptr)
            std::fprintf(stderr,
                         "Port %s : ni %s ni %s n'existe ; v\xE9rifiez le num\xE9ro du port et que la tablette ou "
                         "son adaptateur est branch\xE9.\n",
                         name, szOtherPath, szPath);
        else
            std::fprintf(stderr, "Port %s : %s n'existe pas ; v\xE9rifiez le num\xE9ro du port.\n", name, szPath);
        break;
    case PortTrouble::NothingBehind:
        std::fprintf(stderr,
                     "Port %s : aucune ligne s\xE9rie ne r\xE9pond derri\xE8re %s ; v\xE9rifiez le num\xE9ro du "
                     "port.\n",
                     name, szPath);
        break;
    case PortTrouble::NoRight:
        if (const char* group = GroupOf(szPath))
            std::fprintf(stderr,
                         "Port %s : vous n'avez pas le droit d'ouvrir %s ; ajoutez votre compte au groupe %s "
                         "(sudo adduser %s %s), puis ouvrez une nouvelle session.\n",
                         name, szPath, group, UserName(), group);
        else
            std::fprintf(stderr,
                         "Port %s : vous n'avez pas le droit d'ouvrir %s ; demandez-le \xE0 l'administrateur "
                         "(lecture et \xE9" "criture).\n",
                         name, szPath);
        break;
    case PortTrouble::Busy:
        if (nLockOwner > 0)
            std::fprintf(stderr,
                         "Port %s : %s est d\xE9j\xE0 pris par un autre programme (le processus %d, d'apr\xE8s son "
                         "fichier de verrou).\n",
                         name, szPath, nLockOwner);
        else
            std::fprintf(stderr, "Port %s : %s est d\xE9j\xE0 pris par un autre programme.\n", name, szPath);
        break;
    case PortTrouble::NotASerialLine:
        std::fprintf(stderr, "Port %s : %s n'est pas une ligne s\xE9rie.\n", name, szPath);
        break;
    case PortTrouble::SettingsRefused:
        std::fprintf(stderr,
                     "Port %s : %s refuse les r\xE9glages de la tablette (9600 bit/s, 8 bits, sans parit\xE9, "
                     "1 bit d'arr\xEAt, sans contr\xF4le de flux).\n",
                     name, szPath);
        break;
    case PortTrouble::Other:
        std::fprintf(stderr, "Port %s : %s ne s'ouvre pas (%s).\n", name, szPath, std::strerror(error));
        break;
    }
    std::fflush(stderr);
    errno = error;
}
