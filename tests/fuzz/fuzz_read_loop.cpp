// The whole program fed any stream through the fake system: the port
// number 1 typed, then reads as the input says. Each read takes one control
// byte (low 3 bits: how many bytes it delivers, 0 to 7; bit 3: the read
// fails, the line going away and coming back at once) and then those bytes.
#include "fake_system.h"
#include "pointer_actions.h"
#include "pointer_invariants.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int TabletBridgeMain();

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LetGo();  // nothing held from the last input
    fake::Reset();
    fake::g_system.recordText = false;
    for (std::size_t at = 0; at < size;) {
        const std::uint8_t control = data[at++];
        fake::Read read;
        read.result = (control & 0x08) == 0;
        for (int n = control & 0x07; n > 0 && at < size; --n)
            read.bytes.push_back(data[at++]);
        fake::g_system.reads.push_back(read);
    }

    static char typed[] = "1\n";
    std::FILE* input = fmemopen(typed, 2, "r");
    std::FILE* console = stdin;
    stdin = input;
    try {
        TabletBridgeMain();
        std::abort();  // the loop has no way out but the end of the scripted reads
    } catch (const fake::ReadsExhausted&) {
    }
    stdin = console;
    std::fclose(input);

    CheckPointerCalls(fake::g_system.pointer, 0, true);
    // Only (100, 100) may come before the first read.
    if (fake::g_system.pointer.empty() || fake::g_system.pointer[0].x != 100 ||
        fake::g_system.pointer[0].y != 100)
        std::abort();
    return 0;
}
