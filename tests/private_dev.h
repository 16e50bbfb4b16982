// A /dev of this test process's own, in a private mount namespace: a small
// tmpfs with the nodes programs need (null, zero, urandom, tty), the real
// pseudo-terminals (pts, ptmx) and shared memory, and nothing else, so that
// a test decides which serial ports there are (links to its pseudo-terminals,
// nodes it makes). The lock folder is a tmpfs of its own too. Programs the
// test starts inherit it; nothing is left on the machine. Needs root; call
// it before any thread is started. The program built with private_dev.cpp
// gets its main() too: every test in such a /dev.
#pragma once

#include <string>

// False, with what failed, when the namespace could not be had.
bool EnterPrivateDevFolder(std::string& failure);
