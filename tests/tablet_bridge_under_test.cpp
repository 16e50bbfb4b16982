// The bridge's start-up, loop and report handling, with main renamed so that
// a test can drive the whole run of the program in-process.
#define main TabletBridgeMain
#include "tablet_bridge.cpp"
#undef main

// The program run as a user runs it, without arguments.
int TabletBridgeMain()
{
    char name[] = "tablet-bridge";
    char* argv[] = {name, nullptr};
    return TabletBridgeMain(1, argv);
}
