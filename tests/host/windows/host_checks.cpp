// Checks of the Windows host that need no window: the text conversion, the whole-file
// writer's and the engine processes' Windows halves, and the icon, version block and
// manifest built into tamrik.exe. Prints one line per failure; the exit code is the number
// of failures.
#include "base/durable_file_win.h"
#include "base/version_block_win.h"
#include "core/win_processes.h"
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

// Runs groups of checks one after another, each handing its outcomes to check(), which counts a
// failure and lets the run go on. The first groups work on strings, temporary files and processes
// they start themselves. The later ones need the path of tamrik.exe as an argument: icon and
// manifest share a module loaded as data, while versionBlock and versionNames open the file by its
// path. This counter is the state the groups share, and it becomes the exit code.
int failures = 0;

// Does not stop the caller, so a group whose next step depends on the result has to test it again
// and return by itself.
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
    // Spelled as UTF-16 units, each array with its own closing 0. The pair D83D DE00 is the code
    // point 1F600, four bytes in UTF-8. A lone half makes the whole result empty: for the first
    // array "ab" would be wrong as well.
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

// Returns a copy of the resource's bytes, or an empty string when there is none. The length is
// passed along because binary resources contain zero bytes. The loaded data belongs to the module,
// so nothing is released here.
std::string resourceText(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC res = ::FindResourceW(module, name, type);
    if (!res)
        return {};
    HGLOBAL data = ::LoadResource(module, res);
    return std::string(static_cast<const char*>(::LockResource(data)),
                       ::SizeofResource(module, res));
}

#pragma pack(push, 2)
// The packing of 2 keeps an entry at the 14 bytes it has in the resource. With default alignment
// it would be padded to 16, and every entry after the first would be read from the wrong place.
struct GroupEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
// Six bytes, with the entries directly behind them.
struct GroupHeader {
    WORD reserved, type, count;
};
#pragma pack(pop)

void icon(HMODULE exe) {
    const std::string group = resourceText(exe, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
    check(group.size() >= sizeof(GroupHeader), "icon 101 present");
    // check() has only recorded the failure; the header must not be read from a shorter string.
    if (group.size() < sizeof(GroupHeader))
        return;
    const auto* header = reinterpret_cast<const GroupHeader*>(group.data());
    check(header->count == 7, "icon 101 in seven sizes");
    const auto* entries = reinterpret_cast<const GroupEntry*>(group.data() + sizeof(GroupHeader));
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    // Limited by the group's own count too, so a group with fewer icons is not read past its end.
    // The sizes have to come in this ascending order.
    for (int i = 0; i < 7 && i < header->count; ++i) {
        // One byte cannot hold 256, so the format writes 0 for it.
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
    // The pointers that VerQueryValueW returns point into block, which therefore has to outlive
    // them.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // Each DWORD holds two 16-bit parts, the high one first: 00000001 is 0.1 and 0000002F is 0.47,
    // together 0.1.0.47.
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
        // The folder name is the translation pair from above in hex: language 0409 and code page
        // 04e4, which is 1252.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904e4\\") + f.name;
        wchar_t* value = nullptr;
        const bool found =
            ::VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &len) &&
            value && *value;
        // A null expectation accepts any value, but found has already required it to be present
        // and not empty.
        check(found && (!f.value || std::wstring(value) == f.value),
              "version field " + utf8FromWide(f.name));
    }
}

// The names the module's support folder is made of, read the way the module reads them.
void versionNames(const std::wstring& exe, const std::wstring& self) {
    const tamrik::VersionNames names = tamrik::versionNamesOf(exe);
    // The empty wide literal is joined with the macro's literal at compile time, which makes the
    // whole a wide string.
    check(names.company == L"" TAMRIK_COMPANY_WIDE, "company name read from the version block");
    check(names.product == L"Tamrik", "product name read from the version block");
    // The checks program itself serves as the file without a version block, so it must not be
    // given one.
    const tamrik::VersionNames none = tamrik::versionNamesOf(self);
    check(none.company.empty() && none.product.empty(), "no version block, no names");
    const tamrik::VersionNames missing = tamrik::versionNamesOf(self + L".absent");
    check(missing.company.empty() && missing.product.empty(), "no file, no names");
    const std::wstring name = L"\\tamrik_host_checks.exe";
    // The size is compared first because the unsigned subtraction would wrap round for a shorter
    // path. The leading backslash in name makes sure that the whole file name matches.
    check(self.size() > name.size() &&
              self.compare(self.size() - name.size(), name.size(), name) == 0,
          "running executable");
    check(!tamrik::roamingAppDataFolder().empty(), "roaming application-data folder");
}

