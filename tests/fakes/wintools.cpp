// Stand-in for the Windows console tools reg, tasklist, taskkill and net. It acts by the
// name it runs under and keeps its state in the folder named by TAMRIK_FAKE_WIN:
//   registry.json  the registry: {"<KEY IN UPPER CASE>": {"key": shown form,
//                  "values": {"<name>": {"type": "REG_SZ", "data": "..."}}}}
//   calls.log      one JSON array per call: [tool, arg1, arg2, ...], exactly as given
//   imports.log    the text of every file given to "reg import", one after another
// "reg export KEY FILE /y" writes the key and its subkeys as Windows does: UTF-16 with its
// mark, CRLF lines, long byte lists broken after 80 columns. What "reg query" prints goes
// through the console's code page (437 here): a character outside ASCII shows as "?".
//   elevated       when present, "net session" answers as in an elevated process
//   faults         lines "<tool> <verb> <value name or *>": that call fails
//                  (e.g. "reg add ProxyOverride", "reg delete *"; "reg import NAME"
//                  fails when the import comes to that value; "reg ignore NAME"
//                  makes the import pass over that value without a word, as the real
//                  tool does with a line it cannot read)
//   delays         lines "<tool> <verb> <milliseconds>": that call takes so much longer
// The output formats, exit codes and CRLF line ends are those of the real tools.
// tasklist and taskkill look at the real processes of this machine: an image name
// "x.exe" matches a process whose command name is "x".
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

fs::path stateDir() {
    const char* dir = std::getenv("TAMRIK_FAKE_WIN");
    if (!dir || !*dir) {
        std::cerr << "wintools: TAMRIK_FAKE_WIN is not set\r\n";
        std::exit(3);
    }
    fs::create_directories(dir);
    return dir;
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

void record(const fs::path& dir, const std::string& tool, const std::vector<std::string>& args) {
    json line = json::array({tool});
    for (const auto& a : args)
        line.push_back(a);
    const std::string text = line.dump() + "\n";
    // One write with O_APPEND keeps lines whole even when calls overlap.
    const int fd = ::open((dir / "calls.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
        [[maybe_unused]] auto n = ::write(fd, text.data(), text.size());
        ::close(fd);
    }
}

bool faulty(const fs::path& dir, const std::string& tool, const std::string& verb,
            const std::string& name) {
    std::ifstream in(dir / "faults");
    std::string t, v, n;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        if (!(words >> t >> v))
            continue;
        if (!(words >> n))
            n = "*";
        if (lower(t) == lower(tool) && lower(v) == lower(verb) && (n == "*" || n == name))
            return true;
    }
    return false;
}

void delay(const fs::path& dir, const std::string& tool, const std::string& verb) {
    std::ifstream in(dir / "delays");
    std::string line, t, v;
    long ms = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        if (words >> t >> v >> ms && lower(t) == lower(tool) && lower(v) == lower(verb))
            ::usleep(useconds_t(ms) * 1000);
    }
}

void out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}
void err(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// ---- reg ----

const char* kNotFound =
    "ERROR: The system was unable to find the specified registry key or value.\r\n";

// "HKCU\X" and "HKEY_CURRENT_USER\X" name the same key; the query shows the long form.
std::optional<std::string> longKey(const std::string& key) {
    static const std::pair<const char*, const char*> roots[] = {{"HKCU", "HKEY_CURRENT_USER"},
                                                                {"HKLM", "HKEY_LOCAL_MACHINE"},
                                                                {"HKCR", "HKEY_CLASSES_ROOT"},
                                                                {"HKU", "HKEY_USERS"},
                                                                {"HKCC", "HKEY_CURRENT_CONFIG"}};
    const auto slash = key.find('\\');
    const std::string root = upper(key.substr(0, slash));
    const std::string rest = slash == std::string::npos ? "" : key.substr(slash);
    for (const auto& [shortName, longName] : roots)
        if (root == shortName || root == longName)
            return std::string(longName) + rest;
    return std::nullopt;
}

json loadRegistry(const fs::path& dir) {
    std::ifstream in(dir / "registry.json");
    if (!in)
        return json::object();
    try {
        return json::parse(in);
    } catch (...) {
        return json::object();
    }
}

void saveRegistry(const fs::path& dir, const json& reg) {
    const fs::path tmp = dir / ("registry.json." + std::to_string(::getpid()));
    {
        std::ofstream o(tmp);
        o << reg.dump(1);
    }
    fs::rename(tmp, dir / "registry.json");
}

struct RegArgs {
    std::string key;
    std::optional<std::string> name;
    std::optional<std::string> type;
    std::optional<std::string> data;
    bool force = false;
    bool ok = true;
};

RegArgs parseReg(const std::vector<std::string>& args) {
    RegArgs r;
    if (args.size() < 2) {
        r.ok = false;
        return r;
    }
    r.key = args[1];
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string a = lower(args[i]);
        auto next = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                r.ok = false;
                return std::nullopt;
            }
            return args[++i];
        };
        if (a == "/v")
            r.name = next();
        else if (a == "/t")
            r.type = next();
        else if (a == "/d")
            r.data = next();
        else if (a == "/f")
            r.force = true;
        else
            r.ok = false;
    }
    return r;
}

