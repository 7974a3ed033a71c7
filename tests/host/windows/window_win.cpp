// The product's main window as the Windows journey sees it from outside:
//   tamrik_test_window close   the caption's close button (WM_SYSCOMMAND SC_CLOSE), as a
//                              hand on a desktop with a title bar would press it
//   tamrik_test_window state   prints "visible", "minimized", "hidden" or "none"
// Exit 0, or 1 when there is no such window.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    const HWND window = ::FindWindowW(L"RUNNER_WIN32_WINDOW", L"Тамрик");
    const wchar_t* what = argc > 1 ? argv[1] : L"";
    if (std::wcscmp(what, L"close") == 0) {
        if (!window)
            return 1;
        ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    }
    if (std::wcscmp(what, L"state") == 0) {
        const char* state = !window                  ? "none"
                            : !::IsWindowVisible(window) ? "hidden"
                            : ::IsIconic(window)     ? "minimized"
                                                     : "visible";
        std::printf("%s\n", state);
        return window ? 0 : 1;
    }
    std::fputs("usage: tamrik_test_window close|state\n", stderr);
    return 2;
}