void manifest(HMODULE exe) {
    // Searched as plain text, so the spelling counts down to the quotes: an attribute in single
    // quotes would not be found.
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
    // Flushed while the descriptor is still open, then closed before the replacement: Windows does
    // not rename a file that the C runtime holds open.
    check(tamrik::flushToDisk(fd), "flush the new file to the disk");
    ::_close(fd);
    // -1 is what _wopen returns on failure.
    check(!tamrik::flushToDisk(-1), "no flush without a file");
    check(tamrik::replaceWrittenThrough(newFile, oldFile), "replace the old file");
    std::string content;
    std::ifstream in{std::filesystem::path(oldFile)};
    std::getline(in, content);
    // Closed so that the open stream does not stand in the way of deleting the file at the end.
    in.close();
    check(content == "new", "the old name holds the new content");
    check(::GetFileAttributesW(newFile.c_str()) == INVALID_FILE_ATTRIBUTES, "the new name is gone");
    // The first replacement took newFile away, so the second must fail. The error is asked for
    // straight after it, before another system call can change it.
    check(!tamrik::replaceWrittenThrough(newFile, oldFile) && !tamrik::lastSystemError().empty(),
          "a missing file is not renamed, and the system says why");
    ::DeleteFileW(oldFile.c_str());
}

void pathComparison() {
    struct Case {
        const char* name;
        const wchar_t* other;
        bool same;
    };
    const wchar_t* engine = L"C:\\Users\\Тамрик\\AppData\\Tamrik\\xray.exe";
    // The Cyrillic letters change case too, so folding ASCII alone would not do. The names that go
    // on or stop short would slip through a comparison of only the common beginning.
    const Case cases[] = {
        {"the same path", L"C:\\Users\\Тамрик\\AppData\\Tamrik\\xray.exe", true},
        {"in other case", L"c:\\users\\ТАМРИК\\appdata\\tamrik\\XRAY.EXE", true},
        {"with forward slashes", L"C:/Users/Тамрик/AppData/Tamrik/xray.exe", true},
        {"with the long-path prefix", L"\\\\?\\C:\\Users\\Тамрик\\AppData\\Tamrik\\xray.exe", true},
        {"another folder", L"C:\\Users\\Тамрик\\Downloads\\xray.exe", false},
        {"a folder whose name goes on", L"C:\\Users\\Тамрик\\AppData\\Tamrik2\\xray.exe", false},
        {"a file whose name goes on", L"C:\\Users\\Тамрик\\AppData\\Tamrik\\xray.exe.old", false},
        {"a part of it", L"C:\\Users\\Тамрик\\AppData\\Tamrik\\xray", false},
        {"the bare name", L"xray.exe", false},
        {"nothing", L"", false},
    };
    for (const Case& c : cases) {
        check(tamrik::samePath(engine, c.other) == c.same, std::string("samePath: ") + c.name);
        // Asked both ways, since the prefix, the slashes or the other case may be on either side.
        check(tamrik::samePath(c.other, engine) == c.same,
              std::string("samePath, turned round: ") + c.name);
    }
}

// A started process and its handle. If the start failed, the handle stays null and running() is
// false.
struct Started {
    PROCESS_INFORMATION info{};
    bool running() const {
        // A wait of 0 only looks: a time-out means the process has not ended yet.
        return info.hProcess && ::WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT;
    }
};

Started startIdle(const std::wstring& as) {
    Started s;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CreateProcessW may write into the command line, so it gets a buffer of its own and not a
    // literal. The quotes keep a path with spaces in one piece.
    std::wstring line = L"\"" + as + L"\"";
    check(::CreateProcessW(as.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                           nullptr, nullptr, &startup, &s.info) != 0,
          "start " + utf8FromWide(as.c_str()));
    // Only the process handle is needed later; engineProcesses closes that one.
    if (s.info.hThread)
        ::CloseHandle(s.info.hThread);
    return s;
}

