#include "single_instance.h"

namespace {
constexpr const wchar_t mutexName[] = L"Local\\Tamrik.Instance";
constexpr const wchar_t windowClass[] = L"RUNNER_WIN32_WINDOW";
constexpr const wchar_t windowTitle[] = L"Тамрик";
} // namespace

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
    if (mutex)
        ::CloseHandle(mutex);
}

UINT SingleInstance::bringForwardMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"Tamrik.BringForward");
    return message;
}

bool SingleInstance::claim() {
    mutex = ::CreateMutexW(nullptr, FALSE, mutexName);
    if (mutex && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return true;
    // The first run may still be making its window: it gets a few seconds.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (HWND first = ::FindWindowW(windowClass, windowTitle)) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(first, &pid);
            // The first run may take the foreground when it comes forward.
            ::AllowSetForegroundWindow(pid);
            ::PostMessageW(first, bringForwardMessage(), 0, 0);
            break;
        }
        ::Sleep(100);
    }
    return false;
}
