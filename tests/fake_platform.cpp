#include "fake_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace fake {

Platform g_platform;

void Reset()
{
    g_platform = Platform{};
}

std::vector<std::string> CallsNamed(const std::string& name)
{
    std::vector<std::string> named;
    for (const std::string& call : g_platform.calls)
        if (call.compare(0, name.size() + 1, name + "(") == 0)
            named.push_back(call);
    return named;
}

namespace {

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string HandleText(HANDLE h)
{
    if (h == nullptr)
        return "null";
    if (h == INVALID_HANDLE_VALUE)
        return "INVALID";
    return h == PORT ? "PORT" : Hex(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h)));
}

void Record(std::string call)
{
    if (!g_platform.recordText)
        return;
    std::fflush(stdout);
    g_platform.calls.push_back(std::move(call));
    g_platform.outputAt.push_back(static_cast<long>(lseek(STDOUT_FILENO, 0, SEEK_CUR)));
}

std::string Pointer(const void* p)
{
    return p == nullptr ? "null" : "ptr";
}

}  // namespace
}  // namespace fake

using fake::g_platform;
using fake::HandleText;
using fake::Hex;
using fake::Record;

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    Record("CreateFileA(" + std::string(lpFileName) + ", " + Hex(dwDesiredAccess) + ", " +
           std::to_string(dwShareMode) + ", " + fake::Pointer(lpSecurityAttributes) + ", " +
           std::to_string(dwCreationDisposition) + ", " + Hex(dwFlagsAndAttributes) + ", " +
           HandleText(hTemplateFile) + ")");
    return g_platform.openResult;
}

BOOL SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD dwOutQueue)
{
    Record("SetupComm(" + HandleText(hFile) + ", " + std::to_string(dwInQueue) + ", " +
           std::to_string(dwOutQueue) + ")");
    return g_platform.setupResult;
}

BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts)
{
    Record("SetCommTimeouts(" + HandleText(hFile) + ")");
    g_platform.timeoutsGiven = *lpCommTimeouts;
    return g_platform.timeoutsResult;
}

BOOL SetCommState(HANDLE hFile, LPDCB lpDCB)
{
    Record("SetCommState(" + HandleText(hFile) + ")");
    g_platform.dcbGiven = *lpDCB;
    return g_platform.stateResult;
}

BOOL PurgeComm(HANDLE hFile, DWORD dwFlags)
{
    Record("PurgeComm(" + HandleText(hFile) + ", " + Hex(dwFlags) + ")");
    return g_platform.purgeResult;
}

BOOL EscapeCommFunction(HANDLE hFile, DWORD dwFunc)
{
    Record("EscapeCommFunction(" + HandleText(hFile) + ", " + std::to_string(dwFunc) + ")");
    return g_platform.escapeResult;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped)
{
    Record("ReadFile(" + HandleText(hFile) + ", " + std::to_string(nNumberOfBytesToRead) + ", " +
           fake::Pointer(lpOverlapped) + ")");
    if (g_platform.reads.empty())
        throw fake::ReadsExhausted{};
    const fake::Read read = g_platform.reads.front();
    g_platform.reads.pop_front();
    // As a real read, never more than was asked.
    const DWORD nDelivered = std::min(static_cast<DWORD>(read.bytes.size()), nNumberOfBytesToRead);
    if (nDelivered > 0)
        std::memcpy(lpBuffer, read.bytes.data(), nDelivered);
    *lpNumberOfBytesRead = nDelivered;
    return read.result;
}

BOOL WriteFile(HANDLE hFile, LPCVOID, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped)
{
    Record("WriteFile(" + HandleText(hFile) + ", " + std::to_string(nNumberOfBytesToWrite) + ", " +
           fake::Pointer(lpOverlapped) + ")");
    *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
    return TRUE;
}

BOOL CloseHandle(HANDLE hObject)
{
    Record("CloseHandle(" + HandleText(hObject) + ")");
    return g_platform.closeResult;
}

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL Add)
{
    Record(std::string("SetConsoleCtrlHandler(") + (HandlerRoutine != nullptr ? "routine" : "null") + ", " +
           std::to_string(Add) + ")");
    g_platform.ctrlHandler = Add ? HandlerRoutine : nullptr;
    return TRUE;
}

// Critical sections are counted, not logged: the pointer calls say whether they came inside one.
void InitializeCriticalSection(LPCRITICAL_SECTION)
{
    g_platform.sectionDepth = 0;
}

void EnterCriticalSection(LPCRITICAL_SECTION)
{
    ++g_platform.sectionDepth;
}

void LeaveCriticalSection(LPCRITICAL_SECTION)
{
    --g_platform.sectionDepth;
}

BOOL SetCursorPos(int X, int Y)
{
    g_platform.pointer.push_back({fake::PointerCall::Move, X, Y, g_platform.sectionDepth > 0});
    Record("SetCursorPos(" + std::to_string(X) + ", " + std::to_string(Y) + ")");
    return TRUE;
}

void mouse_event(DWORD dwFlags, DWORD dx, DWORD dy, DWORD dwData, ULONG_PTR dwExtraInfo)
{
    using fake::PointerCall;
    const bool plainLeft = dx == 0 && dy == 0 && dwData == 0 && dwExtraInfo == 0;
    g_platform.pointer.push_back({dwFlags == MOUSEEVENTF_LEFTDOWN && plainLeft ? PointerCall::LeftDown
                                  : dwFlags == MOUSEEVENTF_LEFTUP && plainLeft ? PointerCall::LeftUp
                                                                               : PointerCall::OtherButton,
                                  0, 0, g_platform.sectionDepth > 0});
    Record("mouse_event(" + Hex(dwFlags) + ", " + std::to_string(dx) + ", " + std::to_string(dy) + ", " +
           std::to_string(dwData) + ", " + std::to_string(dwExtraInfo) + ")");
}

void Sleep(DWORD dwMilliseconds)
{
    g_platform.pointer.push_back({fake::PointerCall::Pause, static_cast<int>(dwMilliseconds), 0, g_platform.sectionDepth > 0});
    Record("Sleep(" + std::to_string(dwMilliseconds) + ")");
}
