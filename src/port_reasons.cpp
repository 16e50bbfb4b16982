// The words of the port's reasons: "\xE9" is "é", "\xE8" "è", "\xE0" "à",
// "\xEA" "ê", "\xF4" "ô", "\xF9" "ù".
#include "port_reasons.h"

#include "say.h"

#include <cstdio>
#include <cstring>

namespace {

// The words of a failure that has none of its own; null when the system's
// number is all there is to say.
const char* Words(TroubleCause cause)
{
    switch (cause) {
    case TroubleCause::TooManyLinks: return Text{"trop de liens symboliques \xE0 suivre"}.sz;
    case TroubleCause::NameTooLong: return Text{"nom trop long"}.sz;
    case TroubleCause::NotAFolder: return Text{"un \xE9l\xE9ment du chemin n'est pas un dossier"}.sz;
    case TroubleCause::ReadOnly: return Text{"syst\xE8me de fichiers en lecture seule"}.sz;
    case TroubleCause::TooManyFiles: return Text{"trop de fichiers ouverts"}.sz;
    case TroubleCause::NoMemory: return Text{"m\xE9moire insuffisante"}.sz;
    case TroubleCause::Unavailable: return Text{"ressource momentan\xE9ment indisponible"}.sz;
    case TroubleCause::Interrupted: return Text{"ouverture interrompue"}.sz;
    case TroubleCause::FileBusy: return Text{"fichier occup\xE9"}.sz;
    case TroubleCause::TooLarge: return Text{"fichier trop grand"}.sz;
    default: return nullptr;
    }
}

void SayLockReason(const PortReason& r, const char* n)
{
    switch (r.what) {
    case PortTrouble::LockNotObeyed:
        if (r.cause == TroubleCause::OwnerCannotOpen)
            Say(stderr,
                "Port %s : le fichier de verrou %s n'est pas respect\xE9 : il est \xE0 l'utilisateur %s, qui n'a pas "
                "le droit d'ouvrir %s.\n",
                n, r.szPath, r.szUser, r.szOther);
        else
            Say(stderr,
                "Port %s : le fichier de verrou %s n'est pas respect\xE9 : il est \xE0 l'utilisateur %s, mais le "
                "processus %d qu'il nomme n'est pas l'un des siens.\n",
                n, r.szPath, r.szUser, r.number);
        break;
    case PortTrouble::LockNotObeyedKept:
        // A lock naming a live process is never removed nor replaced.
        Say(stderr,
            "Port %s : le fichier de verrou %s nomme un processus en vie : il est laiss\xE9 en place, et le port est "
            "ouvert sans fichier de verrou.\n",
            n, r.szPath);
        break;
    case PortTrouble::StaleLockKept:
        if (r.number > 0)
            Say(stderr,
                "Port %s : le fichier de verrou %s est celui du processus %d, qui n'existe plus, et ce compte ne peut "
                "pas le remplacer : le port est ouvert sans fichier de verrou. Retirez ce fichier (sudo rm %s) pour "
                "que les autres programmes s\xE9rie voient le port pris.\n",
                n, r.szPath, r.number, ShellWord{r.szPath});
        else
            Say(stderr,
                "Port %s : le fichier de verrou %s ne nomme aucun processus en vie, et ce compte ne peut pas le "
                "remplacer : le port est ouvert sans fichier de verrou. Retirez ce fichier (sudo rm %s) pour que les "
                "autres programmes s\xE9rie voient le port pris.\n",
                n, r.szPath, ShellWord{r.szPath});
        break;
    default:
        break;
    }
}

}  // namespace

