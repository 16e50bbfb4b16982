// What the program says, on standard output (the dialogue) or standard
// error, goes through Say. The program's texts are written here as Latin-1
// bytes ("\xE9" is "é"), the bytes the Windows program has always written;
// Say writes them in the user's encoding (UserTextEncoding: Latin-1, or
// UTF-8 on most Linux systems and in the journal), and flushes them.
//
// The format takes %d for a number and %s for a name that comes from
// outside the program (a path, a display's or a monitor's name, an
// argument): such a name is shown as it is but for its control bytes,
// shown escaped ("\x1b"), so that it can neither forge a line nor drive the
// terminal. A text of the program's own given as an argument is wrapped in
// Text() and written like the format. A name that stands as one word of a
// command the user is told to type (a device after --device, a file after
// rm) is wrapped in ShellWord(): it is single-quoted, a quote inside as '\''
// is, as soon as it holds a byte other than letters, digits and _./:@+=,-,
// so that pasting the command never runs what the name holds ("; rm",
// "$(...)"); its control bytes are escaped as a name's are. The
// placeholders are checked against the arguments when the program is
// built.
#pragma once

#include <cstddef>
#include <cstdio>
#include <type_traits>

struct Text {
    const char* sz;
};

struct ShellWord {
    const char* sz;
};

namespace say_detail {

struct Arg {
    enum Kind : char { Number, Name, OwnText, Word } kind;
    long long number = 0;
    const char* sz = nullptr;

    template <class N, std::enable_if_t<std::is_integral_v<N>, int> = 0>
    Arg(N n) : kind(Number), number(static_cast<long long>(n))
    {
    }
    Arg(const char* name) : kind(Name), sz(name) {}
    Arg(Text text) : kind(OwnText), sz(text.sz) {}
    Arg(ShellWord word) : kind(Word), sz(word.sz) {}
};

template <class T>
consteval char LetterFor()
{
    if constexpr (std::is_integral_v<T>)
        return 'd';
    else
        return 's';
}

// A format whose placeholders are checked against the argument types.
template <class... A>
struct Format {
    const char* sz;
    consteval Format(const char* format) : sz(format)
    {
        constexpr char LETTERS[] = {LetterFor<std::decay_t<A>>()..., '\0'};
        std::size_t used = 0;
        for (const char* p = format; *p != '\0'; ++p) {
            if (*p != '%')
                continue;
            ++p;
            if (*p == '%')
                continue;
            if (used == sizeof...(A) || *p != LETTERS[used])
                throw "a placeholder does not match its argument";  // stops the build
            ++used;
        }
        if (used != sizeof...(A))
            throw "an argument has no placeholder";
    }
};

void Write(std::FILE* stream, const char* format, const Arg* args, std::size_t count);

}  // namespace say_detail

template <class... A>
void Say(std::FILE* stream, say_detail::Format<std::type_identity_t<A>...> format, const A&... args)
{
    const say_detail::Arg list[sizeof...(A) + 1] = {args..., say_detail::Arg(0)};
    say_detail::Write(stream, format.sz, list, sizeof...(A));
}
