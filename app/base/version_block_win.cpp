/*
 * Reads two names out of an executable's version resource and asks Windows for two paths. Failure
 * shows as empty strings, not exceptions, so a caller can fall back name by name. The functions
 * share no state and return copies, so nothing they hand back points into a Windows buffer.
 */
#include "version_block_win.h"

// clang-format off
// windows.h goes first: the other system headers need it.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <cwchar>
#include <vector>

namespace tamrik {

VersionNames versionNamesOf(const std::wstring& executable) {
    VersionNames names;
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(executable.c_str(), &ignored);
    if (size == 0)
        return names;
    std::vector<char> block(size);
    if (!::GetFileVersionInfoW(executable.c_str(), 0, size, block.data()))
        return names;
    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    UINT length = 0;
    // The value is a table of language and code page pairs; a length below one pair (4 bytes)
    // means there is no first entry to read.
    if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                          reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof(Translation))
        return names;
    const auto read = [&](const wchar_t* name) {
        wchar_t key[128];
        // Four hex digits each: language 0x0409 with code page 0x04b0 asks for
        // \StringFileInfo\040904b0\CompanyName.
        std::swprintf(key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
                      translation->codePage, name);
        wchar_t* value = nullptr;
        UINT chars = 0;
        if (!::VerQueryValueW(block.data(), key, reinterpret_cast<void**>(&value), &chars) ||
            !value)
            return std::wstring();
        // The length may count the terminator.
        return std::wstring(value, ::wcsnlen(value, chars));
    };
    names.company = read(L"CompanyName");
    names.product = read(L"ProductName");
    return names;
}

std::wstring runningExecutable() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0)
            return {};
        // A cut path fills the buffer and gives n equal to its size, so 260 grows to 520 and the
        // call is repeated.
        if (n < path.size())
            return std::wstring(path.data(), n);
        path.resize(path.size() * 2);
    }
}

std::wstring roamingAppDataFolder() {
    PWSTR path = nullptr;
    std::wstring out;
    // The buffer must be freed whether the call succeeds or not; CoTaskMemFree() ignores null.
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path)))
        out = path;
    ::CoTaskMemFree(path);
    return out;
}

} // namespace tamrik
