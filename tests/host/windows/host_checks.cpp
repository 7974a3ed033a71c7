// Checks of the Windows host that need no window: the text conversion, and the icon,
// version block and manifest built into tamrik.exe. Prints one line per failure; the exit
// code is the number of failures.
#include "base/durable_file_win.h"
#include "base/version_block_win.h"
#include "utils.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        ++failures;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

void utf8Conversion() {
    struct Case {
        const char* name;
        const wchar_t* input;
        std::string expected;
    };
    const wchar_t lone[] = {L'a', 0xD800, L'b', 0};
    const wchar_t loneLow[] = {0xDC00, 0};
    const wchar_t pair[] = {0xD83D, 0xDE00, 0};
    const Case cases[] = {
        {"no text", nullptr, ""},
        {"empty", L"", ""},
        {"ascii", L"b c", "b c"},
        {"cyrillic", L"Тамрик", "\xd0\xa2\xd0\xb0\xd0\xbc\xd1\x80\xd0\xb8\xd0\xba"},
        {"surrogate pair", pair, "\xf0\x9f\x98\x80"},
        {"lone high surrogate", lone, ""},
        {"lone low surrogate", loneLow, ""},
    };
    for (const Case& c : cases)
        check(utf8FromWide(c.input) == c.expected, std::string("utf8FromWide: ") + c.name);
}

std::string resourceText(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC res = ::FindResourceW(module, name, type);
    if (!res)
        return {};
    HGLOBAL data = ::LoadResource(module, res);
    return std::string(static_cast<const char*>(::LockResource(data)),
                       ::SizeofResource(module, res));
}

#pragma pack(push, 2)
struct GroupEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
struct GroupHeader {
    WORD reserved, type, count;
};
#pragma pack(pop)

void icon(HMODULE exe) {
    const std::string group = resourceText(exe, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
    check(group.size() >= sizeof(GroupHeader), "icon 101 present");
    if (group.size() < sizeof(GroupHeader))
        return;
    const auto* header = reinterpret_cast<const GroupHeader*>(group.data());
    check(header->count == 7, "icon 101 in seven sizes");
    const auto* entries = reinterpret_cast<const GroupEntry*>(group.data() + sizeof(GroupHeader));
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    for (int i = 0; i < 7 && i < header->count; ++i) {
        const int w = entries[i].width ? entries[i].width : 256;
        const int h = entries[i].height ? entries[i].height : 256;
        check(w == sizes[i] && h == sizes[i], "icon size " + std::to_string(sizes[i]));
        check(entries[i].bitCount == 32, "icon bits " + std::to_string(sizes[i]));
    }
}

void versionBlock(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    check(size > 0, "version block present");
    if (!size)
        return;
    std::vector<char> block(size);
    ::GetFileVersionInfoW(path.c_str(), 0, size, block.data());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    check(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) && fixed &&
              fixed->dwFileVersionMS == 0x00000001 && fixed->dwFileVersionLS == 0x0000002F &&
              fixed->dwProductVersionMS == 0x00000001 && fixed->dwProductVersionLS == 0x0000002F,
          "fixed version 0.1.0.47");
    WORD* tr = nullptr;
    check(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                           reinterpret_cast<void**>(&tr), &len) &&
              len >= 4 && tr[0] == 0x0409 && tr[1] == 1252,
          "U.S. English, code page 1252");
    struct Field {
        const wchar_t* name;
        const wchar_t* value; // null: any non-empty text
    };
    const Field fields[] = {
        {L"FileDescription", L"Tamrik"}, {L"ProductName", L"Tamrik"},
        {L"InternalName", L"tamrik"},    {L"OriginalFilename", L"tamrik.exe"},
        {L"FileVersion", L"0.1.0+47"},   {L"ProductVersion", L"0.1.0+47"},
        {L"CompanyName", nullptr},       {L"LegalCopyright", nullptr},
    };
    for (const Field& f : fields) {
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904e4\\") + f.name;
        wchar_t* value = nullptr;
        const bool found =
            ::VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &len) &&
            value && *value;
        check(found && (!f.value || std::wstring(value) == f.value),
              "version field " + utf8FromWide(f.name));
    }
}

// The names the module's support folder is made of, read the way the module reads them.
void versionNames(const std::wstring& exe, const std::wstring& self) {
    const tamrik::VersionNames names = tamrik::versionNamesOf(exe);
    check(names.company == L"" TAMRIK_COMPANY_WIDE, "company name read from the version block");
    check(names.product == L"Tamrik", "product name read from the version block");
    const tamrik::VersionNames none = tamrik::versionNamesOf(self);
    check(none.company.empty() && none.product.empty(), "no version block, no names");
    const tamrik::VersionNames missing = tamrik::versionNamesOf(self + L".absent");
    check(missing.company.empty() && missing.product.empty(), "no file, no names");
    const std::wstring name = L"\\tamrik_host_checks.exe";
    check(self.size() > name.size() &&
              self.compare(self.size() - name.size(), name.size(), name) == 0,
          "running executable");
    check(!tamrik::roamingAppDataFolder().empty(), "roaming application-data folder");
}

void manifest(HMODULE exe) {
    const std::string text = resourceText(exe, MAKEINTRESOURCEW(1), RT_MANIFEST);
    for (const char* part : {"level=\"highestAvailable\"", "uiAccess=\"false\"", ">PerMonitorV2<",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        check(text.find(part) != std::string::npos, std::string("manifest has ") + part);
}

// The whole-file writer's Windows half: the new file is flushed through its C runtime
// descriptor, then takes the old one's place in a rename that writes through.
void durableReplace() {
    wchar_t dir[MAX_PATH] = {};
    check(::GetTempPathW(MAX_PATH, dir) > 0, "temporary folder");
    const std::wstring oldFile = std::wstring(dir) + L"tamrik-durable-old.txt";
    const std::wstring newFile = std::wstring(dir) + L"tamrik-durable-new.txt";
    { std::ofstream{std::filesystem::path(oldFile)} << "old"; }
    const int fd = ::_wopen(newFile.c_str(), _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, 0600);
    check(fd >= 0 && ::_write(fd, "new", 3) == 3, "write the new file");
    check(tamrik::flushToDisk(fd), "flush the new file to the disk");
    ::_close(fd);
    check(!tamrik::flushToDisk(-1), "no flush without a file");
    check(tamrik::replaceWrittenThrough(newFile, oldFile), "replace the old file");
    std::string content;
    std::ifstream in{std::filesystem::path(oldFile)};
    std::getline(in, content);
    in.close();
    check(content == "new", "the old name holds the new content");
    check(::GetFileAttributesW(newFile.c_str()) == INVALID_FILE_ATTRIBUTES, "the new name is gone");
    check(!tamrik::replaceWrittenThrough(newFile, oldFile) && !tamrik::lastSystemError().empty(),
          "a missing file is not renamed, and the system says why");
    ::DeleteFileW(oldFile.c_str());
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    utf8Conversion();
    durableReplace();
    if (argc > 1) {
        HMODULE exe = ::LoadLibraryExW(argv[1], nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        check(exe != nullptr, "tamrik.exe loads as data");
        if (exe) {
            icon(exe);
            manifest(exe);
        }
        versionBlock(argv[1]);
        versionNames(argv[1], tamrik::runningExecutable());
    }
    std::printf("%d failures\n", failures);
    return failures;
}
