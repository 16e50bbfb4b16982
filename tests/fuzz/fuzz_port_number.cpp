// Any bytes typed at the port number prompt.
#include "tablet_bridge.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (std::freopen("/dev/null", "w", stdout) == nullptr)  // the prompts
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string typed(reinterpret_cast<const char*>(data), size);
    std::FILE* input = fmemopen(const_cast<char*>(typed.data()), typed.size(), "r");
    if (size == 0)
        input = std::fopen("/dev/null", "r");  // fmemopen takes no empty buffer
    std::FILE* console = stdin;
    stdin = input;

    std::int32_t nId = 0x5A5A5A5A;
    const bool got = ReadPortNumber(nId);
    stdin = console;
    std::fclose(input);

    // A number given back was typed: its digits stand in the input.
    if (got) {
        const std::string digits = std::to_string(nId < 0 ? -static_cast<std::int64_t>(nId) : nId);
        if (typed.find(digits) == std::string::npos)
            std::abort();
    }
    return 0;
}
