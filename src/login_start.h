// tablet-bridge --autostart: the start at login of the tablet on COM N,
// recorded with the options the user gave, listed, or taken away. What is
// recorded is the program's own full path, --at-login, those options as they
// were given, and N, each quoted as Windows' command line parser reads it
// back; its name, "tablet-bridge COMn", makes one start per port.
#pragma once

#include "options.h"

// Carries out --autostart [options] N, --autostart --list or --autostart
// --remove N, once ReadOptions has taken the command line: the exit status.
int StartAtLogin(int argc, char* argv[], const Options& options);

// The command line as it is recorded, in `command` (of `size` bytes): false
// when it would be longer than Windows runs at login. Apart for its tests.
bool LoginCommand(const char* program, int argc, char* argv[], const Options& options, char* command,
                  std::size_t size);
