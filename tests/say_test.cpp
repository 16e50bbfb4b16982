// What the program says, as the user's terminal or journal gets it: its
// Latin-1 texts in the user's encoding, names from outside shown without
// anything that could act on the terminal.
#include "console_capture.h"
#include "fake_system.h"
#include "say.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

template <class... A>
std::string Said(TextEncoding encoding, const Message<A...>& message, std::type_identity_t<A>... args)
{
    fake::Reset();
    fake::g_system.encoding = encoding;
    return RunWithStandardError([&] { Say(stderr, message, args...); });
}

// The test's own messages and texts, written as the catalogue's are.
constexpr Message<Text> SUMMER_AT{"\xE9t\xE9 \xE0 %s\r\n"};
constexpr Message<> SUMMER{"\xC9t\xE9"};
constexpr Message<> ALREADY{"d\xE9j\xE0"};
constexpr Message<Text, const char*> QUOTED_AT{"\xAB %s \xBB \xE0 %s"};
constexpr Message<Number, Number, Number, Number> NUMBERS{"%d %d %d %d%%"};
constexpr Message<const char*> BRACKETED{"[%s]"};
constexpr Message<ShellWord> REMOVE{"rm %s"};

// The program's own Latin-1 text reaches a UTF-8 terminal as UTF-8, a
// Latin-1 one untouched, line ends as written; its own texts put in (Text)
// are converted, names from outside are not.
TEST(Say, WritesTheProgramsTextsInTheUsersEncoding)
{
    EXPECT_EQ(Said(TextEncoding::Latin1, SUMMER_AT, SUMMER), "\xE9t\xE9 \xE0 \xC9t\xE9\r\n");
    EXPECT_EQ(Said(TextEncoding::Utf8, SUMMER_AT, SUMMER),
              "\xC3\xA9t\xC3\xA9 \xC3\xA0 \xC3\x89t\xC3\xA9\r\n");
    EXPECT_EQ(Said(TextEncoding::Utf8, QUOTED_AT, ALREADY, "x"),
              "\xC2\xAB d\xC3\xA9j\xC3\xA0 \xC2\xBB \xC3\xA0 x");
    EXPECT_EQ(Said(TextEncoding::Utf8, NUMBERS, 0, -7, INT_MIN, 2147483647u), "0 -7 -2147483648 2147483647%");
}

// A name is shown as it is, but for what could forge a line or drive the
// terminal, whatever the encoding.
TEST(Say, ShowsNamesWithTheirControlBytesEscaped)
{
    const struct {
        const char* what;
        TextEncoding encoding;
        std::string name;
        std::string shown;
    } CASES[] = {
        {"escape sequence", TextEncoding::Utf8, "/dev/\x1b[2J", "/dev/\\x1b[2J"},
        {"a forged line", TextEncoding::Latin1, "x\nPort COM1 : /dev/ttyS0 est ouvert.",
         "x\\x0aPort COM1 : /dev/ttyS0 est ouvert."},
        {"carriage return, tab, delete", TextEncoding::Utf8, "a\rb\tc\x7f", "a\\x0db\\x09c\\x7f"},
        {"UTF-8 letters", TextEncoding::Utf8, "/dev/serial/by-id/usb-Caf\xC3\xA9", "/dev/serial/by-id/usb-Caf\xC3\xA9"},
        {"a stray byte in UTF-8", TextEncoding::Utf8, "a\xE9z", "a\\xe9z"},
        {"a cut-off sequence", TextEncoding::Utf8, "a\xE2\x82", "a\\xe2\\x82"},
        {"a C1 control in UTF-8", TextEncoding::Utf8, "a\xC2\x9B" "2J", "a\\xc2\\x9b2J"},
        {"a C1 control in Latin-1", TextEncoding::Latin1, "a\x9B" "2J", "a\\x9b2J"},
        {"Latin-1 letters", TextEncoding::Latin1, "caf\xE9", "caf\xE9"},
        {"longer than one piece", TextEncoding::Utf8, std::string(5000, 'a') + "\x1b", std::string(5000, 'a') + "\\x1b"},
    };
    for (const auto& c : CASES)
        EXPECT_EQ(Said(c.encoding, BRACKETED, c.name.c_str()), "[" + c.shown + "]") << c.what;
}

// A name that is one word of a command to paste stays one word, and only
// that, in a shell: quoted when it holds anything but the plain bytes,
// escaped as any name is. The quoted words are checked by a real shell too.
TEST(Say, QuotesAWordOfACommandWhenTheShellWouldReadItOtherwise)
{
    const struct {
        const char* what;
        std::string word;
        std::string shown;
    } CASES[] = {
        {"plain", "/dev/serial/by-id/usb-X_Y-if00-port0", "/dev/serial/by-id/usb-X_Y-if00-port0"},
        {"every plain sign", "a_b./c:d@e+f=g,h-9", "a_b./c:d@e+f=g,h-9"},
        {"a command after it", "/dev/x;reboot", "'/dev/x;reboot'"},
        {"a command inside it", "/dev/$(reboot)", "'/dev/$(reboot)'"},
        {"a space", "/dev/my port", "'/dev/my port'"},
        {"a quote", "/dev/it's", "'/dev/it'\\''s'"},
        {"quotes only", "''", "''\\'''\\'''"},
        {"a pattern", "/dev/tty*", "'/dev/tty*'"},
        {"a home folder", "~root", "'~root'"},
        {"empty", "", "''"},
        {"a control byte, still escaped", "/dev/\x1b[2J", "'/dev/\\x1b[2J'"},
        {"a C1 control, still escaped", "/dev/\xC2\x9B" "2J", "'/dev/\\xc2\\x9b2J'"},
        {"UTF-8 letters", "/dev/caf\xC3\xA9", "'/dev/caf\xC3\xA9'"},
    };
    for (const auto& c : CASES) {
        const std::string said = Said(TextEncoding::Utf8, REMOVE, ShellWord{c.word.c_str()});
        EXPECT_EQ(said, "rm " + c.shown) << c.what;
        if (c.word.find_first_of("\x1b\xC2") != std::string::npos)
            continue;  // what is shown is no longer the name itself
        // The shell reads the word back as the name, whole.
        const std::string command = "printf '%s|' " + said.substr(3) + " >" + ::testing::TempDir() + "word";
        ASSERT_EQ(std::system(command.c_str()), 0) << c.what;
        std::FILE* file = std::fopen((::testing::TempDir() + "word").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        char back[256] = {};
        const std::size_t count = std::fread(back, 1, sizeof back - 1, file);
        std::fclose(file);
        EXPECT_EQ(std::string(back, count), c.word + "|") << c.what;
    }
}

}  // namespace
