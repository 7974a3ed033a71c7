#pragma once

// Appends a line to the file named by TAMRIK_TEST_RECORD, so that the test driver can see
// what the Windows pieces were given.
#include <cstdio>
#include <string>
#include <windows.h>

inline void recordLine(const std::string& line) {
    wchar_t path[MAX_PATH * 2];
    const DWORD n = ::GetEnvironmentVariableW(L"TAMRIK_TEST_RECORD", path, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2)
        return;
    FILE* f = ::_wfopen(path, L"ab");
    if (!f)
        return;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
}

inline std::string utf8Of(const wchar_t* text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return std::string();
    std::string out(size_t(n - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}