void SayPortReason(const PortReason& r, const char* szPort, bool byPath, bool again)
{
    const char* n = szPort;
    const char* szPath = r.szPath;
    switch (r.what) {
    case PortTrouble::None:
    case PortTrouble::LockTakenOver:  // the finder's to say; the port says nothing of a lock it rightly took
        break;
    case PortTrouble::NoSuchPort:
        Say(stderr, "Le port %s n'existe pas : les ports COM sont num\xE9rot\xE9s \xE0 partir de 1.\n", n);
        break;
    case PortTrouble::NoSuchDevice:
        if (r.szOther[0] != '\0')
            Say(stderr,
                "Port %s : ni %s ni %s n'existe ; v\xE9rifiez le num\xE9ro du port et que la tablette ou son "
                "adaptateur est branch\xE9.\n",
                n, r.szOther, szPath);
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
            n, szPath, r.szOther);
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
        if (r.szGroup[0] != '\0')
            Say(stderr,
                "Port %s : vous n'avez pas le droit d'ouvrir %s ; ajoutez votre compte au groupe %s (sudo adduser %s "
                "%s), puis ouvrez une nouvelle session.\n",
                n, szPath, r.szGroup, ShellWord{r.szUser[0] != '\0' ? r.szUser : "$USER"}, ShellWord{r.szGroup});
        else
            Say(stderr,
                "Port %s : vous n'avez pas le droit d'ouvrir %s ; demandez-le \xE0 l'administrateur (lecture et "
                "\xE9" "criture).\n",
                n, szPath);
        break;
    case PortTrouble::Busy:
        if (r.number > 0)
            Say(stderr,
                "Port %s : %s est d\xE9j\xE0 pris par un autre programme (le processus %d, d'apr\xE8s son fichier de "
                "verrou).\n",
                n, szPath, r.number);
        else
            Say(stderr, "Port %s : %s est d\xE9j\xE0 pris par un autre programme.\n", n, szPath);
        break;
    case PortTrouble::OpenBy:
        Say(stderr, "Port %s : %s est d\xE9j\xE0 pris par un autre programme : le processus %d (%s) l'a ouvert.\n", n,
            szPath, r.number, r.szCommand);
        break;
    case PortTrouble::HeldExclusive:
        Say(stderr, "Port %s : %s est d\xE9j\xE0 pris par un autre programme, qui le tient pour lui seul.\n", n,
            szPath);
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
        if (r.szOther[0] != '\0')
            Say(stderr,
                "Port %s : %s \xE9tait un pseudo-terminal, qui ne revient pas ; celui qui porte son nom maintenant est "
                "une autre ligne, laiss\xE9" "e \xE0 son propri\xE9taire. Faites pointer %s vers la nouvelle ligne de "
                "la tablette.\n",
                n, szPath, r.szOther);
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
    case PortTrouble::Console:
        Say(stderr,
            "Port %s : %s est la console du syst\xE8me (le noyau y \xE9" "crit ses messages), pas la ligne d'une "
            "tablette ; il est laiss\xE9 tel quel.\n",
            n, szPath);
        break;
    case PortTrouble::Modem:
        Say(stderr, "Port %s : %s est un modem, pas un port s\xE9rie ordinaire ; il est laiss\xE9 tel quel.\n", n,
            szPath);
        break;
    case PortTrouble::PathTooLong:
        // szPort is the path's short form: its first and last bytes.
        Say(stderr,
            "Port %s : le chemin donn\xE9 apr\xE8s --device est trop long (%d octets ; le syst\xE8me n'en accepte que "
            "%d).\n",
            n, r.number, r.limit);
        break;
    case PortTrouble::LeadsTooFar:
        Say(stderr,
            "Port %s : %s m\xE8ne, par ses liens, \xE0 un chemin trop long (le syst\xE8me n'en accepte que %d "
            "octets).\n",
            n, szPath, r.limit);
        break;
    case PortTrouble::Other:
        if (const char* words = Words(r.cause))
            Say(stderr, "Port %s : %s ne s'ouvre pas (%s).\n", n, szPath, Text{words});
        else
            Say(stderr, "Port %s : %s ne s'ouvre pas (erreur syst\xE8me %d).\n", n, szPath, r.error);
        break;
    case PortTrouble::Opened: {
        const bool otherName = r.szOther[0] != '\0' && std::strcmp(szPath, r.szOther) != 0;
        if (again && otherName)
            Say(stderr, "Port %s : %s est de retour, ouvert de nouveau (%s).\n", n, szPath, r.szOther);
        else if (again)
            Say(stderr, "Port %s : %s est de retour, ouvert de nouveau.\n", n, szPath);
        else if (otherName)
            Say(stderr, "Port %s : %s est ouvert (%s).\n", n, szPath, r.szOther);
        else
            Say(stderr, "Port %s : %s est ouvert.\n", n, szPath);
        break;
    }
    case PortTrouble::ConsoleOpened:
        Say(stderr,
            "Port %s : %s est la console du syst\xE8me (le noyau y \xE9" "crit ses messages), pas la ligne d'une "
            "tablette ; il est ouvert tout de m\xEAme, puisque c'est ce port qui est demand\xE9.\n",
            n, szPath);
        break;
    case PortTrouble::LockNotObeyed:
    case PortTrouble::LockNotObeyedKept:
    case PortTrouble::StaleLockKept:
        SayLockReason(r, n);
        break;
    }
}
