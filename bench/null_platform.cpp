// The platform calls the bridge makes, doing nothing: what is left to time
// is the bridge's own work.
#include <windows.h>

HANDLE CreateFileA(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) { return INVALID_HANDLE_VALUE; }
BOOL SetupComm(HANDLE, DWORD, DWORD) { return TRUE; }
BOOL SetCommTimeouts(HANDLE, LPCOMMTIMEOUTS) { return TRUE; }
BOOL SetCommState(HANDLE, LPDCB) { return TRUE; }
BOOL PurgeComm(HANDLE, DWORD) { return TRUE; }
BOOL EscapeCommFunction(HANDLE, DWORD) { return TRUE; }
BOOL ReadFile(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) { return FALSE; }
BOOL WriteFile(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) { return FALSE; }
BOOL CloseHandle(HANDLE) { return TRUE; }
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE, BOOL) { return TRUE; }
void InitializeCriticalSection(LPCRITICAL_SECTION) {}
void EnterCriticalSection(LPCRITICAL_SECTION) {}
void LeaveCriticalSection(LPCRITICAL_SECTION) {}
BOOL SetCursorPos(int, int) { return TRUE; }
void mouse_event(DWORD, DWORD, DWORD, DWORD, ULONG_PTR) {}
void Sleep(DWORD) {}