// Data as reg query shows it.
std::string shownData(const json& value) {
    return value.value("data", std::string());
}

// Text in the console's code page: one "?" for each character it does not have.
std::string consoleText(const std::string& utf8) {
    std::string s;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = utf8[i];
        if (c < 0x80)
            s.push_back(char(c));
        else if ((c & 0xc0) != 0x80)
            s.push_back('?');
    }
    return s;
}

std::string shownLine(const std::string& name, const json& value) {
    return consoleText("    " + name + "    " + value.value("type", std::string("REG_SZ")) +
                       "    " + shownData(value) + "\r\n");
}

// "reg query KEY": its values, a blank line, then its subkeys one level down by full name
// (a key without values shows only the subkeys), as Windows' and Wine's reg print them.
int queryKey(const json& registry, const std::string& key) {
    const std::string id = upper(key);
    // Subkeys one level down, sorted by name as the registry keeps them.
    std::vector<std::pair<std::string, std::string>> subkeys; // upper-case id, shown name
    const std::string prefix = id + "\\";
    for (const auto& [otherId, entry] : registry.items()) {
        if (otherId.size() <= prefix.size() || otherId.compare(0, prefix.size(), prefix) != 0)
            continue;
        const size_t end = otherId.find('\\', prefix.size());
        const size_t length = end == std::string::npos ? otherId.size() : end;
        const std::string shown = entry.value("key", otherId).substr(0, length);
        const std::string subId = otherId.substr(0, length);
        if (std::none_of(subkeys.begin(), subkeys.end(),
                         [&](const auto& s) { return s.first == subId; }))
            subkeys.emplace_back(subId, shown);
    }
    std::sort(subkeys.begin(), subkeys.end());
    if (!registry.contains(id) && subkeys.empty()) {
        err(kNotFound);
        return 1;
    }
    out("\r\n");
    if (registry.contains(id) && !registry.at(id).at("values").empty()) {
        const json& entry = registry.at(id);
        out(entry.value("key", key) + "\r\n");
        for (const auto& [name, value] : entry.at("values").items())
            out(shownLine(name, value));
        out("\r\n");
    }
    for (const auto& sub : subkeys)
        out(sub.second + "\r\n");
    return 0;
}

// The text of a registry file: UTF-16 (little-endian, with its mark) or plain 8-bit.
std::string regFileText(const std::string& bytes) {
    if (bytes.size() < 2 || (unsigned char)bytes[0] != 0xff || (unsigned char)bytes[1] != 0xfe)
        return bytes;
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const unsigned c = (unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8);
        if (c < 0x80) {
            text.push_back(char(c));
        } else if (c < 0x800) {
            text.push_back(char(0xc0 | (c >> 6)));
            text.push_back(char(0x80 | (c & 0x3f)));
        } else {
            text.push_back(char(0xe0 | (c >> 12)));
            text.push_back(char(0x80 | ((c >> 6) & 0x3f)));
            text.push_back(char(0x80 | (c & 0x3f)));
        }
    }
    return text;
}

// A quoted text of a registry file from pos (at the opening quote): its content with
// the escapes undone, pos moved past the closing quote; none when it does not close.
std::optional<std::string> quoted(const std::string& line, size_t& pos) {
    std::string s;
    for (size_t i = pos + 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            s.push_back(line[++i]);
        } else if (line[i] == '"') {
            pos = i + 1;
            return s;
        } else {
            s.push_back(line[i]);
        }
    }
    return std::nullopt;
}

