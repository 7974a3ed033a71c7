// Opens web addresses with the default browser through the shell. Anything but an http
// or https address with a host is refused, so no other handler is ever started.
#include "url_launcher_plugin.h"

#include <cstring>
// clang-format off
// windows.h goes first: the other system headers need it.
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <string>

namespace {

bool isWebAddress(const std::string& url) {
    for (const unsigned char c : url)
        if (c <= 0x20 || c == 0x7f || c == '\\' || c == '"')
            return false;
    std::string lower;
    for (const char c : url.substr(0, 8))
        lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    size_t rest = 0;
    if (lower.rfind("http://", 0) == 0)
        rest = 7;
    else if (lower.rfind("https://", 0) == 0)
        rest = 8;
    else
        return false;
    const size_t end = url.find_first_of("/?#", rest);
    const std::string authority =
        url.substr(rest, end == std::string::npos ? std::string::npos : end - rest);
    const size_t at = authority.rfind('@');
    const std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
    return !host.empty() && host[0] != ':';
}

bool handle(void*, const char* method, const char* argument) {
    if (std::strcmp(method, TAMRIK_URL_LAUNCHER_LAUNCH) != 0 || !isWebAddress(argument))
        return false;
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, argument, -1, nullptr, 0);
    if (n <= 0)
        return false;
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, argument, -1, wide.data(), n);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

} // namespace

extern "C" void TamrikUrlLauncherRegisterWithRegistrar(TamrikRegistrarRef registrar) {
    TamrikRegistrarSetHandler(registrar, &handle, nullptr);
}
