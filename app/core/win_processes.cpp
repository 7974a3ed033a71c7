#include "win_processes.h"

// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on
#include <memory>
#include <vector>

namespace tamrik {

namespace {

std::wstring normalised(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    for (const wchar_t* prefix : {L"\\\\?\\UNC\\", L"\\\\?\\"}) {
        const std::wstring p = prefix;
        if (path.compare(0, p.size(), p) == 0) {
            path = (p.size() > 4 ? L"\\\\" : L"") + path.substr(p.size());
            break;
        }
    }
    return path;
}

bool sameText(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The part after the last separator.
std::wstring fileName(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The path with every 8.3 short name in it written out long, as the path of a running
// process's executable may be given either way; the path itself when it names no file.
std::wstring longForm(const std::wstring& path) {
    std::wstring out(32768, L'\0');
    const DWORD n = ::GetLongPathNameW(path.c_str(), out.data(), DWORD(out.size()));
    if (n == 0 || n >= out.size())
        return path;
    out.resize(n);
    return out;
}

} // namespace

bool samePath(const std::wstring& a, const std::wstring& b) {
    return !a.empty() && sameText(normalised(a), normalised(b));
}

ProcessHandle::ProcessHandle(unsigned long pid) {
    if (pid != 0)
        handle = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE,
                               FALSE, DWORD(pid));
}

ProcessHandle::~ProcessHandle() {
    if (handle)
        ::CloseHandle(handle);
}

bool ProcessHandle::runsFrom(const std::wstring& exe) const {
    if (!handle || ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0)
        return false; // gone, though its id is still held
    std::wstring image(32768, L'\0');
    DWORD size = DWORD(image.size());
    if (!::QueryFullProcessImageNameW(handle, 0, image.data(), &size))
        return false;
    image.resize(size);
    return samePath(image, exe) || samePath(longForm(image), longForm(exe));
}

void ProcessHandle::terminate() {
    if (handle)
        ::TerminateProcess(handle, 1);
}

bool ProcessHandle::gone(unsigned waitMs) const {
    return handle && ::WaitForSingleObject(handle, waitMs) == WAIT_OBJECT_0;
}

int endRunningFrom(const std::wstring& exe, unsigned waitMs) {
    const std::wstring name = fileName(normalised(exe));
    std::vector<DWORD> named;
    HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snap, &entry); more; more = ::Process32NextW(snap, &entry))
        if (entry.th32ProcessID != ::GetCurrentProcessId() && sameText(entry.szExeFile, name))
            named.push_back(entry.th32ProcessID);
    ::CloseHandle(snap);

    std::vector<std::unique_ptr<ProcessHandle>> ours;
    for (const DWORD pid : named) {
        auto process = std::make_unique<ProcessHandle>(pid);
        if (process->runsFrom(exe)) {
            process->terminate();
            ours.push_back(std::move(process));
        }
    }
    // One wait for all of them together, so that a process Windows cannot end at once
    // holds the caller up no longer than waitMs.
    const ULONGLONG deadline = ::GetTickCount64() + waitMs;
    int ended = 0;
    for (const auto& process : ours) {
        const ULONGLONG now = ::GetTickCount64();
        if (process->gone(now < deadline ? unsigned(deadline - now) : 0))
            ++ended;
    }
    return ended;
}

} // namespace tamrik
