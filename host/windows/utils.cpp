#include "utils.h"

#include "engine_api.h"

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>
// clang-format off
// windows.h goes first: the other system headers need it.
#include <windows.h>
#include <shellapi.h>
// clang-format on

void attachDebugConsole() {
    if (!::AllocConsole())
        return;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    // The error stream falls back onto standard output's descriptor, as the console has it.
    if (freopen_s(&unused, "CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    TamrikEngineResyncOutputStreams();
}

std::vector<std::string> commandLineArguments() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr)
        return {};
    std::vector<std::string> arguments;
    // The first one is the program path.
    for (int i = 1; i < argc; ++i)
        arguments.push_back(utf8FromWide(argv[i]));
    ::LocalFree(argv);
    return arguments;
}

std::string utf8FromWide(const wchar_t* utf16) {
    if (utf16 == nullptr)
        return std::string();
    const int inputLength = static_cast<int>(::wcsnlen(utf16, 32767));
    const int targetLength = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16,
                                                   inputLength, nullptr, 0, nullptr, nullptr);
    std::string utf8;
    if (targetLength == 0)
        return utf8;
    utf8.resize(static_cast<size_t>(targetLength));
    const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, inputLength,
                                                utf8.data(), targetLength, nullptr, nullptr);
    if (converted == 0)
        return std::string();
    return utf8;
}
