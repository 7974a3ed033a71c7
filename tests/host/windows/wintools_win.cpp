// tasklist, taskkill and net, as far as the app calls them, for the journey under Wine:
// Wine 8's tasklist prints nothing and knows no filter, its taskkill refuses /FI, and its
// net has no "session" (it prints its usage and exits with 0, which reads as elevated).
// Acts by the name it is started under, on the real processes (Toolhelp, TerminateProcess),
// and prints what Windows prints; "net session" answers as a process without
// administrator rights.
//   tasklist /FI "PID eq N" /FI "IMAGENAME eq NAME" /NH
//   taskkill /PID N /F /FI "IMAGENAME eq NAME"
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring lower(std::wstring s) {
    for (auto& c : s)
        c = wchar_t(towlower(c));
    return s;
}

struct Filter {
    DWORD pid = 0;
    bool byPid = false;
    std::wstring image;
};

Filter filterFrom(int argc, wchar_t** argv) {
    Filter f;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::wstring opt = lower(argv[i]);
        const std::wstring value = argv[i + 1];
        if (opt == L"/pid") {
            f.pid = DWORD(wcstoul(value.c_str(), nullptr, 10));
            f.byPid = true;
        } else if (opt == L"/im") {
            f.image = lower(value);
        } else if (opt == L"/fi") {
            const std::wstring v = lower(value);
            if (v.rfind(L"pid eq ", 0) == 0) {
                f.pid = DWORD(wcstoul(v.c_str() + 7, nullptr, 10));
                f.byPid = true;
            } else if (v.rfind(L"imagename eq ", 0) == 0) {
                f.image = v.substr(13);
            }
        }
    }
    return f;
}

std::vector<PROCESSENTRY32W> matching(const Filter& f) {
    std::vector<PROCESSENTRY32W> out;
    HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return out;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof(e);
    for (BOOL ok = ::Process32FirstW(snap, &e); ok; ok = ::Process32NextW(snap, &e)) {
        if (f.byPid && e.th32ProcessID != f.pid)
            continue;
        if (!f.image.empty() && lower(e.szExeFile) != f.image)
            continue;
        out.push_back(e);
    }
    ::CloseHandle(snap);
    return out;
}

int tasklist(int argc, wchar_t** argv) {
    const auto found = matching(filterFrom(argc, argv));
    if (found.empty()) {
        std::printf("INFO: No tasks are running which match the specified criteria.\r\n");
        return 0;
    }
    std::printf("\r\n");
    for (const auto& e : found)
        std::printf("%-25ls %8lu Console                    1     10,000 K\r\n", e.szExeFile,
                    e.th32ProcessID);
    return 0;
}

int taskkill(int argc, wchar_t** argv) {
    const Filter filter = filterFrom(argc, argv);
    if (!filter.byPid && filter.image.empty()) {
        std::fprintf(stderr, "ERROR: Invalid syntax.\r\n");
        return 1;
    }
    const auto found = matching(filter);
    if (found.empty()) {
        std::fprintf(stderr, "ERROR: The process not found.\r\n");
        return 128;
    }
    int rc = 0;
    for (const auto& e : found) {
        HANDLE p = ::OpenProcess(PROCESS_TERMINATE, FALSE, e.th32ProcessID);
        if (p && ::TerminateProcess(p, 1))
            std::printf("SUCCESS: The process with PID %lu has been terminated.\r\n",
                        e.th32ProcessID);
        else
            rc = 1;
        if (p)
            ::CloseHandle(p);
    }
    return rc;
}

int net(int argc, wchar_t** argv) {
    if (argc >= 2 && lower(argv[1]) == L"session") {
        std::fprintf(stderr, "System error 5 has occurred.\r\n\r\nAccess is denied.\r\n\r\n");
        return 2;
    }
    std::printf("The syntax of this command is:\r\n");
    return 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = lower(path);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    if (name == L"tasklist.exe")
        return tasklist(argc, argv);
    if (name == L"taskkill.exe")
        return taskkill(argc, argv);
    if (name == L"net.exe")
        return net(argc, argv);
    std::fprintf(stderr, "unknown tool %ls\r\n", name.c_str());
    return 1;
}
