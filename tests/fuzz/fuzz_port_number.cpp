// Any bytes typed at the port number prompt: the number the entry gives back
// must be exactly the one a plain reading of the whole text finds.
#include "port_number.h"

#include <climits>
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

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// What the entry must give, worked out on the whole text at once: the first
// entry that is a sign and digits fitting in 32 bits, where an entry that is
// not drops the rest of its line. False when the text ends before one.
bool ExpectedNumber(const std::string& typed, std::int64_t& number)
{
    std::size_t at = 0;
    for (;;) {
        while (at < typed.size() && IsBlank(typed[at]))
            ++at;
        if (at == typed.size())
            return false;
        const bool negative = typed[at] == '-';
        if (typed[at] == '-' || typed[at] == '+')
            ++at;
        const std::size_t digits = at;
        while (at < typed.size() && IsDigit(typed[at]))
            ++at;
        std::size_t first = digits;
        while (first + 1 < at && typed[first] == '0')
            ++first;  // leading zeros add nothing
        if (at > digits && at - first <= 10) {
            number = std::stoll(typed.substr(first, at - first)) * (negative ? -1 : 1);
            if (number >= INT32_MIN && number <= INT32_MAX)
                return true;
        }
        const std::size_t lineEnd = typed.find('\n', at);
        if (lineEnd == std::string::npos)
            return false;
        at = lineEnd + 1;
    }
}

}  // namespace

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

    std::int64_t expected = 0;
    const bool expectedAny = ExpectedNumber(typed, expected);
    if (got != expectedAny || (got && nId != expected)) {
        std::fprintf(stderr, "entry gave %s %d, expected %s %lld\n", got ? "the number" : "no number",
                     static_cast<int>(nId), expectedAny ? "the number" : "no number",
                     static_cast<long long>(expected));
        std::abort();
    }
    return 0;
}
