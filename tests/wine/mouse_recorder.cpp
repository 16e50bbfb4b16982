// A Win32 window that covers the whole screen and writes, one line each on
// standard output, the mouse messages it receives:
//   move X Y B   (B is 1 while the left button is down, else 0)
//   down X Y
//   up X Y
//   rdown X Y, rup X Y, mdown X Y, mup X Y   (the right and middle buttons,
//                                             so that a stray one shows too)
// It writes "ready" once the window is up. The tests read these lines to see
// what the Windows program's pointer calls did, as any window would see them.
#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

void Say(const char* what, LPARAM lParam, const char* suffix = "")
{
    // Client coordinates are screen coordinates: the window starts at the screen's origin.
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    std::printf("%s %d %d%s\n", what, x, y, suffix);
    std::fflush(stdout);
}

LRESULT CALLBACK RecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEMOVE:
        Say("move", lParam, (wParam & MK_LBUTTON) != 0 ? " 1" : " 0");
        return 0;
    case WM_LBUTTONDOWN:
        Say("down", lParam);
        return 0;
    case WM_LBUTTONUP:
        Say("up", lParam);
        return 0;
    case WM_RBUTTONDOWN:
        Say("rdown", lParam);
        return 0;
    case WM_RBUTTONUP:
        Say("rup", lParam);
        return 0;
    case WM_MBUTTONDOWN:
        Say("mdown", lParam);
        return 0;
    case WM_MBUTTONUP:
        Say("mup", lParam);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

int main()
{
    _setmode(_fileno(stdout), _O_BINARY);  // lines end in "\n" alone, for the tests to read
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = RecorderProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = "MouseRecorder";
    if (RegisterClassA(&windowClass) == 0)
        return 1;

    const HWND window = CreateWindowExA(WS_EX_TOPMOST, "MouseRecorder", "Mouse recorder", WS_POPUP | WS_VISIBLE,
                                        0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                        nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 1;
    SetForegroundWindow(window);
    UpdateWindow(window);
    std::printf("ready %d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    std::fflush(stdout);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