// Copies of a program that only waits, started as our engine, as an "xray.exe" of another
// folder and as another program of our folder: only the engine's own path is ended.
void engineProcesses(const std::wstring& self) {
    // Keeps the folder with its last backslash: "C:\t\a.exe" gives "C:\t\". The waiting program
    // therefore has to lie beside this one.
    const std::wstring idle =
        self.substr(0, self.find_last_of(L'\\') + 1) + L"tamrik_test_idle.exe";
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The process id keeps the folders of two simultaneous runs apart.
    const std::wstring base =
        std::wstring(temp) + L"tamrik-engines-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    const std::wstring ours = base + L"Tamrik\\", other = base + L"Other\\";
    // base comes first, because CreateDirectoryW makes only the last level of a path.
    for (const std::wstring& dir : {base, ours, other})
        ::CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring engine = ours + L"xray.exe";
    const std::wstring files[] = {engine, other + L"xray.exe", ours + L"helper.exe"};
    for (const std::wstring& file : files)
        check(::CopyFileW(idle.c_str(), file.c_str(), FALSE) != 0,
              "copy the waiting program to " + utf8FromWide(file.c_str()));

    // Two from the same file, so that ending just the first match would be noticed.
    Started engines[] = {startIdle(engine), startIdle(engine)};
    Started elsewhere = startIdle(files[1]);
    Started helper = startIdle(files[2]);

    // Asked by id, as the kill of the pid file's engine asks.
    check(tamrik::ProcessHandle(engines[0].info.dwProcessId).runsFrom(engine),
          "our engine's id runs from our engine");
    check(!tamrik::ProcessHandle(elsewhere.info.dwProcessId).runsFrom(engine),
          "another folder's xray.exe does not run from our engine");
    check(!tamrik::ProcessHandle(helper.info.dwProcessId).runsFrom(engine),
          "another program of our folder does not run from our engine");
    check(!tamrik::ProcessHandle(0).open(), "no process has the id 0");

    // Written the way the app's own folder reads, forward slashes and another case.
    std::wstring asWritten = engine;
    for (wchar_t& c : asWritten)
        c = c == L'\\' ? L'/' : wchar_t(towupper(c));
    wchar_t shortName[MAX_PATH] = {};
    // On success the length is below the buffer size; a larger number is the size that would be
    // needed. The comparison with engine makes sure that a short name really differs, since
    // otherwise the check would prove nothing. It has to run while the engine is still alive.
    const DWORD shortSize = ::GetShortPathNameW(engine.c_str(), shortName, MAX_PATH);
    check(shortSize > 0 && shortSize < MAX_PATH && std::wstring(shortName) != engine &&
              tamrik::ProcessHandle(engines[0].info.dwProcessId).runsFrom(shortName),
          "our engine's path in 8.3 short names is our engine");
    check(tamrik::endRunningFrom(asWritten, 5000) == 2, "both of our engines ended");
    // running() does not wait, so endRunningFrom must return only when the processes are really
    // gone.
    check(!engines[0].running() && !engines[1].running(), "our engines are gone");
    check(elsewhere.running(), "another folder's xray.exe runs on");
    check(helper.running(), "another program of our folder runs on");
    // The open handles still hold the ended processes' objects, yet these must not be counted
    // again.
    check(tamrik::endRunningFrom(engine, 1000) == 0, "nothing more to end");
    // If the caller were not left out, the run would end here without its last line.
    check(tamrik::endRunningFrom(self, 1000) == 0, "the calling process is never ended");

    // Ends whatever is left, also after failed checks. The wait is needed because Windows does not
    // delete the file of a running program.
    for (Started* s : {&engines[0], &engines[1], &elsewhere, &helper}) {
        if (!s->info.hProcess)
            continue;
        ::TerminateProcess(s->info.hProcess, 0);
        ::WaitForSingleObject(s->info.hProcess, 5000);
        ::CloseHandle(s->info.hProcess);
    }
    for (const std::wstring& file : files)
        ::DeleteFileW(file.c_str());
    // The reverse of the creation: base can go only when it is empty.
    for (const std::wstring& dir : {ours, other, base})
        ::RemoveDirectoryW(dir.c_str());
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    utf8Conversion();
    durableReplace();
    pathComparison();
    engineProcesses(tamrik::runningExecutable());
    if (argc > 1) {
        // Loaded as data, so none of its code runs and its DLLs are not needed.
        HMODULE exe = ::LoadLibraryExW(argv[1], nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        check(exe != nullptr, "tamrik.exe loads as data");
        if (exe) {
            icon(exe);
            manifest(exe);
        }
        // Outside the test of exe, as both calls open the file by path and can report even when
        // loading failed.
        versionBlock(argv[1]);
        versionNames(argv[1], tamrik::runningExecutable());
    }
    // Printed for 0 as well: the test that starts this program looks for "0 failures" as proof
    // that it got to the end.
    std::printf("%d failures\n", failures);
    return failures;
}
