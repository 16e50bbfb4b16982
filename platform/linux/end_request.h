// Inside the Linux system: the descriptor that the program's waits watch
// beside what they wait for. It becomes readable when an end of the program
// is asked for, and stays so; -1 (which poll passes over) until
// WatchForEndRequests.
#pragma once

int EndRequestDescriptor();