// "reg import FILE": section lines "[KEY]", then "name"="text", "name"=dword:hex and
// "name"=- (delete), written one by one in their order. Like the real tool, a line it
// cannot read is passed over; a value it may not write ends the import with an error.
int regImport(const fs::path& dir, const std::vector<std::string>& args) {
    if (args.size() != 2) {
        err("ERROR: Invalid syntax.\r\nType \"REG IMPORT /?\" for usage.\r\n");
        return 1;
    }
    std::ifstream in(args[1], std::ios::binary);
    if (!in) {
        err("ERROR: Error opening the file. There may be a disk or file system error.\r\n");
        return 1;
    }
    const std::string text = regFileText(std::string(std::istreambuf_iterator<char>(in), {}));
    {
        std::ofstream log(dir / "imports.log", std::ios::app);
        log << text;
    }
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line != "Windows Registry Editor Version 5.00" && line != "REGEDIT4") {
        err("ERROR: Error accessing the registry.\r\n");
        return 1;
    }
    json registry = loadRegistry(dir);
    std::optional<std::string> key;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            key = longKey(line.substr(1, line.size() - 2));
            continue;
        }
        size_t pos = 0;
        if (!key || line.empty() || line[0] != '"')
            continue;
        const auto name = quoted(line, pos);
        if (!name || pos >= line.size() || line[pos] != '=')
            continue;
        const std::string rest = line.substr(pos + 1);
        std::optional<json> value; // none: delete
        if (rest == "-") {
        } else if (!rest.empty() && rest[0] == '"') {
            size_t at = 0;
            const auto data = quoted(rest, at);
            if (!data || at != rest.size())
                continue;
            value = json{{"type", "REG_SZ"}, {"data", *data}};
        } else if (rest.rfind("dword:", 0) == 0 && rest.size() == 14 &&
                   rest.find_first_not_of("0123456789abcdefABCDEF", 6) == std::string::npos) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%lx", std::strtoul(rest.c_str() + 6, nullptr, 16));
            value = json{{"type", "REG_DWORD"}, {"data", buf}};
        } else {
            continue;
        }
        if (faulty(dir, "reg", "ignore", *name))
            continue;
        if (faulty(dir, "reg", "import", *name)) {
            saveRegistry(dir, registry);
            err("ERROR: Error accessing the registry.\r\n");
            return 1;
        }
        const std::string id = upper(*key);
        if (!registry.contains(id))
            registry[id] = json{{"key", *key}, {"values", json::object()}};
        if (value)
            registry[id]["values"][*name] = *value;
        else
            registry[id]["values"].erase(*name);
    }
    saveRegistry(dir, registry);
    err("The operation completed successfully.\r\n");
    return 0;
}

