// The program's French texts as the tests write them (Latin-1, "\xE9" for
// "é", as in the program's sources) against what the Linux program writes
// in the tests' UTF-8 locale (CTest runs every test with LC_ALL=C.UTF-8).
#pragma once

#include <cstdio>
#include <string>

// Latin-1 text in UTF-8.
inline std::string Utf8(const std::string& latin1)
{
    std::string text;
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// UTF-8 text read back as Latin-1, strictly: anything but UTF-8 for a
// Latin-1 character becomes a visible "<bad byte xx>", so that a comparison
// with the expected Latin-1 text fails on it.
inline std::string Latin1(const std::string& utf8)
{
    std::string text;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if (byte < 0x80) {
            text += utf8[i];
        } else if ((byte == 0xC2 || byte == 0xC3) && (next & 0xC0) == 0x80) {
            text += static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F));
            ++i;
        } else {
            char bad[20];
            std::snprintf(bad, sizeof bad, "<bad byte %02x>", byte);
            text += bad;
        }
    }
    return text;
}
