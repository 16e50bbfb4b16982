// How the Linux layer turns a tty's file descriptor into a HANDLE and back.
// A handle is the descriptor itself; INVALID_HANDLE_VALUE (-1) is never one.
#pragma once

#include <windows.h>

#include <cstdint>

inline HANDLE HandleFromDescriptor(int fd)
{
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd));
}

inline int DescriptorFromHandle(HANDLE h)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(h));
}
