// The port number typed at the prompt, read as "%d" would read it.
#include "port_number.h"

#include "messages.h"
#include "say.h"
#include "system/process.h"

#include <cstdint>
#include <cstdio>

namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

enum class Entry { Number, NotANumber, EndOfInput };

// Reads a decimal integer as "%d" would: blanks and line ends skipped, an
// optional sign, digits up to the first other character, which is left
// unread. Unlike "%d", a number that does not fit in 32 bits is refused.
Entry ScanDecimal(std::int32_t& nValue)
{
    int c;
    do {
        c = ReadInputByte();
    } while (c != EOF && IsBlank(c));
    if (c == EOF)
        return Entry::EndOfInput;

    const bool negative = (c == '-');
    if (c == '-' || c == '+')
        c = ReadInputByte();

    // Past 2^31 the entry cannot fit any more: the digits are still taken, the value no longer grows.
    constexpr std::int64_t BEYOND_32_BITS = std::int64_t{INT32_MAX} + 1;
    std::int64_t magnitude = 0;
    bool anyDigit = false;
    for (; IsDigit(c); c = ReadInputByte()) {
        anyDigit = true;
        if (magnitude <= BEYOND_32_BITS)
            magnitude = magnitude * 10 + (c - '0');
    }
    if (c != EOF)
        std::ungetc(c, stdin);

    const std::int64_t value = negative ? -magnitude : magnitude;
    if (!anyDigit || value > INT32_MAX || value < INT32_MIN)
        return Entry::NotANumber;
    nValue = static_cast<std::int32_t>(value);
    return Entry::Number;
}

// Drops what is left of the current input line. False at end of input.
bool DiscardLine()
{
    for (int c = ReadInputByte(); c != EOF; c = ReadInputByte())
        if (c == '\n')
            return true;
    return false;
}

}  // namespace

bool ReadPortNumber(std::int32_t& nId)
{
    for (;;) {
        Say(stdout, msg::AskPortNumber);
        switch (ScanDecimal(nId)) {
        case Entry::Number:
            return true;
        case Entry::EndOfInput:
            return false;
        case Entry::NotANumber:
            if (!DiscardLine())
                return false;
            // "COM3" or "com 3" is what a new user types; the prompt alone
            // would not say why it comes again. Said on standard error, so
            // that the dialogue's bytes stay as they always were.
            Say(stderr, msg::NotANumberTypeItAlone);
            break;
        }
    }
}