// UTF-8 text as UTF-16 code units.
std::u16string utf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        unsigned cp = c;
        int more = 0;
        if (c >= 0xf0) {
            cp = c & 0x07;
            more = 3;
        } else if (c >= 0xe0) {
            cp = c & 0x0f;
            more = 2;
        } else if (c >= 0xc0) {
            cp = c & 0x1f;
            more = 1;
        }
        ++i;
        for (; more > 0 && i < s.size(); --more, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3f);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xd800 + (cp >> 10)));
            out.push_back(char16_t(0xdc00 + (cp & 0x3ff)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

std::string escapedText(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// The bytes of a value as the registry keeps them, for the types a file shows as hex.
std::vector<unsigned char> valueBytes(const std::string& type, const std::string& data) {
    std::vector<unsigned char> bytes;
    auto text = [&](const std::string& t) {
        for (char16_t u : utf16(t)) {
            bytes.push_back(u & 0xff);
            bytes.push_back(u >> 8);
        }
        bytes.push_back(0);
        bytes.push_back(0);
    };
    if (type == "REG_EXPAND_SZ") {
        text(data);
    } else if (type == "REG_MULTI_SZ") {
        // Shown with "\0" between the texts.
        size_t from = 0;
        for (;;) {
            const size_t at = data.find("\\0", from);
            text(data.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos)
                break;
            from = at + 2;
        }
        bytes.push_back(0);
        bytes.push_back(0);
    } else if (type == "REG_QWORD") {
        unsigned long long n = std::strtoull(data.c_str(), nullptr, 0);
        for (int i = 0; i < 8; ++i, n >>= 8)
            bytes.push_back(n & 0xff);
    } else { // REG_BINARY, REG_NONE: shown as hex digits
        for (size_t i = 0; i + 1 < data.size(); i += 2)
            bytes.push_back((unsigned char)std::strtoul(data.substr(i, 2).c_str(), nullptr, 16));
    }
    return bytes;
}

// One value line of an exported file: "name"="text", "name"=dword:0000002a or
// "name"=hex(N):.. with a byte list broken after 80 columns ("\" and two blanks).
std::string exportLine(const std::string& name, const json& value) {
    const std::string type = value.value("type", std::string("REG_SZ"));
    const std::string data = shownData(value);
    const std::string head = "\"" + escapedText(name) + "\"=";
    if (type == "REG_SZ")
        return head + "\"" + escapedText(data) + "\"\r\n";
    if (type == "REG_DWORD") {
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08lx", std::strtoul(data.c_str(), nullptr, 0));
        return head + buf + "\r\n";
    }
    const char* kind = type == "REG_EXPAND_SZ" ? "hex(2):"
                       : type == "REG_MULTI_SZ" ? "hex(7):"
                       : type == "REG_QWORD"    ? "hex(b):"
                       : type == "REG_NONE"     ? "hex(0):"
                                                : "hex:";
    std::string text = head + kind;
    size_t column = text.size();
    const auto bytes = valueBytes(type, data);
    for (size_t i = 0; i < bytes.size(); ++i) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        text += buf;
        column += 2;
        if (i + 1 < bytes.size()) {
            text += ",";
            ++column;
            if (column > 76) {
                text += "\\\r\n  ";
                column = 2;
            }
        }
    }
    return text + "\r\n";
}

// "reg export KEY FILE [/y]": the key and every key below it, each a section of its values
// followed by a blank line, in the registry's order (by name).
int regExport(const fs::path& dir, const std::vector<std::string>& args) {
    const bool overwrite = args.size() == 4 && lower(args[3]) == "/y";
    const auto key = args.size() >= 3 ? longKey(args[1]) : std::nullopt;
    if (!key || (args.size() != 3 && !overwrite)) {
        err("ERROR: Invalid syntax.\r\nType \"REG EXPORT /?\" for usage.\r\n");
        return 1;
    }
    if (faulty(dir, "reg", "export", "*")) {
        err("ERROR: Access is denied.\r\n");
        return 1;
    }
    const json registry = loadRegistry(dir);
    const std::string id = upper(*key);
    std::vector<std::string> ids;
    for (const auto& [otherId, entry] : registry.items())
        if (otherId == id || otherId.rfind(id + "\\", 0) == 0)
            ids.push_back(otherId);
    std::sort(ids.begin(), ids.end());
    if (ids.empty()) {
        err(kNotFound);
        return 1;
    }
    if (fs::exists(args[2]) && !overwrite) {
        // The real tool asks on its console whether to overwrite; without one it ends.
        err("File " + args[2] + " already exists. Overwrite (Yes/No)?\r\n");
        return 1;
    }
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (const auto& sub : ids) {
        const json& entry = registry.at(sub);
        text += "[" + entry.value("key", sub) + "]\r\n";
        for (const auto& [name, value] : entry.at("values").items())
            text += exportLine(name, value);
        text += "\r\n";
    }
    std::string bytes = "\xff\xfe";
    for (char16_t u : utf16(text)) {
        bytes.push_back(char(u & 0xff));
        bytes.push_back(char(u >> 8));
    }
    std::ofstream file(args[2], std::ios::binary | std::ios::trunc);
    if (!file) {
        err("ERROR: Error opening the file. There may be a disk or file system error.\r\n");
        return 1;
    }
    file << bytes;
    out("The operation completed successfully.\r\n");
    return 0;
}

int reg(const fs::path& dir, const std::vector<std::string>& args) {
    const std::string verb = args.empty() ? "" : lower(args[0]);
    if (verb == "import")
        return regImport(dir, args);
    if (verb == "export")
        return regExport(dir, args);
    const RegArgs r = parseReg(args);
    const auto key = r.ok ? longKey(r.key) : std::nullopt;
    if (!r.ok || !key || (verb != "query" && verb != "add" && verb != "delete")) {
        err("ERROR: Invalid syntax.\r\nType \"REG " + upper(verb) + " /?\" for usage.\r\n");
        return 1;
    }
    if (faulty(dir, "reg", verb, r.name.value_or(""))) {
        err("ERROR: Access is denied.\r\n");
        return 1;
    }
    json registry = loadRegistry(dir);
    const std::string id = upper(*key);

    if (verb == "query") {
        if (!r.name)
            return queryKey(registry, *key);
        if (!registry.contains(id) || !registry[id]["values"].contains(*r.name)) {
            err(kNotFound);
            return 1;
        }
        const json& entry = registry[id];
        const json& value = entry["values"][*r.name];
        out("\r\n" + entry.value("key", *key) + "\r\n" + shownLine(*r.name, value) + "\r\n");
        return 0;
    }

    if (verb == "add") {
        if (!r.name) {
            err("ERROR: Invalid syntax.\r\n");
            return 1;
        }
        const std::string type = upper(r.type.value_or("REG_SZ"));
        std::string data = r.data.value_or("");
        if (type == "REG_DWORD") {
            // reg keeps the number and shows it in hexadecimal.
            char* end = nullptr;
            errno = 0;
            const unsigned long long n = std::strtoull(data.c_str(), &end, 0);
            if (data.empty() || *end || errno || n > 0xffffffffULL || data[0] == '-') {
                err("ERROR: Invalid syntax. Specify valid numeric value for '/d'.\r\n");
                return 1;
            }
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%llx", n);
            data = buf;
        } else if (type != "REG_SZ" && type != "REG_EXPAND_SZ" && type != "REG_MULTI_SZ" &&
                   type != "REG_BINARY" && type != "REG_QWORD" && type != "REG_NONE") {
            err("ERROR: Invalid syntax.\r\n");
            return 1;
        }
        if (!registry.contains(id))
            registry[id] = json{{"key", *key}, {"values", json::object()}};
        registry[id]["values"][*r.name] = json{{"type", type}, {"data", data}};
        saveRegistry(dir, registry);
        out("The operation completed successfully.\r\n");
        return 0;
    }

    // delete
    if (!r.name || !registry.contains(id) || !registry[id]["values"].contains(*r.name)) {
        err(kNotFound);
        return 1;
    }
    registry[id]["values"].erase(*r.name);
    saveRegistry(dir, registry);
    out("The operation completed successfully.\r\n");
    return 0;
}

// ---- processes ----

struct Filters {
    std::optional<long> pid;
    std::optional<std::string> image;
    bool bad = false;
};

// "PID eq 42", "IMAGENAME eq xray.exe"; other filters are not needed by the product.
void addFilter(Filters& f, const std::string& text) {
    std::istringstream words(text);
    std::string field, op, value;
    words >> field >> op;
    std::getline(words >> std::ws, value);
    if (lower(op) != "eq") {
        f.bad = true;
        return;
    }
    if (upper(field) == "PID") {
        char* end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end)
            f.bad = true;
        else
            f.pid = n;
    } else if (upper(field) == "IMAGENAME") {
        f.image = value;
    } else {
        f.bad = true;
    }
}

std::string readFirstLine(const fs::path& p) {
    std::ifstream in(p);
    std::string s;
    std::getline(in, s);
    return s;
}

bool running(long pid) {
    // A zombie has exited already; Windows would not list it.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    if (!std::getline(in, all))
        return false;
    const auto close = all.rfind(')');
    return close != std::string::npos && close + 2 < all.size() && all[close + 2] != 'Z';
}

std::string commOf(long pid) {
    return readFirstLine("/proc/" + std::to_string(pid) + "/comm");
}

bool imageMatches(long pid, const std::string& image) {
    std::string want = lower(image);
    if (want.size() > 4 && want.substr(want.size() - 4) == ".exe")
        want.resize(want.size() - 4);
    const std::string comm = lower(commOf(pid));
    return comm == want;
}

std::string imageOf(long pid, const std::optional<std::string>& asked) {
    if (asked)
        return lower(*asked);
    return commOf(pid) + ".exe";
}

long rssKb(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

std::string grouped(long n) {
    std::string s = std::to_string(n);
    for (int i = int(s.size()) - 3; i > 0; i -= 3)
        s.insert(size_t(i), ",");
    return s;
}

std::string pad(std::string s, size_t width, bool right) {
    if (s.size() >= width)
        return s;
    return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

std::vector<long> matching(const Filters& f) {
    std::vector<long> pids;
    if (f.pid) {
        pids.push_back(*f.pid);
    } else {
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string n = e.path().filename();
            if (!n.empty() && std::all_of(n.begin(), n.end(), ::isdigit))
                pids.push_back(std::stol(n));
        }
        std::sort(pids.begin(), pids.end());
    }
    std::vector<long> found;
    for (long pid : pids)
        if (pid > 0 && running(pid) && (!f.image || imageMatches(pid, *f.image)))
            found.push_back(pid);
    return found;
}

int tasklist(const fs::path&, const std::vector<std::string>& args) {
    Filters f;
    bool header = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string a = upper(args[i]);
        if (a == "/FI" && i + 1 < args.size())
            addFilter(f, args[++i]);
        else if (a == "/NH")
            header = false;
        else
            f.bad = true;
    }
    if (f.bad) {
        err("ERROR: Invalid argument/option - '" + (args.empty() ? "" : args.back()) +
            "'.\r\nType \"TASKLIST /?\" for usage.\r\n");
        return 1;
    }
    const auto found = matching(f);
    if (found.empty()) {
        out("INFO: No tasks are running which match the specified criteria.\r\n");
        return 0;
    }
    out("\r\n");
    if (header)
        out("Image Name                     PID Session Name        Session#    Mem Usage\r\n"
            "========================= ======== ================ =========== ============\r\n");
    for (long pid : found)
        out(pad(imageOf(pid, f.image), 25, false) + " " + pad(std::to_string(pid), 8, true) + " " +
            pad("Console", 16, false) + " " + pad("1", 11, true) + " " +
            pad(grouped(rssKb(pid)) + " K", 12, true) + "\r\n");
    return 0;
}

int taskkill(const fs::path&, const std::vector<std::string>& args) {
    Filters f;
    bool force = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string a = upper(args[i]);
        if (a == "/PID" && i + 1 < args.size())
            addFilter(f, "PID eq " + args[++i]);
        else if (a == "/FI" && i + 1 < args.size())
            addFilter(f, args[++i]);
        else if (a == "/F")
            force = true;
        else
            f.bad = true;
    }
    if (f.bad || !f.pid) {
        err("ERROR: Invalid syntax.\r\nType \"TASKKILL /?\" for usage.\r\n");
        return 1;
    }
    const auto found = matching(f);
    if (found.empty()) {
        if (f.image) {
            out("INFO: No tasks running with the specified criteria.\r\n");
            return 0;
        }
        err("ERROR: The process \"" + std::to_string(*f.pid) + "\" not found.\r\n");
        return 128;
    }
    for (long pid : found) {
        ::kill(pid_t(pid), force ? SIGKILL : SIGTERM);
        out("SUCCESS: The process with PID " + std::to_string(pid) + " has been terminated.\r\n");
    }
    return 0;
}

int net(const fs::path& dir, const std::vector<std::string>& args) {
    if (args.size() == 1 && lower(args[0]) == "session") {
        if (fs::exists(dir / "elevated")) {
            out("There are no entries in the list.\r\n\r\n");
            return 0;
        }
        err("System error 5 has occurred.\r\n\r\nAccess is denied.\r\n\r\n");
        return 2;
    }
    err("The syntax of this command is:\r\n\r\nNET\r\n");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string tool = lower(fs::path(argv[0]).filename().string());
    if (tool.size() > 4 && tool.substr(tool.size() - 4) == ".exe")
        tool.resize(tool.size() - 4);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const fs::path dir = stateDir();
    record(dir, tool, args);
    delay(dir, tool, args.empty() ? "" : args[0]);
    if (tool == "reg")
        return reg(dir, args);
    if (tool == "tasklist")
        return tasklist(dir, args);
    if (tool == "taskkill")
        return taskkill(dir, args);
    if (tool == "net")
        return net(dir, args);
    err("wintools: unknown tool name " + tool + "\r\n");
    return 3;
}
