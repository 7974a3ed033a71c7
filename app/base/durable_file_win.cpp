/*
 * Wraps the Win32 calls of a durable file replacement: flush the written file, close it, rename it
 * over the target. Each step reports failure as false, and lastSystemError must then be read
 * before another system call changes the thread's error.
 */
#include "durable_file_win.h"

#include <io.h>
#include <windows.h>

namespace tamrik {

bool flushToDisk(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    // The C runtime reports a bad descriptor through errno, so the system error is set here for
    // lastSystemError to find.
    if (handle == INVALID_HANDLE_VALUE) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return ::FlushFileBuffers(handle) != 0;
}

bool replaceWrittenThrough(const std::wstring& from, const std::wstring& to) {
    return ::MoveFileExW(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::wstring lastSystemError() {
    const DWORD code = ::GetLastError();
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n && text ? std::wstring(text, n) : L"error " + std::to_wstring(code);
    if (text)
        ::LocalFree(text);
    // System texts end in a full stop and a line break, which would spoil a sentence built around
    // them.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    return message;
}

} // namespace tamrik
