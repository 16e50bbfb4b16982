#include "serial_port.h"

#include <cstdio>

HANDLE g_hCOM = nullptr;

COMMTIMEOUTS g_cto = {
    .ReadIntervalTimeout = MAX_WAIT_READ,
    .ReadTotalTimeoutMultiplier = 0,
    .ReadTotalTimeoutConstant = MAX_WAIT_READ,
    .WriteTotalTimeoutMultiplier = 0,
    .WriteTotalTimeoutConstant = 0,
};

// 9600 bit/s, 8 data bits, no parity, one stop bit, raw, no flow control of
// any kind, DTR and RTS simply on.
DCB g_dcb = {
    .DCBlength = sizeof(DCB),
    .BaudRate = CBR_9600,
    .fBinary = 1,
    .fParity = 0,
    .fOutxCtsFlow = 0,
    .fOutxDsrFlow = 0,
    .fDtrControl = DTR_CONTROL_ENABLE,
    .fDsrSensitivity = 0,
    .fTXContinueOnXoff = 0,
    .fOutX = 0,
    .fInX = 0,
    .fErrorChar = 0,
    .fNull = 0,
    .fRtsControl = RTS_CONTROL_ENABLE,
    .fAbortOnError = 0,
    .fDummy2 = 0,
    .wReserved = 0,
    .XonLim = 0x100,
    .XoffLim = 0x100,
    .ByteSize = 8,
    .Parity = NOPARITY,
    .StopBits = ONESTOPBIT,
    .XonChar = 0x11,
    .XoffChar = 0x13,
    .ErrorChar = '?',
    .EofChar = 0x1A,
    .EvtChar = 0x10,
    .wReserved1 = 0,
};

BOOL OpenCOM(std::int32_t nId)
{
    // The device namespace name: without its "\\.\" Windows opens only COM1 to
    // COM9. The longest name a 32-bit number can give is the one sized here.
    char szCOM[sizeof R"(\\.\COM-2147483648)"];
    std::snprintf(szCOM, sizeof szCOM, R"(\\.\COM%d)", static_cast<int>(nId));

    g_hCOM = CreateFileA(szCOM, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_SYSTEM, nullptr);
    if (g_hCOM == INVALID_HANDLE_VALUE) {
        std::printf("Erreur lors de l'ouverture du port COM%d", static_cast<int>(nId));
        std::fflush(stdout);
        return FALSE;
    }

    SetupComm(g_hCOM, RX_SIZE, TX_SIZE);
    if (!SetCommTimeouts(g_hCOM, &g_cto) || !SetCommState(g_hCOM, &g_dcb)) {
        std::printf("Erreur lors de la configuration du port COM%d", static_cast<int>(nId));
        std::fflush(stdout);
        CloseHandle(g_hCOM);
        return FALSE;
    }

    // Whatever the tablet sent before this moment is stale: drop it.
    PurgeComm(g_hCOM, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    EscapeCommFunction(g_hCOM, SETDTR);
    return TRUE;
}

BOOL CloseCOM()
{
    CloseHandle(g_hCOM);
    return TRUE;
}

BOOL ReadCOM(void* buffer, std::int32_t nBytesToRead, DWORD* pBytesRead)
{
    return ReadFile(g_hCOM, buffer, static_cast<DWORD>(nBytesToRead), pBytesRead, nullptr);
}

BOOL WriteCOM(const void* buffer, std::int32_t nBytesToWrite, DWORD* pBytesWritten)
{
    return WriteFile(g_hCOM, buffer, static_cast<DWORD>(nBytesToWrite), pBytesWritten, nullptr);
}
